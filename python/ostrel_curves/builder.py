"""Bootstrapping a discount curve from deposits and par swaps, pillar by pillar."""
import datetime as dt
import math
from dataclasses import dataclass
from typing import Any, Callable, Iterable, Optional

import ostrel_core

import ostrel
from ostrel_curves.compounding import Compounding
from ostrel_curves.dates import payment_dates
from ostrel_curves.quotes import Instrument
from ostrel_curves.view import RateCurveView

DAY_COUNTS = ("ACT360", "ACT365", "ACTACT", "BB30360", "US30360", "EB30360")


class CurveBuildError(RuntimeError):
    """A curve that cannot be built; no partial curve is returned."""


# The search for a zero rate stays where every accrual the objective uses is
# positive and discounts to a finite number: at or below a compounding's pole
# (-1/t for simple, minus the periods per year for periodic compounding) the
# accrual is zero, negative or undefined, and the solver would find a root of a
# meaningless objective.
POLE_MARGIN = 1e-6  # relative distance kept from the pole
MIN_ACCRUAL = 1e-300  # accrual over the objective's longest time at the lowest rate searched
_PERIODS_PER_YEAR = {Compounding.ANNUAL: 1, Compounding.SEMI_ANNUAL: 2, Compounding.QUARTERLY: 4,
                     Compounding.MONTHLY: 12, Compounding.WEEKLY: 52}


def search_floor(compounding: Compounding, t_max: float, lo: float) -> float:
    """The lowest zero rate searched for an objective whose longest time is `t_max` years."""
    floor = max(lo, ostrel.compounding_apply(compounding.value, ostrel.BCompoundTransform.ACCRUAL_TO_RATE, t_max,
                                                MIN_ACCRUAL))
    if compounding is Compounding.SIMPLE:
        return max(floor, -1.0 / t_max * (1.0 - POLE_MARGIN))
    if compounding in _PERIODS_PER_YEAR:
        return max(floor, -_PERIODS_PER_YEAR[compounding] * (1.0 - POLE_MARGIN))
    return floor


@dataclass(frozen=True)
class CurveSettings:
    today: dt.date
    spot_lag: int = 2  # calendar days from today to the spot date
    compounding: Compounding = Compounding.CONTINUOUS  # of the curve's zero rates
    time_basis: str = "ACT365"  # day count of the curve's times from today
    deposit_day_count: str = "ACT360"
    fixed_frequency: int = 12  # months between a swap's fixed payments
    fixed_day_count: str = "BB30360"
    lo: float = -1.0  # bracket of the zero rate solved for
    hi: float = 1.0
    xtol: float = 1e-15

    def __post_init__(self) -> None:
        if not isinstance(self.today, dt.date):
            raise ValueError(f"today must be a date, not {self.today!r}")
        if not isinstance(self.spot_lag, int) or self.spot_lag < 0:
            raise ValueError(f"spot_lag must be a whole number of days >= 0, not {self.spot_lag!r}")
        if not isinstance(self.compounding, Compounding):
            raise ValueError(f"compounding must be a Compounding member, not {self.compounding!r}")
        for name in ("time_basis", "deposit_day_count", "fixed_day_count"):
            if getattr(self, name) not in DAY_COUNTS:
                raise ValueError(f"{name} must be one of {', '.join(DAY_COUNTS)}, not {getattr(self, name)!r}")
        if not isinstance(self.fixed_frequency, int) or self.fixed_frequency <= 0 or 12 % self.fixed_frequency:
            raise ValueError(f"fixed_frequency must be 1, 2, 3, 4, 6 or 12 months, not {self.fixed_frequency!r}")
        if not self.lo < self.hi:
            raise ValueError(f"the bracket [{self.lo}, {self.hi}] is empty")

    @property
    def spot(self) -> dt.date:
        return self.today + dt.timedelta(days=self.spot_lag)


@dataclass(frozen=True)
class Pillar:
    instrument: Instrument
    date: dt.date
    zero_rate: float
    discount_factor: float


class BuiltCurve:
    """A bootstrapped curve, its pillars and a traitable view for BRateCurve queries."""

    def __init__(self, curve: ostrel_core.BDateCurve, settings: CurveSettings, instruments: list[Instrument],
                 dates: list[dt.date]):
        self.curve = curve
        self.settings = settings
        self.view = RateCurveView(curve, settings.time_basis, settings.compounding)
        self.pillars = [
            Pillar(instrument, day, curve.value(day), self.discount_factor(day))
            for instrument, day in zip(instruments, dates)
        ]

    def discount_factor(self, day: dt.date) -> float:
        return ostrel.BRateCurve.discount_factor(self.view, day)

    def zero_rate(self, day: dt.date) -> float:
        return self.curve.value(day)


def _ordered(instruments: Iterable[Instrument], settings: CurveSettings) -> list[tuple[dt.date, Instrument]]:
    dated = sorted(((instrument.end_date(settings.spot), instrument) for instrument in instruments),
                   key=lambda pair: pair[0])
    if not dated:
        raise CurveBuildError("no instruments to build a curve from")
    for (end, instrument), (next_end, next_instrument) in zip(dated, dated[1:]):
        if end == next_end:
            raise CurveBuildError(f"{instrument} and {next_instrument} both end on {end}: one pillar each")
    for end, instrument in dated:
        if end <= settings.spot:
            raise CurveBuildError(f"{instrument} ends on {end}, not after the spot date {settings.spot}")
    return dated


class _Bootstrap:
    """The state of one build: the curve so far, its last pillar and the conventions."""

    def __init__(self, settings: CurveSettings):
        self.settings = settings
        self.today = settings.today
        self.bot = settings.today.toordinal()
        self.spot = settings.spot
        self.curve = ostrel_core.BDateCurve(beginning_of_time=settings.today)
        self.view = RateCurveView(self.curve, settings.time_basis, settings.compounding)
        conventions = ostrel.BDayCountConvention
        self.time = getattr(conventions, settings.time_basis)
        self.deposit_fraction = getattr(conventions, settings.deposit_day_count)
        self.fixed_fraction = getattr(conventions, settings.fixed_day_count)
        self.last_key: Optional[int] = None  # no pillar yet
        self.last_rate = 0.0
        # Fixed-leg terms of payments on the curve: later pillars do not move them.
        self.fixed_terms: dict[tuple[dt.date, dt.date], float] = {}

    def weight(self, day: dt.date, end: dt.date) -> float:
        """The curve's linear interpolation weight of the new pillar at `day`,
        beyond the last pillar; an empty curve is flat at the new rate."""
        if self.last_key is None:
            return 1.0
        return (day.toordinal() - self.last_key) / (end.toordinal() - self.last_key)

    def on_curve(self, day: dt.date) -> bool:
        return day == self.today or (self.last_key is not None and day.toordinal() <= self.last_key)

    def fixed_term(self, start: dt.date, pay: dt.date) -> float:
        term = self.fixed_terms.get((start, pay))
        if term is None:
            term = self.fixed_fraction(start, pay) * ostrel.BRateCurve.discount_factor(self.view, pay)
            self.fixed_terms[(start, pay)] = term
        return term

    def solve(self, routine: Callable[..., None], instrument: Instrument, end: dt.date, t_max: float,
              terms: tuple[Any, ...], optional_terms: tuple[Any, ...]) -> None:
        """Calls a bootstrap routine with its arguments after the curve and ordinals,
        `terms` before the search bracket and `optional_terms` after it
        (positional: keyword matching costs more than the solving). The bracket
        follows from `t_max`, the objective's longest time."""
        s = self.settings
        end_ord = end.toordinal()
        lo = search_floor(s.compounding, t_max, s.lo)
        try:
            if not lo < s.hi:
                raise RuntimeError(f"the compounding leaves no rate below {s.hi} with a positive accrual")
            routine(self.curve, self.bot, end_ord, *terms, lo, s.hi, s.xtol, *optional_terms)
        except RuntimeError as error:
            raise CurveBuildError(
                f"curve of {s.today}: {instrument} ending {end}, quote {instrument.rate}: "
                f"no zero rate in [{lo}, {s.hi}] reproduces the quote"
            ) from error
        self.last_key, self.last_rate = end_ord, self.curve.value(end_ord)

    def deposit(self, instrument: Instrument, end: dt.date) -> None:
        s = self.settings
        start = self.spot
        if self.on_curve(start):
            acc_start, t_today_start, gap_frac = ostrel.BRateCurve.accrual(self.view, start), 0.0, -1.0
        else:
            acc_start, t_today_start, gap_frac = 1.0, self.time(self.today, start), self.weight(start, end)
        t_today_end = self.time(self.today, end)
        self.solve(
            ostrel.bootstrap_cash_deposit, instrument, end, t_today_end,
            (acc_start, t_today_end, self.deposit_fraction(start, end), s.compounding, Compounding.SIMPLE,
             instrument.rate),
            (t_today_start, gap_frac, self.last_rate),
        )

    def swap(self, instrument: Instrument, end: dt.date) -> None:
        s = self.settings
        spot = self.spot
        if not self.on_curve(spot):
            raise CurveBuildError(
                f"{instrument}: its spot date {spot} lies beyond the curve built so far; "
                "quote a deposit that ends on or after the spot date"
            )
        pays = payment_dates(spot, end, s.fixed_frequency)
        starts = [spot, *pays[:-1]]
        annuity_const = 0.0
        gap_dc_fracs, gap_t_todays, gap_fracs = [], [], []
        last_key = self.last_key if self.last_key is not None else self.bot
        for start, pay in zip(starts[:-1], pays[:-1]):
            if pay.toordinal() <= last_key:
                annuity_const += self.fixed_term(start, pay)
            else:
                gap_dc_fracs.append(self.fixed_fraction(start, pay))
                gap_t_todays.append(self.time(self.today, pay))
                gap_fracs.append(self.weight(pay, end))
        t_today_last = self.time(self.today, end)
        self.solve(
            ostrel.bootstrap_swap, instrument, end, t_today_last,
            (t_today_last, annuity_const, self.fixed_fraction(starts[-1], end),
             ostrel.BRateCurve.discount_factor(self.view, spot), s.compounding, instrument.rate),
            (gap_dc_fracs, gap_t_todays, gap_fracs, self.last_rate),
        )


def build_curve(instruments: Iterable[Instrument], settings: CurveSettings) -> BuiltCurve:
    """Bootstraps the instruments in pillar order into a new curve. Raises
    CurveBuildError naming the instrument when one has no solution."""
    ordered = _ordered(instruments, settings)
    state = _Bootstrap(settings)
    for end, instrument in ordered:
        solve = state.deposit if instrument.kind == "deposit" else state.swap
        solve(instrument, end)
    built = BuiltCurve(state.curve, settings, [i for _, i in ordered], [e for e, _ in ordered])
    for pillar in built.pillars:
        if not (math.isfinite(pillar.discount_factor) and pillar.discount_factor > 0):
            raise CurveBuildError(
                f"curve of {settings.today}: {pillar.instrument} ending {pillar.date}, quote {pillar.instrument.rate}: "
                f"its discount factor {pillar.discount_factor} is not a finite positive number"
            )
    return built
