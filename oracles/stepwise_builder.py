"""The test oracle of the curve engine: a curve built one instrument at a time
by driving ostrel's bootstrap routines from Python, with schedules, year
fractions, interpolation weights and discount factors worked out here. The
engine's pillars must equal this builder's to the last bit, and its failures
must read the same."""
import calendar
import datetime as dt
import math
from dataclasses import dataclass
from typing import Any, Callable, Iterable, Optional

import ostrel_core

import ostrel
from ostrel_curves import CurveBuildError, CurveSettings, Instrument
from ostrel_curves._engine import blended_floor, search_ceiling, search_floor
from ostrel_curves.model.settings import fixed_leg_months
from ostrel_curves.model.compounding import Compounding
from ostrel_curves.view import RateCurveView


@dataclass(frozen=True)
class StepwiseCurve:
    curve: ostrel_core.BDateCurve
    instruments: list[Instrument]  # in pillar order
    dates: list[dt.date]
    zero_rates: list[float]
    discount_factors: list[float]


def _end_date(instrument: Instrument, settings: CurveSettings) -> dt.date:
    try:
        return instrument.end_date(settings.spot)
    except (OverflowError, ValueError) as error:
        raise CurveBuildError(
            f"curve of {settings.today}: {instrument}: its end date, {instrument.maturity} after the spot date "
            f"{settings.spot}, is past the last date {dt.date.max}"
        ) from error


def _ordered(instruments: Iterable[Instrument], settings: CurveSettings) -> list[tuple[dt.date, Instrument]]:
    dated = sorted(((_end_date(instrument, settings), instrument) for instrument in instruments),
                   key=lambda pair: pair[0])
    if not dated:
        raise CurveBuildError(f"curve of {settings.today}: no instruments to build a curve from")
    for (end, instrument), (next_end, next_instrument) in zip(dated, dated[1:]):
        if end == next_end:
            raise CurveBuildError(
                f"curve of {settings.today}: {instrument} and {next_instrument} both end on {end}: one pillar each")
    for end, instrument in dated:
        if end <= settings.spot:
            raise CurveBuildError(
                f"curve of {settings.today}: {instrument} ends on {end}, not after the spot date {settings.spot}")
    return dated


_MONTH_LENGTHS = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)


def add_months(day: dt.date, months: int) -> dt.date:
    """The same day `months` later (or earlier), clipped to the end of a shorter month."""
    year, month = divmod(day.year * 12 + day.month - 1 + months, 12)
    last = 29 if month == 1 and calendar.isleap(year) else _MONTH_LENGTHS[month]
    return dt.date(year, month + 1, day.day if day.day <= last else last)


def payment_dates(start: dt.date, end: dt.date, months: int) -> list[dt.date]:
    """Period end dates of a leg from `start` to `end`, generated backward from
    `end` every `months` months; an irregular period, if any, comes first."""
    dates = [end]
    step = 1
    while True:
        try:
            earlier = add_months(end, -months * step)
        except ValueError:  # before the first date of the calendar, so before start
            break
        if earlier <= start:
            break
        dates.append(earlier)
        step += 1
    return dates[::-1]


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
        self.fixed_terms: dict[tuple[dt.date, dt.date], float] = {}

    def weight(self, day: dt.date, end: dt.date) -> float:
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
              terms: tuple[Any, ...], optional_terms: tuple[Any, ...],
              blended: Iterable[tuple[float, float]] = ()) -> None:
        """`blended`: the (time, weight) of each rate the objective blends with the last pillar's."""
        s = self.settings
        end_ord = end.toordinal()
        code = s.compounding.value
        lo = search_floor(code, t_max, s.lo)
        for t, weight in blended:
            lo = max(lo, blended_floor(code, t, weight, self.last_rate))
        hi = search_ceiling(code, t_max, s.hi)
        try:
            if not lo < hi:
                raise RuntimeError(f"the compounding leaves no rate below {hi} with a positive accrual")
            routine(self.curve, self.bot, end_ord, *terms, lo, hi, s.xtol, *optional_terms)
        except RuntimeError as error:
            raise CurveBuildError(
                f"curve of {s.today}: {instrument} ending {end}, quote {instrument.rate}: "
                f"no zero rate in [{lo}, {hi}] reproduces the quote"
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
            [(t_today_start, gap_frac)] if gap_frac >= 0 else [],
        )

    def swap(self, instrument: Instrument, end: dt.date) -> None:
        s = self.settings
        spot = self.spot
        if not self.on_curve(spot):
            raise CurveBuildError(
                f"curve of {s.today}: {instrument}: its spot date {spot} lies beyond the curve built so far; "
                "quote a deposit that ends on or after the spot date"
            )
        pays = payment_dates(spot, end, fixed_leg_months(s.fixed_tenor))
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
            zip(gap_t_todays, gap_fracs),
        )


def build_stepwise(instruments: Iterable[Instrument], settings: CurveSettings) -> StepwiseCurve:
    """Bootstraps the instruments in pillar order; raises CurveBuildError naming
    the instrument that fails, or the first pillar whose discount factor is not
    finite and positive."""
    ordered = _ordered(instruments, settings)
    state = _Bootstrap(settings)
    for end, instrument in ordered:
        solve = state.deposit if instrument.kind == "deposit" else state.swap
        solve(instrument, end)
    dates = [end for end, _ in ordered]
    zero_rates = [state.curve.value(day) for day in dates]
    discount_factors = [ostrel.BRateCurve.discount_factor(state.view, day) for day in dates]
    for (end, instrument), df in zip(ordered, discount_factors):
        if not (math.isfinite(df) and df > 0):
            raise CurveBuildError(
                f"curve of {settings.today}: {instrument} ending {end}, quote {instrument.rate}: "
                f"its discount factor {df} is not a finite positive number"
            )
    return StepwiseCurve(state.curve, [i for _, i in ordered], dates, zero_rates, discount_factors)
