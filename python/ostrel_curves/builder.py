"""Bootstrapping a discount curve from deposits and par swaps, pillar by pillar."""
import datetime as dt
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
    """The state of one build: the curve so far and the conventions."""

    def __init__(self, settings: CurveSettings):
        self.settings = settings
        self.today = settings.today
        self.bot = settings.today.toordinal()
        self.curve = ostrel_core.BDateCurve(beginning_of_time=settings.today)
        self.view = RateCurveView(self.curve, settings.time_basis, settings.compounding)
        conventions = ostrel.BDayCountConvention
        self.time = getattr(conventions, settings.time_basis)
        self.deposit_fraction = getattr(conventions, settings.deposit_day_count)
        self.fixed_fraction = getattr(conventions, settings.fixed_day_count)

    def last_pillar(self) -> Optional[tuple[int, float]]:
        return (self.curve.keys[-1], self.curve.values[-1]) if len(self.curve) else None

    def weight(self, day: dt.date, end: dt.date) -> float:
        """The curve's linear interpolation weight of the new pillar at `day`,
        beyond the last pillar; an empty curve is flat at the new rate."""
        last = self.last_pillar()
        if last is None:
            return 1.0
        return (day.toordinal() - last[0]) / (end.toordinal() - last[0])

    def known_rate(self) -> float:
        """The rate that the new pillar's rate is blended with: the last pillar's."""
        last = self.last_pillar()
        return 0.0 if last is None else last[1]

    def on_curve(self, day: dt.date) -> bool:
        last = self.last_pillar()
        return day == self.today or (last is not None and day.toordinal() <= last[0])

    def solve(self, routine: Callable[..., None], instrument: Instrument, end: dt.date, **arguments: Any) -> None:
        s = self.settings
        try:
            routine(self.curve, self.bot, end.toordinal(), comp=s.compounding, quote=instrument.rate, lo=s.lo,
                    hi=s.hi, xtol=s.xtol, **arguments)
        except RuntimeError as error:
            raise CurveBuildError(
                f"curve of {s.today}: {instrument} ending {end}, quote {instrument.rate}: "
                f"no zero rate in [{s.lo}, {s.hi}] reproduces the quote"
            ) from error

    def deposit(self, instrument: Instrument, end: dt.date) -> None:
        start = self.settings.spot
        if self.on_curve(start):
            start_terms = dict(acc_start=ostrel.BRateCurve.accrual(self.view, start))
        else:
            start_terms = dict(acc_start=1.0, t_today_start=self.time(self.today, start),
                               gap_frac=self.weight(start, end), r_fixed=self.known_rate())
        self.solve(
            ostrel.bootstrap_cash_deposit, instrument, end, t_today_end=self.time(self.today, end),
            t_start_end=self.deposit_fraction(start, end), quot_comp=Compounding.SIMPLE, **start_terms,
        )

    def swap(self, instrument: Instrument, end: dt.date) -> None:
        spot = self.settings.spot
        if not self.on_curve(spot):
            raise CurveBuildError(
                f"{instrument}: its spot date {spot} lies beyond the curve built so far; "
                "quote a deposit that ends on or after the spot date"
            )
        pays = payment_dates(spot, end, self.settings.fixed_frequency)
        starts = [spot, *pays[:-1]]
        last = self.last_pillar()
        annuity_const = 0.0
        gap_dc_fracs, gap_t_todays, gap_fracs = [], [], []
        for start, pay in zip(starts[:-1], pays[:-1]):
            fraction = self.fixed_fraction(start, pay)
            if last is not None and pay.toordinal() <= last[0]:
                annuity_const += fraction * ostrel.BRateCurve.discount_factor(self.view, pay)
            else:
                gap_dc_fracs.append(fraction)
                gap_t_todays.append(self.time(self.today, pay))
                gap_fracs.append(self.weight(pay, end))
        self.solve(
            ostrel.bootstrap_swap, instrument, end, t_today_last=self.time(self.today, end),
            annuity_const=annuity_const, last_dc_frac=self.fixed_fraction(starts[-1], end),
            df_spot=ostrel.BRateCurve.discount_factor(self.view, spot), gap_dc_fracs=gap_dc_fracs,
            gap_t_todays=gap_t_todays, gap_fracs=gap_fracs, r_fixed=self.known_rate(),
        )


def build_curve(instruments: Iterable[Instrument], settings: CurveSettings) -> BuiltCurve:
    """Bootstraps the instruments in pillar order into a new curve. Raises
    CurveBuildError naming the instrument when one has no solution."""
    ordered = _ordered(instruments, settings)
    state = _Bootstrap(settings)
    for end, instrument in ordered:
        solve = state.deposit if instrument.kind == "deposit" else state.swap
        solve(instrument, end)
    return BuiltCurve(state.curve, settings, [i for _, i in ordered], [e for e, _ in ordered])
