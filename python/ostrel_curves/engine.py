"""The curve engine (``ostrel_curves._engine``) in the package's terms, and the
one module that imports it: the model's names as the engine's members, the
engine's date arithmetic installed in the model, the arguments of a build
(instruments as code arrays, today and dates as day ordinals, the settings as
conventions: their one translation), the one call of a build that turns its
failure into a CurveBuildError, and the engine's structured failures as the
messages that a curve, its risk and a history report."""
import dataclasses
import datetime as dt
import functools
import weakref
from typing import Any, Callable, ClassVar, Literal, Optional, Protocol, Sequence, TypeVar, TypedDict, Union, overload

import numpy as np
import numpy.typing as npt

from ostrel_curves import _engine
from ostrel_curves.model import arithmetic, calendars
from ostrel_curves.model.compounding import Compounding
from ostrel_curves.model.dates import (DATE_FORMS, OVERNIGHT, ContractMonth, Dated, ForwardMonths, Overnight, Tenor,
                                       as_date)
from ostrel_curves.model.kinds import KINDS
from ostrel_curves.model.names import (BUSINESS_DAY_CONVENTIONS, DAY_COUNTS, END_OF_MONTH_RULES, INTERPOLATIONS,
                                       SCHEDULES, end_of_month_rule, spelled)
from ostrel_curves.model.quotes import Instrument, with_percent_hint
from ostrel_curves.model.settings import (CurveSettings, date_reach, fixed_leg_months, float_leg_months, holiday_years,
                                          spot_last_year, spot_past_the_calendar)

# The engine's types, for the modules that hold its objects.
Curve = _engine.Curve
LiveBuild = _engine.LiveBuild
BuildFailure = _engine.BuildFailure
Conventions = _engine.Conventions
FailureCode = _engine.FailureCode
# The most quotes of a curve solved for all pillars at once (a smooth
# interpolation or jumps): the engine refuses more before any work.
MAX_GLOBAL_PILLARS: int = _engine.MAX_GLOBAL_PILLARS


class EngineEnum(Protocol):
    """What the engine's enums share: members by name, each with its name and code."""

    __members__: ClassVar[dict[str, Any]]

    @property
    def name(self) -> str: ...

    def __int__(self) -> int: ...


E = TypeVar("E", bound=EngineEnum)


def members(enum: type[E]) -> list[E]:
    """The members of `enum` in the order of their codes."""
    return sorted(enum.__members__.values(), key=int)


def member(enum: type[E], name: str) -> E:
    """The member of `enum` that `name` names, spelled either way (ACT365, SEMI_ANNUAL, modified-following)."""
    found: E = _member(enum, name)
    return found


@functools.cache
def _member(enum: type[EngineEnum], name: str) -> Any:
    # Cached: every settings made looks up seven members, and __members__ makes a new dict at each call.
    return enum.__members__[name.upper().replace("-", "_")]


def _check_names() -> None:
    """ImportError unless each list of names of the model is its engine enum's
    members in the order of their codes, and Compounding its codes."""
    lists: list[tuple[Any, tuple[str, ...], Callable[[str], str]]] = [(_engine.DayCount, DAY_COUNTS, str), (_engine.BusinessDay, BUSINESS_DAY_CONVENTIONS, spelled),
             (_engine.DateGeneration, SCHEDULES, spelled), (_engine.Interpolation, INTERPOLATIONS, spelled),
             (_engine.InstrumentKind, KINDS, spelled), (_engine.EndOfMonth, END_OF_MONTH_RULES, spelled),
             (_engine.Compounding, tuple(Compounding.__members__), str)]
    for enum, names, spelling in lists:
        engine_names = tuple(spelling(m.name) for m in members(enum))
        if names != engine_names:
            raise ImportError(f"the names of {enum.__name__} are {', '.join(names)}; the engine's are "
                              f"{', '.join(engine_names)}")
    if [m.value for m in Compounding] != [int(m) for m in members(_engine.Compounding)]:
        raise ImportError("Compounding's values are not the engine's codes")


_check_names()

# The engine's codes of maturities: tenor units by their letter, an end date
# given as its ordinal, ON/TN by their place in OVERNIGHT, and a FRA's months
# packed as start << 32 | end; a future's contract by its length and its month
# counted as year * 12 + month - 1, its rate the forward rate its price and
# convexity give.
# A dated swap or OIS has its end's code here and its start's, a tenor or an
# end date, in the start columns; 0 days is spot.
_UNITS = _engine.MaturityUnit
_TENOR_UNITS = {unit.name[0]: int(unit) for unit in (_UNITS.DAYS, _UNITS.WEEKS, _UNITS.MONTHS, _UNITS.YEARS)}
_END_DATE = int(_UNITS.END_DATE)
_OVERNIGHT = int(_UNITS.OVERNIGHT)
_FORWARD_MONTHS = int(_UNITS.FORWARD_MONTHS)
_CONTRACT_UNITS = {1: int(_UNITS.CALENDAR_MONTH), 3: int(_UNITS.IMM_QUARTER)}
# Upper bounds of the days a maturity reaches past today per count, with room
# for the spot lag and for business days that skip weekends and holidays (a
# FRA's count being its end in months); an array by unit code. An end date
# counts its own days, ON and TN fit in the slack.
_MOST_DAYS = {_UNITS.DAYS: 2, _UNITS.WEEKS: 7, _UNITS.MONTHS: 31, _UNITS.YEARS: 366, _UNITS.FORWARD_MONTHS: 31}
_DAYS_PER_UNIT = np.array([_MOST_DAYS.get(unit, 0) for unit in members(_UNITS)], dtype=np.int64)
_SLACK_DAYS = 60

KIND_CODES = {kind: int(member(_engine.InstrumentKind, kind)) for kind in KINDS}

Codes = tuple[Sequence[int], Sequence[int], Sequence[int], Sequence[float]]


def encode(instruments: Sequence[Instrument]) -> Codes:
    """Kind codes, maturity unit codes, counts and rates, one element per instrument."""
    if not instruments:
        return (), (), (), ()
    # One tuple per instrument, transposed: the cheapest form in Python, which
    # matters when the whole curve costs a few tens of microseconds.
    kinds, units, counts, rates = zip(*[
        (KIND_CODES[i.kind], _TENOR_UNITS[m.unit], m.count, i.rate)
        if isinstance(m := i.maturity, Tenor) else (KIND_CODES[i.kind], *maturity_code(m), i.forward_rate)
        for i in instruments
    ])
    return kinds, units, counts, rates


def maturity_code(maturity: Union[dt.date, Overnight, ForwardMonths, ContractMonth, Dated]) -> tuple[int, int]:
    """The engine's unit code and count of a maturity that is not a plain Tenor (a Dated one's end)."""
    if isinstance(maturity, ContractMonth):
        return _CONTRACT_UNITS[maturity.months], maturity.code
    if isinstance(maturity, Dated):
        return side_code(maturity.end)
    if isinstance(maturity, Overnight):
        return _OVERNIGHT, OVERNIGHT.index(maturity.name)
    if isinstance(maturity, ForwardMonths):
        return _FORWARD_MONTHS, maturity.start << 32 | maturity.end
    return _END_DATE, maturity.toordinal()


def side_code(side: Union[Tenor, dt.date]) -> tuple[int, int]:
    """The engine's unit code and count of one side of a maturity: a tenor from spot or a date."""
    return (_TENOR_UNITS[side.unit], side.count) if isinstance(side, Tenor) else (_END_DATE, side.toordinal())


SPOT_START = (_TENOR_UNITS["D"], 0)  # the codes of a start at spot: 0 days


class StartCodes(TypedDict, total=False):
    start_units: Sequence[int]
    start_counts: Sequence[int]


def start_codes(instruments: Sequence[Instrument]) -> StartCodes:
    """The engine's start_units and start_counts arguments, one element per
    instrument (0 days: spot); none when every instrument starts at spot."""
    if not any(issubclass(kind, Dated) for kind in {type(i.maturity) for i in instruments}):  # cheaply
        return {}
    units, counts = zip(*[side_code(m.start) if isinstance(m := i.maturity, Dated) else SPOT_START
                          for i in instruments])
    return {"start_units": units, "start_counts": counts}


def _other_codes(instrument: Instrument) -> tuple[int, int, float, int, int]:
    """A quote as QUOTE_ENCODER takes one whose maturity is not a plain Tenor:
    its maturity's codes, the rate the curve reproduces and its start's codes."""
    maturity = instrument.maturity
    unit, count = side_code(maturity) if isinstance(maturity, Tenor) else maturity_code(maturity)
    start = side_code(maturity.start) if isinstance(maturity, Dated) else SPOT_START
    return unit, count, instrument.forward_rate, *start


# Chunks of a history's (date, quotes) encoded natively with the codes above:
# a history's worker threads hold the GIL while they encode.
QUOTE_ENCODER = _engine.QuoteEncoder(Instrument, Tenor, KIND_CODES, _TENOR_UNITS, _other_codes)


def last_year(today: int, units: npt.ArrayLike, counts: npt.ArrayLike, spot_days: int = 0) -> int:
    """The last year whose holidays a curve of `today` (an ordinal) with these
    encoded maturities can need, its spot date at most `spot_days` calendar
    days after today (settings.spot_reach): its last maturity's year plus one,
    bounded by the last year there is. A build that needs more fails naming
    the day (FailureCode.OUTSIDE_HOLIDAYS)."""
    unit_codes = np.asarray(units, dtype=np.int64)
    count_values = np.asarray(counts, dtype=np.int64)
    if unit_codes.size == 0 or np.any((unit_codes < 0) | (unit_codes >= len(_DAYS_PER_UNIT))):
        unit_codes = count_values = np.zeros(1, dtype=np.int64)  # the spot date's years alone
    forward_ends = np.where(unit_codes == _FORWARD_MONTHS, count_values & 0xFFFFFFFF, count_values)
    tenor_counts = np.clip(forward_ends, 0, 4_000_000).astype(np.float64)  # floats: no overflow for huge counts
    days = tenor_counts * _DAYS_PER_UNIT[unit_codes]
    days = np.where(unit_codes == _END_DATE, count_values.astype(np.float64) - today, days)
    # A future's contract ends at most four months after its month's first day.
    contract = (unit_codes == _CONTRACT_UNITS[1]) | (unit_codes == _CONTRACT_UNITS[3])
    if contract.any():
        first_days = [dt.date(int(c) // 12, int(c) % 12 + 1, 1).toordinal() if 12 <= c < 12 * 10000 else today
                      for c in count_values[contract]]
        days[contract] = np.array(first_days, dtype=np.float64) + 4 * 31 - today
    furthest = today + spot_days + _SLACK_DAYS + max(float(days.max()), 0.0)
    if furthest >= dt.date.max.toordinal():
        return dt.MAXYEAR
    return min(dt.date.fromordinal(int(furthest)).year + 1, dt.MAXYEAR)


def start_days(today: int, unit: int, count: int) -> int:
    """At most how many calendar days after `today` (an ordinal) a start of
    these codes (a tenor from spot, or an end date) lies, spot aside: what an
    end counted from that start reaches beyond one counted from spot."""
    if unit == _END_DATE:
        return max(count - today, 0)
    return min(max(count, 0), 4_000_000) * int(_DAYS_PER_UNIT[unit]) if 0 <= unit < len(_DAYS_PER_UNIT) else 0


def curve_years(settings: CurveSettings, codes: Codes, starts: Optional[StartCodes] = None) -> tuple[int, int]:
    """The first and last years whose holidays a curve of these settings with
    these quote codes (and start codes, start_codes) needs."""
    today = settings.today
    units, counts = codes[1], codes[2]
    # A start past its end is looked up too, for the failure to name the end before it.
    if starts and "start_units" in starts and "start_counts" in starts:
        units, counts = [*units, *starts["start_units"]], [*counts, *starts["start_counts"]]
    return holiday_years(settings, today.year, last_year(today.toordinal(), units, counts, date_reach(settings)))


def engine_inputs(quotes: Sequence[Instrument], settings: CurveSettings,
                  calendar: Optional[calendars.HolidayCalendar] = None, starts: Optional[StartCodes] = None
                  ) -> tuple[int, npt.ArrayLike, npt.ArrayLike, npt.ArrayLike, npt.ArrayLike, _engine.Conventions]:
    """The engine's arguments for the curve of `quotes`: today's ordinal, the quote
    codes and the conventions with the holidays of every year the curve reaches
    (from `calendar` when given). The starts of dated quotes go as keywords
    (start_codes; `starts` when the caller has them already)."""
    if starts is None:
        encoded = encoded_quotes(quotes)
        return (settings.today.toordinal(), *encoded.codes, _cached_conventions(settings, encoded, calendar))
    codes = encode(quotes)
    conventions = engine_conventions(settings, *curve_years(settings, codes, starts), calendar)
    return (settings.today.toordinal(), *codes, conventions)


class EncodedQuotes:
    """A sequence of quotes as the engine takes them, made once: the code arrays
    (encode, as numpy arrays, which the engine reads without converting), the
    start codes, and the years of holidays their curve needs by today and reach."""

    __slots__ = ("quotes", "codes", "starts", "years")

    def __init__(self, quotes: Sequence[Instrument]):
        self.quotes = tuple(quotes)
        kinds, units, counts, rates = encode(self.quotes)
        self.codes = (np.asarray(kinds, dtype=np.int64), np.asarray(units, dtype=np.int64),
                      np.asarray(counts, dtype=np.int64), np.asarray(rates, dtype=np.float64))
        for array in self.codes:
            array.flags.writeable = False
        self.starts = start_codes(self.quotes)
        self.years: dict[tuple[int, int, str], tuple[int, int]] = {}

    def curve_years(self, settings: CurveSettings, reach: int) -> tuple[int, int]:
        today = settings.today
        key = (today.toordinal(), reach, settings.calendar)  # the calendar: the years its data has
        years = self.years.get(key)
        if years is None:
            units, counts = self.codes[1], self.codes[2]
            if self.starts:
                units = np.concatenate((units, np.asarray(self.starts["start_units"], dtype=np.int64)))
                counts = np.concatenate((counts, np.asarray(self.starts["start_counts"], dtype=np.int64)))
            years = self.years[key] = holiday_years(settings, today.year, last_year(key[0], units, counts, reach))
        return years


# Encoded quotes by the identity of the sequence given, each checked against a
# snapshot of its elements (instruments are immutable), so that a list changed
# in place, or a new list at a reused address, is encoded again. Bounded: a
# history's many short-lived lists only cycle through it.
_ENCODED: dict[int, EncodedQuotes] = {}
_MOST_ENCODED = 64


def encoded_quotes(quotes: Sequence[Instrument]) -> EncodedQuotes:
    """The quotes encoded for the engine, from the cache when these are the quotes encoded last time."""
    entry = _ENCODED.get(id(quotes))
    if entry is not None and (entry.quotes is quotes or entry.quotes == tuple(quotes)):
        return entry
    entry = EncodedQuotes(quotes)
    if len(_ENCODED) >= _MOST_ENCODED:
        _ENCODED.clear()
    _ENCODED[id(quotes)] = entry
    return entry


class _SettingsInputs:
    """What a build takes from its settings alone, found once per settings object."""

    __slots__ = ("reach", "file_calendar", "conventions")

    def __init__(self, settings: CurveSettings):
        self.reach = date_reach(settings)
        self.file_calendar = calendars.names_a_file(settings.calendar)
        self.conventions: dict[tuple[int, int], _engine.Conventions] = {}


# Per settings object (settings are immutable), by identity: hashing a
# settings object costs more than the rest of this path. Entries go with their settings.
_SETTINGS: dict[int, tuple[Any, _SettingsInputs]] = {}


def settings_inputs(settings: CurveSettings) -> _SettingsInputs:
    entry = _SETTINGS.get(id(settings))
    if entry is not None and entry[0]() is settings:
        return entry[1]
    key = id(settings)
    inputs = _SettingsInputs(settings)

    def forget(_: Any) -> None:
        _SETTINGS.pop(key, None)

    _SETTINGS[key] = (weakref.ref(settings, forget), inputs)
    return inputs


def _cached_conventions(settings: CurveSettings, encoded: EncodedQuotes,
                        calendar: Optional[calendars.HolidayCalendar]) -> Conventions:
    inputs = settings_inputs(settings)
    years = encoded.curve_years(settings, inputs.reach)
    if calendar is not None or inputs.file_calendar:
        # A holiday file is looked at on every build, to read it again once edited.
        return engine_conventions(settings, *years, calendar)
    conventions = inputs.conventions.get(years)
    if conventions is None:
        conventions = inputs.conventions[years] = engine_conventions(settings, *years)
    return conventions


def file_calendar(quotes: Sequence[Instrument], settings: CurveSettings) -> Optional[calendars.HolidayCalendar]:
    """The holidays of every year the curve of `quotes` reaches when its calendar
    names a holiday file, for the curve to keep (None for other calendars)."""
    inputs = settings_inputs(settings)
    if not inputs.file_calendar:
        return None
    return calendars.holiday_calendar(settings.calendar, *encoded_quotes(quotes).curve_years(settings, inputs.reach))


# Dates as numpy datetime64 (days since 1970-01-01), integer ordinals, or a
# sequence of dates as dates.as_date takes them (datetime.date, datetime,
# pandas Timestamp, ISO text); a pandas DatetimeIndex or Series of them too.
Dates = Union[npt.ArrayLike, Sequence[dt.date]]
_ORDINAL_OF_1970 = dt.date(1970, 1, 1).toordinal()


def ordinals(dates: Dates, name: str = "dates") -> npt.NDArray[np.int64]:
    """The day ordinals (date.toordinal()) of `dates`, as a one-dimensional
    array; errors name the argument `name` and the index of the first bad date."""
    if type(dates) is list and all(type(day) is dt.date for day in dates):  # the common case, without numpy's objects
        return np.fromiter(map(dt.date.toordinal, dates), dtype=np.int64, count=len(dates))
    # A naive DatetimeIndex or Series comes as datetime64, an aware one as its Timestamps.
    array = np.asarray(dates)
    if array.size == 0:
        return np.zeros(0, dtype=np.int64)
    if array.dtype.kind == "M":
        days = array.astype("datetime64[D]").ravel()
        missing = np.flatnonzero(np.isnat(days))
        if missing.size:  # NaT's integer is the most negative int64: no ordinal to report
            raise ValueError(f"{name} at index {missing[0]}: NaT is not a date")
        return days.astype(np.int64) + _ORDINAL_OF_1970
    if array.dtype.kind in "iu":
        return array.astype(np.int64).ravel()
    if array.dtype == object or array.dtype.kind == "U":
        values = array.ravel().tolist()
        if all(type(day) is dt.date for day in values):
            return np.fromiter(map(dt.date.toordinal, values), dtype=np.int64, count=array.size)
        return np.fromiter((as_date(day, f"{name} at index {i}").toordinal() for i, day in enumerate(values)),
                           dtype=np.int64, count=array.size)
    raise TypeError(f"{name} are datetime64 values, integer ordinals or dates ({DATE_FORMS}), not {array.dtype}")


def describe(failure: BuildFailure, instruments: Sequence[Instrument], today: dt.date,
             settings: CurveSettings) -> tuple[str, Optional[str]]:
    """The message of a failed curve of `today`, and the error that caused it if
    one did (the solver's); the same words for one curve and for a history."""
    code = failure.code
    codes = _engine.FailureCode
    curve = f"curve of {today}"
    if code == codes.NO_INSTRUMENTS:
        return f"{curve}: no instruments to build a curve from", None
    if code == codes.SPOT_OUT_OF_RANGE:
        return f"{curve}: {spot_past_the_calendar(settings.spot_lag, today)}", None
    if code == codes.OUTSIDE_HOLIDAYS:
        dates = "its spot date" if failure.instrument < 0 else f"{instruments[failure.instrument]}: its dates"
        reach = dt.date.fromordinal(failure.end_date)
        known = calendars.data_years(settings.calendar)[1]
        if reach.year > failure.last_holiday_year == known:
            return (f"{curve}: {dates} {'reaches' if failure.instrument < 0 else 'reach'} {reach}, past {known}, "
                    "the last year whose holidays the calendar "
                    f"{settings.calendar!r} knows"), None
        return (f"{curve}: {dates} reach {dt.date.fromordinal(failure.end_date)}, outside the years "
                f"{failure.first_holiday_year} to {failure.last_holiday_year} whose holidays the calendar "
                f"{settings.calendar!r} was resolved for"), None
    if code == codes.GLOBAL_FORECAST:
        return (f"{curve}: a forecast curve of a term index is built pillar by pillar, under linear-zero or "
                f"log-linear-discount interpolation without jumps, not {settings.interpolation}"
                f"{' with jumps' if settings.jumps else ''}"), None
    if code == codes.TOO_MANY_PILLARS:
        how = f"{settings.interpolation} interpolation{' with jumps' if settings.jumps else ''}"
        return (f"{curve}: {len(instruments)} quotes, one pillar each, and a curve solved for all pillars at once "
                f"({how}) takes at most {MAX_GLOBAL_PILLARS} pillars: its solve's time grows with the cube "
                "of their count; build it under linear-zero or log-linear-discount without jumps, or from fewer "
                "quotes"), None
    instrument = instruments[failure.instrument]
    if code == codes.NOT_ON_FORECAST_CURVE:
        return (f"{curve}: {instrument}: a forecast curve of a term index takes no OIS or futures: they quote "
                "the overnight rate, which belongs on the discount curve"), None
    if code == codes.BASIS_WITHOUT_CURVES:
        return (f"{curve}: {instrument}: a basis swap is built on a discount curve and the other index's "
                "forecast curve (discount_curve and basis_curve), and this build has not both"), None
    if code == codes.START_BEFORE_TODAY:
        return f"{curve}: {instrument} starts on {dt.date.fromordinal(failure.spot)}, before today", None
    if code == codes.CLOSED_MONTH:
        first = dt.date.fromordinal(failure.end_date)
        last = (first.replace(day=28) + dt.timedelta(days=4)).replace(day=1) - dt.timedelta(days=1)
        return (f"{curve}: {instrument}: its dates roll to a month in which the calendar {settings.calendar!r} "
                f"has no business day between {first} and {last}"), None
    if code == codes.END_OUT_OF_RANGE and failure.end_date:
        return (f"{curve}: {instrument}: its payment {settings.payment_lag} business days after its period "
                f"ending {dt.date.fromordinal(failure.end_date)} is past the last date {dt.date.max}"), None
    if code == codes.END_OUT_OF_RANGE:
        spot = dt.date.fromordinal(failure.spot)
        what = ("its start or end date" if isinstance(instrument.maturity, Dated)
                else f"its end date, {instrument.maturity} after the spot date {spot},")
        message = f"{curve}: {instrument}: {what} is past the last date {dt.date.max}"
        try:  # the cause in the calendar's own words
            if isinstance(instrument.maturity, Tenor):
                instrument.end_date(spot)
        except (OverflowError, ValueError) as error:
            return message, str(error)
        return message, None
    end = dt.date.fromordinal(failure.end_date)
    if code == codes.EQUAL_TIMES:
        basis = f"on the {settings.time_basis} time basis: {settings.interpolation} interpolation needs a later time " \
                "for each pillar"
        if failure.other < 0:
            return f"{curve}: {instrument} ends on {end}, at time 0 from today {basis}", None
        other_end = dt.date.fromordinal(failure.other_end_date)
        return (f"{curve}: {instrument} and {instruments[failure.other]} end on {end} and {other_end}, the same time "
                f"from today {basis}"), None
    if code == codes.DUPLICATE_END:
        return f"{curve}: {instrument} and {instruments[failure.other]} both end on {end}: one pillar each", None
    if code == codes.FUTURE_STARTED:
        return (f"{curve}: {instrument}: its rate needs the overnight rate of {end}, before today, and the curve "
                "holds no past fixings: quote only contracts whose reference period starts from today"), None
    if code == codes.END_NOT_AFTER_SPOT:
        start = "its start" if isinstance(instrument.maturity, Dated) else "the spot date"
        return f"{curve}: {instrument} ends on {end}, not after {start} {dt.date.fromordinal(failure.spot)}", None
    # A swap paid a lag after its periods' ends has its last payment for its pillar.
    paid = (f"paid {end}, its last period ending {dt.date.fromordinal(failure.period_end)}" if failure.period_end
            else f"ending {end}")
    about = f"{curve}: {instrument} {paid}, quote {instrument.rate}"
    if code == codes.NOT_CONVERGED:
        return (f"{about}: the global solve did not converge: this quote, the worst repriced, is off by "
                f"{failure.value:.3g}"), None
    if code == codes.NOT_REPRICED:
        return (f"{about}: it reads the curve past its pillar, and the pillar-by-pillar passes repeated "
                f"{_engine.MAX_REPEAT_PASSES} times from the first such pillar still leave it off by "
                f"{failure.value:.3g}, more than {_engine.REPRICING_TOLERANCE:g} beyond the solver's own "
                "residual"), None
    if code == codes.BAD_DISCOUNT_FACTOR:
        return f"{about}: its discount factor {failure.value} is not a finite positive number", None
    hi = failure.hi
    cause = (failure.message if code == codes.NO_ROOT
             else f"the compounding leaves no rate below {hi} with a positive accrual")
    if code == codes.NO_ROOT and failure.previous_pillar and failure.period_end <= failure.previous_pillar:
        return (f"{about}: its pillar, its last payment date, cannot reprice it: its periods end by "
                f"{dt.date.fromordinal(failure.period_end)}, on or before the pillar before it "
                f"{dt.date.fromordinal(failure.previous_pillar)}, so the curve there already fixes every amount it "
                f"pays, and its pillar sets only how its payments past that pillar (a payment lag of "
                f"{settings.payment_lag} business days after each period's end) are discounted: no zero rate in "
                f"[{failure.lo}, {hi}] reproduces the quote"), cause
    return f"{about}: no zero rate in [{failure.lo}, {hi}] reproduces the quote", cause


# The settings as the engine takes them: the one translation of a
# CurveSettings into the engine's conventions.
def engine_conventions(settings: CurveSettings, first_year: int = 0, last_year: int = 0,
                       calendar: Optional[calendars.HolidayCalendar] = None) -> Conventions:
    """The engine's conventions for `settings` (its date aside), with the holidays
    of the calendar in `first_year` to `last_year`, the years the curve's dates
    fall in (needed unless the calendar is `none`): those of `calendar` when
    given (resolved before, such as a saved curve's), which must cover them."""
    if calendar is not None:
        if not calendar.first_year <= first_year <= last_year <= calendar.last_year:
            raise ValueError(f"the holidays of the calendar {calendar.name!r} cover the years {calendar.first_year} "
                             f"to {calendar.last_year}, not {first_year} to {last_year}")
        return _make_conventions(settings, calendar)
    if settings.calendar == "none":  # no holidays to resolve: one entry serves every year
        first_year = last_year = 0
    elif not first_year:
        raise ValueError(f"the calendar {settings.calendar!r} needs the years of the curve's dates")
    return _conventions(settings, first_year, last_year, calendars.file_key(settings.calendar))


_NO_HOLIDAYS = calendars.holiday_calendar("none", 1, 1)


# `files` is part of the key so that a holiday file edited since is read again:
# the place, modification time and size of each that the calendar names.
@functools.lru_cache(maxsize=64)
def _conventions(settings: CurveSettings, first_year: int, last_year: int,
                 files: tuple[calendars.Source, ...] = ()) -> Conventions:
    calendar = (calendars.holiday_calendar(settings.calendar, first_year, last_year) if first_year
                else _NO_HOLIDAYS)
    return _make_conventions(settings, calendar)


def _make_conventions(settings: CurveSettings, calendar: calendars.HolidayCalendar) -> Conventions:
    if not calendar.has_business_day():
        raise ValueError(f"the calendar {settings.calendar!r} has no business day from "
                         f"{dt.date(calendar.first_year, 1, 1)} to {dt.date(calendar.last_year, 12, 31)}")
    first_known, last_known = calendar.known_years
    return Conventions(
        spot_lag_days=settings.spot_lag, spot_lag_business=settings.spot_lag_unit == "business",
        compounding=member(_engine.Compounding, settings.compounding.name),
        time_basis=member(_engine.DayCount, settings.time_basis),
        deposit_day_count=member(_engine.DayCount, settings.deposit_day_count),
        fixed_day_count=member(_engine.DayCount, settings.fixed_day_count),
        fixed_leg_months=fixed_leg_months(settings.fixed_tenor), payment_lag=settings.payment_lag,
        float_leg_months=float_leg_months(settings.float_tenor),
        float_day_count=member(_engine.DayCount, settings.float_day_count),
        business_day=member(_engine.BusinessDay, settings.business_day),
        end_of_month=member(_engine.EndOfMonth, end_of_month_rule(settings.end_of_month)),
        schedule=member(_engine.DateGeneration, settings.schedule),
        interpolation=member(_engine.Interpolation, settings.interpolation),
        holidays=calendar.holidays, weekend_mask=calendar.weekend_mask,
        first_holiday_year=first_known, last_holiday_year=last_known,
        lo=settings.lo, hi=settings.hi, xtol=settings.xtol,
        jump_dates=[day.toordinal() for day, _ in settings.jumps],
        jump_factors=[factor for _, factor in settings.jumps],
    )


def spot_date(settings: CurveSettings, holidays: Optional[calendars.HolidayCalendar] = None) -> Optional[int]:
    """The ordinal of the spot date of `settings` as a build finds it, by the
    holidays of `holidays` when given (those a curve kept); None past the last date."""
    if holidays is not None:
        conventions = engine_conventions(settings, holidays.first_year, holidays.first_year, holidays)
    elif settings.unadjusted:  # calendar days: no holidays to resolve
        conventions = _conventions(settings, 0, 0)
    else:
        conventions = engine_conventions(settings, settings.today.year, spot_last_year(settings))
    ordinal: Optional[int] = _engine.spot_date(settings.today.toordinal(), conventions)
    return ordinal


class _EngineArithmetic:
    """The engine's date arithmetic, as the model's dates and settings count with it."""

    def tenor_end(self, start: int, count: int, unit: str) -> Optional[int]:
        end: Optional[int] = _engine.tenor_end(start, count, _TENOR_UNIT_MEMBERS[unit])
        return end

    def is_business_day(self, day: int, holidays: npt.NDArray[np.int32], weekend_mask: int) -> bool:
        return bool(_engine.is_business_day(day, holidays, weekend_mask))

    def spot_date(self, settings: Any) -> Optional[int]:
        return spot_date(settings)


_TENOR_UNIT_MEMBERS = {unit.name[0]: unit for unit in (_UNITS.DAYS, _UNITS.WEEKS, _UNITS.MONTHS, _UNITS.YEARS)}
arithmetic.install(_EngineArithmetic())


def _check_defaults() -> None:
    """ImportError unless the settings' defaults are the engine's own (the plain market's)."""
    made, engine = engine_conventions(CurveSettings(today=dt.date(2000, 1, 1))), Conventions()
    differ = [name for name in ("spot_lag_days", "spot_lag_business", "compounding", "time_basis",
                                "deposit_day_count", "fixed_day_count", "fixed_leg_months", "payment_lag",
                                "float_leg_months", "float_day_count", "business_day", "end_of_month", "schedule",
                                "interpolation", "lo", "hi", "xtol") if getattr(made, name) != getattr(engine, name)]
    if differ:
        raise ImportError(f"the CurveSettings defaults of {', '.join(differ)} are not the engine's")


_check_defaults()


class CurveBuildError(RuntimeError):
    """A curve that cannot be built; no partial curve is returned.

    Its message names the quote at fault and, when a quote looks like a
    percentage, says that rates are decimals.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, Instrument, Tenor, build_curve
        >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
        >>> build_curve([Instrument("deposit", Tenor(3, "M"), 5.35)], settings)
        Traceback (most recent call last):
        ...
        ostrel_curves.engine.CurveBuildError: ...rates are decimals (0.0535 for 5.35%)
    """

    # The quote whose maturity reaches dates the calendar has no holidays for,
    # for a command to name its file, line and field.
    quote: Optional[Instrument] = None


def build_error(failure: BuildFailure, instruments: Sequence[Instrument], settings: CurveSettings
                ) -> CurveBuildError:
    """The error of a failed build, with the solver's error as its cause where it had one."""
    message, cause = describe(failure, instruments, settings.today, settings)
    error = CurveBuildError(with_percent_hint(message, instruments))
    if failure.code == FailureCode.OUTSIDE_HOLIDAYS and failure.instrument >= 0:
        error.quote = instruments[failure.instrument]
    if cause is not None:
        error.__cause__ = RuntimeError(cause)
    return error


# The engine's entries that build the curve of quotes: a curve, a live curve,
# the quote sensitivities, and those chained through the curves a curve is built on.
Entry = Literal["build_curve", "live_build", "sensitivities", "chained_sensitivities"]


@overload
def call(entry: Literal["build_curve"], quotes: Sequence[Instrument], settings: CurveSettings, *arguments: Any,
         file_holidays: Optional[calendars.HolidayCalendar] = None, **keywords: Any) -> Curve: ...


@overload
def call(entry: Literal["live_build"], quotes: Sequence[Instrument], settings: CurveSettings, *arguments: Any,
         file_holidays: Optional[calendars.HolidayCalendar] = None, **keywords: Any) -> LiveBuild: ...


@overload
def call(entry: Literal["sensitivities", "chained_sensitivities"], quotes: Sequence[Instrument],
         settings: CurveSettings, *arguments: Any, file_holidays: Optional[calendars.HolidayCalendar] = None,
         **keywords: Any) -> Any: ...


def call(entry: Entry, quotes: Sequence[Instrument], settings: CurveSettings, *arguments: Any,
         file_holidays: Optional[calendars.HolidayCalendar] = None, **keywords: Any) -> Any:
    """What the engine's `entry` gives for the curve of `quotes` under
    `settings` (the holidays of `file_holidays` when given), with `arguments`
    after the curve's own and `keywords` beside the starts of dated quotes;
    a failed build raises its CurveBuildError."""
    outcome = getattr(_engine, entry)(*engine_inputs(quotes, settings, file_holidays), *arguments,
                                      **encoded_quotes(quotes).starts, **keywords)
    if isinstance(outcome, BuildFailure):
        raise build_error(outcome, quotes, settings)
    return outcome


@functools.lru_cache(maxsize=16)
def query_conventions(settings: CurveSettings) -> Conventions:
    """What a curve's queries read of its settings: the time basis, compounding,
    interpolation and jumps (no holidays: a query takes no business day)."""
    return engine_conventions(dataclasses.replace(settings, calendar="none"))


def saved_curve(settings: CurveSettings, keys: Any, rates: Any, pillar_dates: Any, pillar_instruments: Any,
                pillar_zero_rates: Any, pillar_discount_factors: Any) -> Curve:
    """The engine's curve of nodes and pillars as they are, with no bootstrap."""
    # Only the compounding, time basis and interpolation read a curve's nodes: no holidays are needed.
    conventions = engine_conventions(dataclasses.replace(settings, calendar="none"))
    curve: Curve = _engine.saved_curve(settings.today.toordinal(), conventions, keys, rates, pillar_dates,
                                       list(pillar_instruments), pillar_zero_rates, pillar_discount_factors)
    return curve


def curve_of_nodes(today: dt.date, keys: Any, rates: Any, settings: CurveSettings) -> Curve:
    """The engine's curve of `today` that queries the nodes `keys` (ordinals) and `rates` under `settings`."""
    curve: Curve = _engine.curve_of_nodes(today.toordinal(), keys, rates, query_conventions(settings))
    return curve


def build_history(*columns: Any) -> Any:
    """The engine's curves of a chunk of a history's dates (todays, quote codes, offsets, conventions,
    start codes): their offsets, pillars, failures and node rates."""
    return _engine.build_history(*columns)


def year_fractions(day_count: str, starts: Sequence[dt.date], ends: Sequence[dt.date]) -> npt.NDArray[np.float64]:
    """The engine's year fractions from each start to its end under the day count (ACT360...)."""
    return np.asarray(_engine.year_fractions(member(_engine.DayCount, day_count), [d.toordinal() for d in starts],
                                             [d.toordinal() for d in ends]), dtype=np.float64)


def trade_dates(today: int, kind: str, unit: int, count: int, start_unit: int, start_count: int, from_start: bool,
                conventions: Conventions) -> Any:
    """The engine's dates of an instrument of `kind` from its codes: its spot,
    start and end, its periods, payments and fixings (ordinals), and the days
    of a future's reference period that each fixing's rate counts for."""
    return _engine.trade_dates(today, _engine.InstrumentKind(KIND_CODES[kind]), _engine.MaturityUnit(unit), count,
                               _engine.MaturityUnit(start_unit), start_count, from_start, conventions)
