from typing import Any, Callable, ClassVar, Sequence, SupportsFloat, SupportsIndex, SupportsInt, Union

import numpy as np
import numpy.typing as npt

_Ints = Union[npt.ArrayLike, Sequence[SupportsInt | SupportsIndex]]
_Floats = Union[npt.ArrayLike, Sequence[SupportsFloat | SupportsIndex]]

# What every pybind11 enum of the module has; the enums below add their members.
class _Enum:
    def __init__(self, value: int) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __ne__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def __index__(self) -> int: ...
    def __int__(self) -> int: ...
    @property
    def name(self) -> str: ...
    @property
    def value(self) -> int: ...

class DayCount(_Enum):
    ACT360: ClassVar[DayCount]
    ACT365: ClassVar[DayCount]
    ACTACT: ClassVar[DayCount]
    BB30360: ClassVar[DayCount]
    US30360: ClassVar[DayCount]
    EB30360: ClassVar[DayCount]
    __members__: ClassVar[dict[str, DayCount]]

class Compounding(_Enum):
    SIMPLE: ClassVar[Compounding]
    ANNUAL: ClassVar[Compounding]
    SEMI_ANNUAL: ClassVar[Compounding]
    QUARTERLY: ClassVar[Compounding]
    MONTHLY: ClassVar[Compounding]
    WEEKLY: ClassVar[Compounding]
    CONTINUOUS: ClassVar[Compounding]
    __members__: ClassVar[dict[str, Compounding]]

class BusinessDay(_Enum):
    UNADJUSTED: ClassVar[BusinessDay]
    FOLLOWING: ClassVar[BusinessDay]
    MODIFIED_FOLLOWING: ClassVar[BusinessDay]
    PRECEDING: ClassVar[BusinessDay]
    MODIFIED_PRECEDING: ClassVar[BusinessDay]
    __members__: ClassVar[dict[str, BusinessDay]]

class EndOfMonth(_Enum):
    NEVER: ClassVar[EndOfMonth]
    ALWAYS: ClassVar[EndOfMonth]
    START: ClassVar[EndOfMonth]
    __members__: ClassVar[dict[str, EndOfMonth]]

class DateGeneration(_Enum):
    BACKWARD: ClassVar[DateGeneration]
    FORWARD: ClassVar[DateGeneration]
    __members__: ClassVar[dict[str, DateGeneration]]

class Interpolation(_Enum):
    LINEAR_ZERO: ClassVar[Interpolation]
    LOG_LINEAR_DISCOUNT: ClassVar[Interpolation]
    NATURAL_CUBIC_ZERO: ClassVar[Interpolation]
    NATURAL_LOG_CUBIC_DISCOUNT: ClassVar[Interpolation]
    MONOTONE_CONVEX: ClassVar[Interpolation]
    __members__: ClassVar[dict[str, Interpolation]]

class InstrumentKind(_Enum):
    DEPOSIT: ClassVar[InstrumentKind]
    SWAP: ClassVar[InstrumentKind]
    FRA: ClassVar[InstrumentKind]
    OIS: ClassVar[InstrumentKind]
    FUTURE: ClassVar[InstrumentKind]
    BASIS: ClassVar[InstrumentKind]
    __members__: ClassVar[dict[str, InstrumentKind]]

class MaturityUnit(_Enum):
    DAYS: ClassVar[MaturityUnit]
    WEEKS: ClassVar[MaturityUnit]
    MONTHS: ClassVar[MaturityUnit]
    YEARS: ClassVar[MaturityUnit]
    END_DATE: ClassVar[MaturityUnit]
    OVERNIGHT: ClassVar[MaturityUnit]
    FORWARD_MONTHS: ClassVar[MaturityUnit]
    IMM_QUARTER: ClassVar[MaturityUnit]
    CALENDAR_MONTH: ClassVar[MaturityUnit]
    __members__: ClassVar[dict[str, MaturityUnit]]

class Conventions:
    def __init__(self, *, spot_lag_days: int = 2, spot_lag_business: bool = False,
                 compounding: Compounding = ..., time_basis: DayCount = ..., deposit_day_count: DayCount = ...,
                 fixed_day_count: DayCount = ..., fixed_leg_months: int = 12, payment_lag: int = 0,
                 float_leg_months: int = 6, float_day_count: DayCount = ...,
                 business_day: BusinessDay = ...,
                 end_of_month: EndOfMonth = ..., schedule: DateGeneration = ..., interpolation: Interpolation = ...,
                 holidays: _Ints = ..., weekend_mask: int = 0,
                 first_holiday_year: int = 1, last_holiday_year: int = 9999, lo: float = -1.0, hi: float = 1.0,
                 xtol: float = 1e-15, jump_dates: _Ints = ..., jump_factors: Sequence[float] = ...) -> None: ...
    @property
    def spot_lag_days(self) -> int: ...
    @property
    def spot_lag_business(self) -> bool: ...
    @property
    def business_day(self) -> BusinessDay: ...
    @property
    def end_of_month(self) -> EndOfMonth: ...
    @property
    def schedule(self) -> DateGeneration: ...
    @property
    def interpolation(self) -> Interpolation: ...
    @property
    def holidays(self) -> npt.NDArray[np.int32]: ...
    @property
    def weekend_mask(self) -> int: ...
    @property
    def first_holiday_year(self) -> int: ...
    @property
    def last_holiday_year(self) -> int: ...
    @property
    def compounding(self) -> Compounding: ...
    @property
    def time_basis(self) -> DayCount: ...
    @property
    def deposit_day_count(self) -> DayCount: ...
    @property
    def fixed_day_count(self) -> DayCount: ...
    @property
    def fixed_leg_months(self) -> int: ...
    @property
    def payment_lag(self) -> int: ...
    @property
    def float_leg_months(self) -> int: ...
    @property
    def float_day_count(self) -> DayCount: ...
    @property
    def lo(self) -> float: ...
    @property
    def hi(self) -> float: ...
    @property
    def xtol(self) -> float: ...
    @property
    def jump_dates(self) -> npt.NDArray[np.int32]: ...
    @property
    def jump_factors(self) -> list[float]: ...

# The most quotes of a curve solved for all pillars at once (a smooth interpolation or jumps).
MAX_GLOBAL_PILLARS: int

def spot_date(today: int, conventions: Conventions) -> int | None: ...
def is_business_day(ordinal: int, holidays: _Ints, weekend_mask: int) -> bool: ...
def tenor_end(ordinal: int, count: int, unit: MaturityUnit) -> int | None: ...
def year_fractions(day_count: DayCount, starts: _Ints, ends: _Ints) -> npt.NDArray[np.float64]: ...
def trade_dates(today: int, kind: InstrumentKind, unit: MaturityUnit, count: int, start_unit: MaturityUnit,
                start_count: int, end_from_start: bool, conventions: Conventions
                ) -> tuple[int, int, int, npt.NDArray[np.int32], npt.NDArray[np.int32], npt.NDArray[np.int32],
                           npt.NDArray[np.int32]]: ...

class FailureCode(_Enum):
    NO_INSTRUMENTS: ClassVar[FailureCode]
    SPOT_OUT_OF_RANGE: ClassVar[FailureCode]
    END_OUT_OF_RANGE: ClassVar[FailureCode]
    DUPLICATE_END: ClassVar[FailureCode]
    END_NOT_AFTER_SPOT: ClassVar[FailureCode]
    EMPTY_BRACKET: ClassVar[FailureCode]
    NO_ROOT: ClassVar[FailureCode]
    BAD_DISCOUNT_FACTOR: ClassVar[FailureCode]
    EQUAL_TIMES: ClassVar[FailureCode]
    OUTSIDE_HOLIDAYS: ClassVar[FailureCode]
    CLOSED_MONTH: ClassVar[FailureCode]
    FUTURE_STARTED: ClassVar[FailureCode]
    START_BEFORE_TODAY: ClassVar[FailureCode]
    NOT_ON_FORECAST_CURVE: ClassVar[FailureCode]
    BASIS_WITHOUT_CURVES: ClassVar[FailureCode]
    NOT_CONVERGED: ClassVar[FailureCode]
    NOT_REPRICED: ClassVar[FailureCode]
    GLOBAL_FORECAST: ClassVar[FailureCode]
    TOO_MANY_PILLARS: ClassVar[FailureCode]
    __members__: ClassVar[dict[str, FailureCode]]

REPRICING_TOLERANCE: float
MAX_REPEAT_PASSES: int

class BuildFailure:
    @property
    def code(self) -> FailureCode: ...
    @property
    def instrument(self) -> int: ...
    @property
    def other(self) -> int: ...
    @property
    def end_date(self) -> int: ...
    @property
    def spot(self) -> int: ...
    @property
    def other_end_date(self) -> int: ...
    @property
    def period_end(self) -> int: ...
    @property
    def previous_pillar(self) -> int: ...
    @property
    def lo(self) -> float: ...
    @property
    def hi(self) -> float: ...
    @property
    def value(self) -> float: ...
    @property
    def message(self) -> str: ...
    @property
    def first_holiday_year(self) -> int: ...
    @property
    def last_holiday_year(self) -> int: ...

class Curve:
    """The curve engine's curve (a zero_curve) with its pillars, as build_curve and sensitivities return it.
    The package's built curve, ostrel_curves.BuiltCurve, wraps one; for ostrel's BRateCurve queries it copies
    the points into an ostrel_core.BDateCurve behind a RateCurveView."""

    @property
    def today(self) -> int: ...
    @property
    def keys(self) -> npt.NDArray[np.int32]: ...
    @property
    def rates(self) -> npt.NDArray[np.float64]: ...
    @property
    def pillar_dates(self) -> npt.NDArray[np.int32]: ...
    @property
    def pillar_instruments(self) -> npt.NDArray[np.int32]: ...
    @property
    def pillar_zero_rates(self) -> npt.NDArray[np.float64]: ...
    @property
    def pillar_discount_factors(self) -> npt.NDArray[np.float64]: ...
    def discount_factors(self, ordinals: _Ints) -> npt.NDArray[np.float64]: ...
    def zero_rates(self, ordinals: _Ints) -> npt.NDArray[np.float64]: ...
    def forward_rates(self, ordinals: _Ints) -> npt.NDArray[np.float64]: ...

def saved_curve(today: int, conventions: Conventions, keys: _Ints, rates: _Floats, pillar_dates: _Ints,
                pillar_instruments: _Ints, pillar_zero_rates: _Floats, pillar_discount_factors: _Floats) -> Curve: ...
def build_curve(today: int, kinds: _Ints, units: _Ints, counts: _Ints, rates: _Floats,
                conventions: Conventions, start_units: _Ints | None = None,
                start_counts: _Ints | None = None, *, discount_curve: Curve | None = None,
                basis_curve: Curve | None = None, basis_leg_months: int = 6) -> Curve | BuildFailure: ...

class LiveBuild:
    """A curve with its builder kept: update(rates) re-solves from the first pillar whose quote's rate changed.
    Threads may share one: updates run one at a time; queries read the last curve an update completed."""

    def update(self, rates: _Floats) -> BuildFailure | None: ...
    def set_rate(self, index: int, rate: float) -> BuildFailure | None: ...
    def curve(self) -> Curve | BuildFailure: ...
    def discount_factors(self, ordinals: _Ints) -> npt.NDArray[np.float64]: ...
    def zero_rates(self, ordinals: _Ints) -> npt.NDArray[np.float64]: ...
    def forward_rates(self, ordinals: _Ints) -> npt.NDArray[np.float64]: ...
    @property
    def resumed_at(self) -> int: ...

def live_build(today: int, kinds: _Ints, units: _Ints, counts: _Ints, rates: _Floats, conventions: Conventions,
               start_units: _Ints | None = None, start_counts: _Ints | None = None) -> LiveBuild | BuildFailure: ...
def sensitivities(
    today: int, kinds: _Ints, units: _Ints, counts: _Ints, rates: _Floats, conventions: Conventions, ordinals: _Ints,
    start_units: _Ints | None = None, start_counts: _Ints | None = None,
) -> tuple[Curve, npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.float64]] | BuildFailure: ...
def chained_sensitivities(
    today: int, kinds: _Ints, units: _Ints, counts: _Ints, rates: _Floats, conventions: Conventions, ordinals: _Ints,
    start_units: _Ints | None = None, start_counts: _Ints | None = None, *, discount_curve: Curve | None = None,
    discount_rows: npt.ArrayLike | None = None, basis_curve: Curve | None = None,
    basis_rows: npt.ArrayLike | None = None, basis_leg_months: int = 6,
) -> tuple[Curve, npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.float64],
           npt.NDArray[np.float64]] | BuildFailure: ...
def build_history(
    todays: _Ints, kinds: _Ints, units: _Ints, counts: _Ints, rates: _Floats, quote_offsets: _Ints,
    conventions: Conventions, start_units: _Ints | None = None, start_counts: _Ints | None = None,
) -> tuple[npt.NDArray[np.int64], npt.NDArray[np.int32], npt.NDArray[np.int32], npt.NDArray[np.float64],
           npt.NDArray[np.float64], list[tuple[int, BuildFailure]], npt.NDArray[np.float64]]: ...
class QuoteEncoder:
    def __init__(self, instrument_type: type, tenor_type: type, kind_codes: dict[str, int], tenor_units: dict[str, int],
                 other_codes: Callable[[Any], tuple[int, int, float, int, int]]) -> None: ...
    def encode(self, chunk: Sequence[tuple[Any, Any]]) -> tuple[
        npt.NDArray[np.int64], npt.NDArray[np.int32], npt.NDArray[np.int32], npt.NDArray[np.int64],
        npt.NDArray[np.float64], npt.NDArray[np.int64], npt.NDArray[np.int32], npt.NDArray[np.int64],
        npt.NDArray[np.int64]]: ...
def curve_of_nodes(today: int, dates: _Ints, node_rates: _Floats, conventions: Conventions) -> Curve: ...
def search_floor(compounding: int, t_max: float, lo: float) -> float: ...
def blended_floor(compounding: int, t: float, weight: float, r_fixed: float) -> float: ...
def search_ceiling(compounding: int, t_max: float, hi: float) -> float: ...
