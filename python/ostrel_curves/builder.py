"""Bootstrapping a discount curve from deposits and par swaps, pillar by pillar,
in one call of the curve engine (``ostrel_curves._engine``): the same
objectives and solver as ``ostrel.bootstrap_cash_deposit`` and
``ostrel.bootstrap_swap``, with schedules, year fractions and discount factors
worked out natively."""
import dataclasses
import datetime as dt
import functools
import json
import math
import numbers
from dataclasses import dataclass
from functools import cached_property
from typing import Any, Iterable, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt
import ostrel_core

from ostrel_curves import _engine, calendars, markets, native, records
from ostrel_curves.compounding import Compounding
from ostrel_curves.dates import Tenor
from ostrel_curves.frames import data_frame
from ostrel_curves.quotes import Instrument
from ostrel_curves.view import RateCurveView

DAY_COUNTS = ("ACT360", "ACT365", "ACTACT", "BB30360", "US30360", "EB30360")
# The solver stops once the zero rate is known this closely. Quotes come to a
# hundredth of a basis point (six decimals): a looser tolerance would not
# reprice them to the digits they are quoted in.
MAX_XTOL = 1e-6


class CurveBuildError(RuntimeError):
    """A curve that cannot be built; no partial curve is returned."""


@dataclass(frozen=True)
class CurveSettings:
    """Everything but the quotes that a curve depends on. `market` names a preset
    (ostrel_curves.markets) that fills every field it lists unless that field is
    given explicitly; `plain` is unadjusted calendar days with no holidays."""

    today: dt.date
    spot_lag: int = 2  # days from today to the spot date, counted in spot_lag_unit
    compounding: Compounding = Compounding.CONTINUOUS  # of the curve's zero rates
    time_basis: str = "ACT365"  # day count of the curve's times from today
    deposit_day_count: str = "ACT360"
    # Months between a swap's fixed payments: the older spelling of fixed_tenor,
    # turned into it (and then None) so that both spellings make equal settings.
    fixed_frequency: Optional[int] = None
    fixed_day_count: str = "BB30360"
    lo: float = -1.0  # bracket of the zero rate solved for
    hi: float = 1.0
    xtol: float = 1e-15
    market: str = "plain"
    calendar: str = "none"  # holiday calendar name (ostrel_curves.calendars)
    business_day: str = "unadjusted"  # one of markets.BUSINESS_DAY_CONVENTIONS
    end_of_month: bool = False  # month-end dates roll to month ends
    spot_lag_unit: str = "calendar"  # or "business": days of the calendar
    fixed_tenor: str = "12M"  # between a swap's fixed payments, in months or years
    schedule: str = "backward"  # swap schedules generated from the maturity, or "forward" from spot
    interpolation: str = "linear-zero"  # or "log-linear-discount"

    def __post_init__(self) -> None:
        for field, value in markets.preset(self.market).items():
            if field not in _explicit_fields(self):
                object.__setattr__(self, field, value)
        # A datetime is a date, but the curve's date arithmetic and conversions refuse it.
        if isinstance(self.today, dt.datetime) or not isinstance(self.today, dt.date):
            raise ValueError(f"today must be a date, not {self.today!r}")
        if isinstance(self.spot_lag, bool) or not isinstance(self.spot_lag, int) or self.spot_lag < 0:
            raise ValueError(f"spot_lag must be a whole number of days >= 0, not {self.spot_lag!r}")
        _check_choice("spot_lag_unit", self.spot_lag_unit, markets.SPOT_LAG_UNITS)
        _check_choice("business_day", self.business_day, markets.BUSINESS_DAY_CONVENTIONS)
        _check_choice("schedule", self.schedule, markets.SCHEDULES)
        _check_choice("interpolation", self.interpolation, markets.INTERPOLATIONS)
        if not isinstance(self.end_of_month, bool):
            raise ValueError(f"end_of_month must be True or False, not {self.end_of_month!r}")
        if not isinstance(self.calendar, str):
            raise ValueError(f"calendar must be a calendar name, not {self.calendar!r}")
        calendars.check_calendar_name(self.calendar)
        if self.fixed_frequency is not None:
            self._take_fixed_frequency()
        fixed_leg_months(self.fixed_tenor)
        if self.unadjusted:
            try:
                self.today + dt.timedelta(days=self.spot_lag)
            except OverflowError:
                raise ValueError(native.spot_past_the_calendar(self.spot_lag, self.today)) from None
        if not isinstance(self.compounding, Compounding):
            raise ValueError(f"compounding must be a Compounding member, not {self.compounding!r}")
        for name in ("time_basis", "deposit_day_count", "fixed_day_count"):
            if getattr(self, name) not in DAY_COUNTS:
                raise ValueError(f"{name} must be one of {', '.join(DAY_COUNTS)}, not {getattr(self, name)!r}")
        for name in ("lo", "hi"):
            end = getattr(self, name)
            if isinstance(end, bool) or not isinstance(end, numbers.Real) or not math.isfinite(end):
                raise ValueError(f"{name} must be a finite number (a zero rate), not {end!r}")
            object.__setattr__(self, name, float(end))  # one form for messages and the engine
        if not self.lo < self.hi:
            raise ValueError(f"the bracket [{self.lo}, {self.hi}] is empty")
        if (isinstance(self.xtol, bool) or not isinstance(self.xtol, numbers.Real) or not math.isfinite(self.xtol)
                or not 0 < self.xtol <= MAX_XTOL):
            raise ValueError(f"xtol must be a number above 0 and at most {MAX_XTOL:g} (a hundredth of a basis "
                             f"point of the zero rate), not {self.xtol!r}")

    def _take_fixed_frequency(self) -> None:
        months = self.fixed_frequency
        if isinstance(months, bool) or not isinstance(months, int) or months <= 0 or 12 % months:
            raise ValueError(f"fixed_frequency must be 1, 2, 3, 4, 6 or 12 months, not {months!r}")
        if "fixed_tenor" in _explicit_fields(self) and fixed_leg_months(self.fixed_tenor) != months:
            raise ValueError(f"fixed_frequency {months} and fixed_tenor {self.fixed_tenor!r} disagree; "
                             "give fixed_tenor alone")
        object.__setattr__(self, "fixed_tenor", f"{months}M")
        object.__setattr__(self, "fixed_frequency", None)

    @property
    def unadjusted(self) -> bool:
        """Whether spot and maturities are plain calendar-day arithmetic, as in the plain market."""
        return self.business_day == "unadjusted" and (self.spot_lag_unit == "calendar" or self.calendar == "none")

    @property
    def spot(self) -> dt.date:
        if self.unadjusted:
            return self.today + dt.timedelta(days=self.spot_lag)
        ordinal = _engine.spot_date(self.today.toordinal(), engine_conventions(self, self.today.year,
                                                                              self.today.year + 1))
        if ordinal is None:
            raise ValueError(native.spot_past_the_calendar(self.spot_lag, self.today))
        return dt.date.fromordinal(ordinal)


def _check_choice(name: str, value: object, choices: Sequence[str]) -> None:
    if value not in choices:
        raise ValueError(f"{name} must be one of {', '.join(choices)}, not {value!r}")


def fixed_leg_months(tenor: str) -> int:
    """The months of a fixed-leg tenor such as 12M, 6M or 1Y."""
    try:
        parsed = Tenor.parse(tenor) if isinstance(tenor, str) else None
    except ValueError:
        parsed = None
    if parsed is None or parsed.unit not in "MY" or parsed.count > 1200:
        raise ValueError(f"fixed_tenor must be a whole number of months or years such as 12M, 6M or 1Y, "
                         f"not {tenor!r}")
    return parsed.count * (12 if parsed.unit == "Y" else 1)


# The fields given to CurveSettings by name or position, recorded before the
# dataclass's own __init__ runs, so that a market preset fills only the others.
_FIELD_NAMES = [f.name for f in dataclasses.fields(CurveSettings)]
_dataclass_init = CurveSettings.__init__


@functools.wraps(_dataclass_init)
def _init_recording_fields(self: CurveSettings, *args: Any, **kwargs: Any) -> None:
    object.__setattr__(self, "_explicit", frozenset(_FIELD_NAMES[:len(args)]) | frozenset(kwargs))
    _dataclass_init(self, *args, **kwargs)


def _explicit_fields(settings: CurveSettings) -> frozenset[str]:
    return getattr(settings, "_explicit", frozenset(_FIELD_NAMES))


CurveSettings.__init__ = _init_recording_fields  # type: ignore[method-assign]


@dataclass(frozen=True)
class Pillar:
    instrument: Instrument
    date: dt.date
    zero_rate: float
    discount_factor: float


def engine_conventions(settings: CurveSettings, first_year: int = 0, last_year: int = 0) -> _engine.Conventions:
    """The engine's conventions for `settings` (its date aside), with the holidays
    of the calendar in `first_year` to `last_year`, the years the curve's dates
    fall in (needed unless the calendar is `none`); day counts and the other
    choices go by the names of the engine's enum members."""
    if settings.calendar == "none":  # no holidays to resolve: one entry serves every year
        first_year = last_year = 0
    elif not first_year:
        raise ValueError(f"the calendar {settings.calendar!r} needs the years of the curve's dates")
    return _conventions(settings, first_year, last_year)


@functools.lru_cache(maxsize=64)
def _conventions(settings: CurveSettings, first_year: int, last_year: int) -> _engine.Conventions:
    calendar = (calendars.holiday_calendar(settings.calendar, first_year, last_year) if first_year
                else calendars.holiday_calendar("none", 1, 1))
    return _engine.Conventions(
        spot_lag_days=settings.spot_lag, spot_lag_business=settings.spot_lag_unit == "business",
        compounding=_engine.Compounding.__members__[settings.compounding.name],
        time_basis=_engine.DayCount.__members__[settings.time_basis],
        deposit_day_count=_engine.DayCount.__members__[settings.deposit_day_count],
        fixed_day_count=_engine.DayCount.__members__[settings.fixed_day_count],
        fixed_leg_months=fixed_leg_months(settings.fixed_tenor),
        business_day=_engine_member(_engine.BusinessDay, settings.business_day),
        end_of_month=settings.end_of_month, schedule=_engine_member(_engine.DateGeneration, settings.schedule),
        interpolation=_engine_member(_engine.Interpolation, settings.interpolation),
        holidays=calendar.holidays, weekend_mask=calendar.weekend_mask,
        lo=settings.lo, hi=settings.hi, xtol=settings.xtol,
    )


def _engine_member(enum: Any, setting: str) -> Any:
    """The engine's enum member that a setting such as "modified-following" spells."""
    return enum.__members__[setting.upper().replace("-", "_")]


# Dates as numpy datetime64 (days since 1970-01-01), integer ordinals, or a
# sequence of datetime.date.
Dates = Union[npt.ArrayLike, Sequence[dt.date]]
_ORDINAL_OF_1970 = dt.date(1970, 1, 1).toordinal()


def ordinals(dates: Dates) -> npt.NDArray[np.int64]:
    """The day ordinals (date.toordinal()) of `dates`, as a one-dimensional array."""
    array = np.asarray(dates)
    if array.size == 0:
        return np.zeros(0, dtype=np.int64)
    if array.dtype.kind == "M":
        return array.astype("datetime64[D]").astype(np.int64).ravel() + _ORDINAL_OF_1970
    if array.dtype.kind in "iu":
        return array.astype(np.int64).ravel()
    if array.dtype == object and all(isinstance(day, dt.date) for day in array.flat):
        return np.fromiter((day.toordinal() for day in array.flat), dtype=np.int64, count=array.size)
    raise TypeError(f"dates are datetime64 values, integer ordinals or datetime.date objects, not {array.dtype}")


class BuiltCurve:
    """A bootstrapped curve: its pillars, vectorised queries, and on demand a
    ``BDateCurve`` of the same points (`curve`) with a traitable view for
    BRateCurve queries (`view`).

    It saves as JSON (`to_json`, `from_json`) and pickles; both keep its quotes
    and settings, and restore it by building it again, which gives the same
    points to the last bit (the build is deterministic), in tens of microseconds.
    """

    def __init__(self, engine_curve: _engine.Curve, settings: CurveSettings, instruments: Sequence[Instrument]):
        self.settings = settings
        self.engine_curve = engine_curve
        self._instruments = instruments

    @cached_property
    def curve(self) -> ostrel_core.BDateCurve:
        if self.settings.interpolation != "linear-zero":
            # The core's date curve interpolates its points linearly in the zero rate.
            raise ValueError(f"a BDateCurve holds linear-zero curves only, not {self.settings.interpolation}")
        return ostrel_core.BDateCurve(self.engine_curve.keys.tolist(), self.engine_curve.rates.tolist(),
                                      beginning_of_time=self.settings.today)

    @cached_property
    def view(self) -> RateCurveView:
        return RateCurveView(self.curve, self.settings.time_basis, self.settings.compounding)

    @cached_property
    def pillars(self) -> list[Pillar]:
        c = self.engine_curve
        return [Pillar(self._instruments[i], dt.date.fromordinal(o), z, d) for i, o, z, d in zip(
            c.pillar_instruments.tolist(), c.pillar_dates.tolist(), c.pillar_zero_rates.tolist(),
            c.pillar_discount_factors.tolist())]

    def discount_factor(self, day: dt.date) -> float:
        return float(self.engine_curve.discount_factors([day.toordinal()])[0])

    def zero_rate(self, day: dt.date) -> float:
        return float(self.engine_curve.zero_rates([day.toordinal()])[0])

    def discount_factors(self, dates: Dates) -> npt.NDArray[np.float64]:
        """Discount factors from today, equal to BRateCurve.discount_factor on `view`."""
        return self.engine_curve.discount_factors(ordinals(dates))

    def zero_rates(self, dates: Dates) -> npt.NDArray[np.float64]:
        return self.engine_curve.zero_rates(ordinals(dates))

    def forward_rates(self, dates: Dates) -> npt.NDArray[np.float64]:
        """Element i: the rate from dates[i - 1] (today for i = 0) to dates[i], in the
        curve's compounding over the time basis' year fraction of that period."""
        return self.engine_curve.forward_rates(ordinals(dates))

    def records(self) -> list[dict[str, Any]]:
        """One record per pillar, with the columns of records.PILLAR_COLUMNS."""
        return [records.pillar_record(pillar) for pillar in self.pillars]

    def to_pandas(self) -> Any:
        """A pandas DataFrame of the pillars (pandas is the optional extra ``ostrel[pandas]``)."""
        return data_frame(self.records(), records.PILLAR_COLUMNS, records.PILLAR_DATE_COLUMNS)

    def document(self) -> dict[str, Any]:
        """What to_json writes: today, spot, every setting, the units and the
        pillars with their quotes."""
        return {**records.metadata(self.settings), "units": records.curve_units(self.settings),
                "pillars": self.records()}

    def to_json(self) -> str:
        """The curve as a JSON document (see document). Floats are written in
        their shortest form that reads back to the same bits."""
        return json.dumps(self.document(), indent=2, default=records.plain) + "\n"

    @classmethod
    def from_json(cls, text: str) -> "BuiltCurve":
        """The curve of a to_json document. Raises ValueError naming what is wrong:
        a document that is not one, a bad setting or quote, or pillars that its
        quotes and settings do not build (an edited file)."""
        try:
            document = json.loads(text)
        except json.JSONDecodeError as error:
            raise ValueError(f"not a JSON document: {error}") from None
        if not isinstance(document, dict):
            raise ValueError("a saved curve is a JSON object with settings and pillars")
        missing = [key for key in ("settings", "pillars") if key not in document]
        if missing:
            raise ValueError(f"a saved curve has {' and '.join(missing)}: not found")
        settings = records.settings_from_record(document["settings"], CurveSettings)
        if document.get("today", settings.today.isoformat()) != settings.today.isoformat():
            raise ValueError(f"today {document['today']!r} differs from the settings' {settings.today}")
        saved = document["pillars"]
        if not isinstance(saved, list) or not saved or not all(isinstance(p, dict) for p in saved):
            raise ValueError("pillars must be a non-empty list of objects")
        instruments = []
        for number, record in enumerate(saved, 1):
            try:
                instruments.append(records.instrument_from_record(record))
            except ValueError as error:
                raise ValueError(f"pillar {number}: {error}") from None
        try:
            built = build_curve(instruments, settings)
        except CurveBuildError as error:
            raise ValueError(f"the saved quotes build no curve: {error}") from None
        _check_pillars(saved, built.records())
        return built

    def __reduce__(self) -> tuple[Any, ...]:
        return build_curve, (self._instruments, self.settings)

    def __repr__(self) -> str:
        first, last = self.pillars[0], self.pillars[-1]
        changed = [f"{field.name}={records.plain(getattr(self.settings, field.name))}"
                   for field in dataclasses.fields(self.settings)
                   if field.name != "today" and getattr(self.settings, field.name) != field.default]
        return (f"<BuiltCurve of {self.settings.today}: {len(self.pillars)} pillars from {first.instrument} "
                f"({first.date}) to {last.instrument} ({last.date}); "
                f"{', '.join(changed) if changed else 'default settings'}>")


def _check_pillars(saved: list[dict[str, Any]], rebuilt: list[dict[str, Any]]) -> None:
    """Refuses a saved curve whose pillars are not the ones its quotes build (each
    quote builds one pillar, in the order saved)."""
    for number, (record, expected) in enumerate(zip(saved, rebuilt), 1):
        for column in ("date", "zero_rate", "discount_factor"):
            value = records.plain(expected[column])
            if record.get(column) != value:
                raise ValueError(f"pillar {number} ({expected['kind']} {expected['maturity']}): {column} "
                                 f"{record.get(column)!r} saved, {value!r} built from its quote")


def build_error(failure: _engine.BuildFailure, instruments: Sequence[Instrument], settings: CurveSettings
                ) -> CurveBuildError:
    message, cause = native.describe(failure, instruments, settings.today, settings)
    error = CurveBuildError(message)
    if cause is not None:
        error.__cause__ = RuntimeError(cause)
    return error


def engine_inputs(quotes: Sequence[Instrument], settings: CurveSettings
                  ) -> tuple[int, Sequence[int], Sequence[int], Sequence[int], Sequence[float], _engine.Conventions]:
    """The engine's arguments for the curve of `quotes`: today's ordinal, the quote
    codes and the conventions with the holidays of every year the curve reaches."""
    codes = native.encode(quotes)
    today = settings.today
    conventions = engine_conventions(settings, today.year, native.last_year(today.toordinal(), codes[1], codes[2]))
    return (today.toordinal(), *codes, conventions)


def build_curve(instruments: Iterable[Instrument], settings: CurveSettings) -> BuiltCurve:
    """Bootstraps the instruments in pillar order into a new curve. Raises
    CurveBuildError naming the instrument when one has no solution."""
    quotes = instruments if isinstance(instruments, (list, tuple)) else list(instruments)
    outcome = _engine.build_curve(*engine_inputs(quotes, settings))
    if isinstance(outcome, _engine.BuildFailure):
        raise build_error(outcome, quotes, settings)
    return BuiltCurve(outcome, settings, quotes)
