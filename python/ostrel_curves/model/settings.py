"""Curve settings: everything but the quotes that a curve depends on, checked
when made, with a market preset filling the fields not given, and the reach
of their dates. What they are to the curve engine (its conventions, with the
calendar's holidays resolved) is the engine gateway's one translation
(``ostrel_curves.engine.engine_conventions``)."""
import dataclasses
import datetime as dt
import enum
import math
import numbers
from dataclasses import dataclass
from types import MappingProxyType
from typing import ClassVar, Literal, Mapping, Optional, TypeVar, Union

from ostrel_curves.model import arithmetic, calendars, markets
from ostrel_curves.model.compounding import Compounding
from ostrel_curves.model.dates import DateLike, Tenor, as_date
from ostrel_curves.model.jumps import check_jumps
from ostrel_curves.model.names import (BUSINESS_DAY_CONVENTIONS, DAY_COUNTS, END_OF_MONTH_VALUES, INTERPOLATIONS,
                                       SCHEDULES, check_choice, end_of_month_rule)

# The solver stops once the zero rate is known this closely. Quotes come to a
# hundredth of a basis point (six decimals): a looser tolerance would not
# reprice them to the digits they are quoted in.
MAX_XTOL = 1e-6


class _NotGiven(enum.Enum):
    NOT_GIVEN = enum.auto()


# The default of every argument of CurveSettings but today: a field not given
# takes its market preset's value, or else its own default, while a field given
# keeps its value even when that is the default.
NOT_GIVEN = _NotGiven.NOT_GIVEN
T = TypeVar("T")
Given = Union[T, Literal[_NotGiven.NOT_GIVEN]]


@dataclass(frozen=True, init=False)
class CurveSettings:
    """Everything but the quotes that a curve depends on. `market` names a preset
    (ostrel_curves.model.markets) that fills every field it lists unless that field is
    given explicitly; `plain` is unadjusted calendar days with no holidays. A
    field neither given nor set by the preset takes the default that the
    signature shows (the `plain` market's).

    `today` is a ``datetime.date``, or its date given as a ``datetime`` or pandas
    ``Timestamp`` (the time of day dropped; an aware one's date as given, in its
    own zone), a numpy ``datetime64`` or ISO text (dates.as_date): it is kept
    as a plain date.

    Units: `spot_lag` in days of `spot_lag_unit`, `payment_lag` in business
    days, `lo` and `hi` zero rates as decimals, `xtol` the solver's tolerance
    in the zero rate.

    A smooth `interpolation` (natural-cubic-zero, natural-log-cubic-discount,
    monotone-convex), or any `jumps`, solves every pillar at once: such a
    curve takes at most 500 quotes (``ostrel_curves.engine.MAX_GLOBAL_PILLARS``),
    and a build from more is refused with a CurveBuildError before any work.

    Args:
        today: The curve's date: a ``datetime.date``, a ``datetime`` or pandas ``Timestamp`` (its date), a numpy
            ``datetime64`` or ISO text; kept as a plain date.
        spot_lag: Days from today to the spot date, counted in `spot_lag_unit` (an integer, 0 or more).
        compounding: The compounding of the curve's zero and forward rates (a :class:`Compounding`).
        time_basis: The day count of the curve's times from today (year fractions), e.g. ``ACT365``.
        deposit_day_count: The day count of deposits' and FRAs' accruals, e.g. ``ACT360``.
        fixed_frequency: Months between a swap's fixed payments, the older spelling of `fixed_tenor` (turned
            into it); None to use `fixed_tenor`.
        fixed_day_count: The day count of the fixed leg's accruals, e.g. ``BB30360`` (30/360 bond basis).
        lo: The lower end of the bracket that the solver searches for each zero rate, a decimal (-1.0 is -100%).
        hi: The upper end of that bracket, a decimal (1.0 is 100%).
        xtol: The solver's tolerance in the zero rate, a decimal (at most 1e-6, a hundredth of a basis point).
        market: The name of the market preset that fills every field it lists and that is not given (the table
            below lists the presets); ``plain`` fills none.
        calendar: The holiday calendar's name, such as ``sifma`` or ``target``, or a holiday file; ``none`` has
            no holidays.
        business_day: The rule that moves a date off a holiday, such as ``modified-following``.
        end_of_month: Whether dates at a month end roll to month ends: True always, False never, or ``"start"``
            (when a schedule's start is its month's last business day).
        spot_lag_unit: What `spot_lag` counts: ``calendar`` days or ``business`` days.
        fixed_tenor: The period between a swap's fixed payments, in months or years (``12M``, ``6M``, ``1Y``).
        schedule: How swap schedules are generated: ``backward`` from the maturity or ``forward`` from spot.
        interpolation: How the curve runs between pillars (the choices are above), such as ``linear-zero``.
        payment_lag: Business days of the calendar after each period's end that both legs of a swap or OIS pay.
        float_tenor: A forecast curve's term index tenor and floating-leg period (``6M``, ``3M``).
        float_day_count: The day count of a forecast curve's floating coupons, e.g. ``ACT360``.
        jumps: Jumps of the discount factor as (date, factor) pairs in date order: each multiplies the discount
            factor of every date after it (a factor is a plain number, such as 0.9999).

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings
        >>> CurveSettings(today=dt.date(2024, 1, 2), market="usd-sofr").spot
        datetime.date(2024, 1, 4)
    """

    # The defaults are the plain market's, and the engine's own defaults
    # (``_engine.Conventions()``): the engine gateway refuses at import a
    # default that differs from the engine's.

    # What a field missing from a saved record meant when that record was
    # written: settings saved before payment lags existed built every curve
    # with none, whatever their market's preset says now.
    ABSENT_FROM_OLD_RECORDS: ClassVar[Mapping[str, object]] = MappingProxyType({"payment_lag": 0})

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
    calendar: str = "none"  # holiday calendar name (ostrel_curves.model.calendars); the engine's default has no holidays
    business_day: str = "unadjusted"  # one of names.BUSINESS_DAY_CONVENTIONS
    # Whether dates at a month end roll to month ends: True always, False never,
    # or "start" (the presets'): a schedule rolls on month ends when its start
    # is the last business day of its month, and on the start's day otherwise.
    end_of_month: Union[bool, str] = END_OF_MONTH_VALUES["never"]
    spot_lag_unit: str = "calendar"  # days of the calendar, or not
    fixed_tenor: str = "12M"  # between a swap's fixed payments, in months or years
    schedule: str = "backward"  # swap schedules from the maturity (backward) or from spot
    # linear-zero, log-linear-discount, or a smooth one: natural-cubic-zero,
    # natural-log-cubic-discount or monotone-convex (solved globally)
    interpolation: str = "linear-zero"
    # Business days of the calendar after each period's end that both legs of a
    # swap or OIS pay, rolled following.
    payment_lag: int = 0
    # The term index of a forecast curve (built with a discount curve): its
    # tenor, the floating leg's period, and its day count.
    float_tenor: str = "6M"
    float_day_count: str = "ACT360"
    # Jumps of the discount factor, (date, factor) pairs in date order: each
    # multiplies the discount factor of every date after it (ostrel_curves.model.jumps).
    jumps: tuple[tuple[dt.date, float], ...] = ()

    def __init__(self, today: DateLike, spot_lag: Given[int] = NOT_GIVEN,
                 compounding: Given[Compounding] = NOT_GIVEN, time_basis: Given[str] = NOT_GIVEN,
                 deposit_day_count: Given[str] = NOT_GIVEN, fixed_frequency: Given[Optional[int]] = NOT_GIVEN,
                 fixed_day_count: Given[str] = NOT_GIVEN, lo: Given[float] = NOT_GIVEN, hi: Given[float] = NOT_GIVEN,
                 xtol: Given[float] = NOT_GIVEN, market: Given[str] = NOT_GIVEN, calendar: Given[str] = NOT_GIVEN,
                 business_day: Given[str] = NOT_GIVEN, end_of_month: Given[Union[bool, str]] = NOT_GIVEN,
                 spot_lag_unit: Given[str] = NOT_GIVEN, fixed_tenor: Given[str] = NOT_GIVEN,
                 schedule: Given[str] = NOT_GIVEN, interpolation: Given[str] = NOT_GIVEN,
                 payment_lag: Given[int] = NOT_GIVEN, float_tenor: Given[str] = NOT_GIVEN,
                 float_day_count: Given[str] = NOT_GIVEN, jumps: Given[object] = NOT_GIVEN) -> None:
        # The arguments by name, before any other local exists.
        given = {name: value for name, value in locals().items() if name != "self" and value is not NOT_GIVEN}
        preset = markets.preset(given.get("market", CurveSettings.market))
        for field in dataclasses.fields(self):
            value = given[field.name] if field.name in given else preset.get(field.name, field.default)
            object.__setattr__(self, field.name, value)
        self._check(fixed_tenor_given="fixed_tenor" in given)

    def _check(self, fixed_tenor_given: bool) -> None:
        # Always a plain date: a datetime (a date too) would compare, hash and save unlike its date.
        try:
            object.__setattr__(self, "today", as_date(self.today, "today"))
        except TypeError as error:
            raise ValueError(str(error)) from None
        if isinstance(self.spot_lag, bool) or not isinstance(self.spot_lag, int) or self.spot_lag < 0:
            raise ValueError(f"spot_lag must be a whole number of days >= 0, not {self.spot_lag!r}")
        check_choice(self.spot_lag_unit, markets.SPOT_LAG_UNITS, "spot_lag_unit")
        check_payment_lag(self.payment_lag)
        check_choice(self.business_day, BUSINESS_DAY_CONVENTIONS, "business_day")
        check_choice(self.schedule, SCHEDULES, "schedule")
        check_choice(self.interpolation, INTERPOLATIONS, "interpolation")
        object.__setattr__(self, "jumps", check_jumps(self.jumps, self.today))
        end_of_month_rule(self.end_of_month)  # raises ValueError for any other value
        if not isinstance(self.calendar, str):
            raise ValueError(f"calendar must be a calendar name, not {self.calendar!r}")
        calendars.check_calendar_name(self.calendar)
        if self.fixed_frequency is not None:
            self._take_fixed_frequency(fixed_tenor_given)
        fixed_leg_months(self.fixed_tenor)
        float_leg_months(self.float_tenor)
        # Past the last date from this today, in calendar days or in business days
        # (each at least a day): refused before any holiday is resolved.
        if self.spot_lag > _CALENDAR_DAYS or self.today.toordinal() + self.spot_lag > _LAST_ORDINAL:
            raise ValueError(spot_past_the_calendar(self.spot_lag, self.today))
        if not isinstance(self.compounding, Compounding):
            raise ValueError(f"compounding must be a Compounding member, not {self.compounding!r}")
        for name in ("time_basis", "deposit_day_count", "fixed_day_count", "float_day_count"):
            check_choice(getattr(self, name), DAY_COUNTS, name)
        for name in ("lo", "hi"):
            end = getattr(self, name)
            if isinstance(end, bool) or not isinstance(end, numbers.Real) or not _finite(end):
                raise ValueError(f"{name} must be a finite number (a zero rate), not {end!r}")
            object.__setattr__(self, name, float(end))  # one form for messages and the engine
        if not self.lo < self.hi:
            raise ValueError(f"the bracket [{self.lo}, {self.hi}] is empty")
        if (isinstance(self.xtol, bool) or not isinstance(self.xtol, numbers.Real) or not _finite(self.xtol)
                or not 0 < self.xtol <= MAX_XTOL):
            raise ValueError(f"xtol must be a number above 0 and at most {MAX_XTOL:g} (a hundredth of a basis "
                             f"point of the zero rate), not {self.xtol!r}")
        if self.unadjusted:
            # Raises ValueError past the last date. Calendar days need no holidays, so it is checked now
            # rather than at a build; with a calendar, every build checks its own spot.
            self.spot

    def _take_fixed_frequency(self, fixed_tenor_given: bool) -> None:
        months = self.fixed_frequency
        if isinstance(months, bool) or not isinstance(months, int) or months <= 0 or 12 % months:
            raise ValueError(f"fixed_frequency must be 1, 2, 3, 4, 6 or 12 months, not {months!r}")
        if fixed_tenor_given and fixed_leg_months(self.fixed_tenor) != months:
            raise ValueError(f"fixed_frequency {months} and fixed_tenor {self.fixed_tenor!r} disagree; "
                             "give fixed_tenor alone")
        object.__setattr__(self, "fixed_tenor", f"{months}M")
        object.__setattr__(self, "fixed_frequency", None)

    @property
    def unadjusted(self) -> bool:
        """Whether spot and maturities are plain calendar-day arithmetic, as in the plain market.

        Then every day is a business day, so no rule moves a date. (Spot
        rolls by the calendar whatever the rule.)

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings
            >>> today = dt.date(2024, 1, 2)
            >>> settings = CurveSettings(today=today)
            >>> settings.unadjusted, CurveSettings(today=today, market="usd-sofr").unadjusted
            (True, False)
        """
        return self.calendar == "none"

    @property
    def spot(self) -> dt.date:
        """The spot date as a build finds it.

        Raises ValueError when spot would fall past the last date the
        calendar knows.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings
            >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
            >>> settings.spot
            datetime.date(2024, 1, 4)
        """
        ordinal = arithmetic.ENGINE.spot_date(self)
        if ordinal is None:
            raise ValueError(spot_past_the_calendar(self.spot_lag, self.today))
        return dt.date.fromordinal(ordinal)


_CALENDAR_DAYS = dt.date.max.toordinal() - dt.date.min.toordinal()
_LAST_ORDINAL = dt.date.max.toordinal()
# Calendar days a business day can take, at most, in a calendar that closes up
# to half its days (weekends and holidays); a roll to a business day, at most.
DAYS_PER_BUSINESS_DAY = 2
ROLL_DAYS = 31


def spot_reach(settings: CurveSettings) -> int:
    """The calendar days from today that the spot date can lie at, at most,
    under a calendar that closes no more than half its days."""
    if settings.spot_lag_unit == "business":
        return settings.spot_lag * DAYS_PER_BUSINESS_DAY + ROLL_DAYS
    return settings.spot_lag + ROLL_DAYS


def spot_last_year(settings: CurveSettings) -> int:
    """The last year whose holidays the spot date of `settings` can need (the year after its reach)."""
    furthest = settings.today.toordinal() + spot_reach(settings)
    return dt.MAXYEAR if furthest >= _LAST_ORDINAL else min(dt.date.fromordinal(furthest).year + 1, dt.MAXYEAR)


def _finite(value: numbers.Real) -> bool:
    """Whether `value` is a finite float: an integer too large for one (10**400) is not."""
    try:
        return math.isfinite(value)
    except OverflowError:
        return False


def spot_past_the_calendar(spot_lag: int, today: dt.date) -> str:
    return f"spot_lag of {spot_lag} days after today {today} passes the last date {dt.date.max}"


def fixed_leg_months(tenor: str) -> int:
    """The months of a fixed-leg tenor such as 12M, 6M or 1Y."""
    return leg_months(tenor, "fixed_tenor")


def float_leg_months(tenor: str) -> int:
    """The months of a term index's tenor such as 6M or 3M."""
    return leg_months(tenor, "float_tenor")


def leg_months(tenor: str, name: str) -> int:
    """The months of a leg's tenor, the setting `name`, in months or years."""
    try:
        parsed = Tenor.parse(tenor) if isinstance(tenor, str) else None
    except ValueError:
        parsed = None
    months = parsed.count * (12 if parsed.unit == "Y" else 1) if parsed is not None else 0
    if parsed is None or parsed.unit not in "MY" or not 1 <= months <= MAX_FIXED_LEG_MONTHS:
        raise ValueError(f"{name} must be a whole number of months or years such as 12M, 6M or 1Y, "
                         f"within {MAX_FIXED_LEG_MONTHS} months, not {tenor!r}")
    return months


# The longest fixed-leg period the engine takes (curve_conventions' check).
MAX_FIXED_LEG_MONTHS = 1200
# The longest payment lag the engine takes, in business days (curve_conventions' check).
MAX_PAYMENT_LAG = 30


def check_payment_lag(lag: object) -> None:
    if isinstance(lag, bool) or not isinstance(lag, int) or not 0 <= lag <= MAX_PAYMENT_LAG:
        raise ValueError(f"payment_lag must be a whole number of business days from 0 to {MAX_PAYMENT_LAG}, "
                         f"not {lag!r}")


def date_reach(settings: CurveSettings) -> int:
    """The calendar days beyond today and a curve's last maturity that its dates can
    reach: the spot date's reach and the payment lag after the last period's end."""
    return spot_reach(settings) + settings.payment_lag * DAYS_PER_BUSINESS_DAY


def holiday_years(settings: CurveSettings, first_year: int, last_year: int) -> tuple[int, int]:
    """The years to resolve the holidays of for dates bounded by `first_year`
    to `last_year`: those years, but no later than the last the calendar's
    holiday data knows. The bound is loose (quotes' reach, not their dates): a
    build resolves what the data has, and its engine names the quote or trade
    whose actual dates go further."""
    known = calendars.data_years(settings.calendar)[1] if settings.calendar != "none" and first_year else last_year
    # Today itself past the data is no quote's fault: the calendar refuses those years in its own words.
    return first_year, last_year if first_year > known else min(last_year, known)
