"""Trades priced off built curves: deposits, FRAs, swaps, OIS and futures with
a notional, a fixed rate (a future's price) and a side, their value, par rate,
cash flows and exact quote delta.

A trade reads two curves: it forecasts its floating rates on `curve` and
discounts on ``getattr(curve, "discount_curve", None) or curve``; on a curve
built alone both are that curve. Its dates (schedule, payment dates, a
future's fixing days) come from the curve engine under the trade's settings,
so that a quote priced as a trade is the very instrument the curve solved:
`BuiltCurve.repricing` is each quote's par rate as a trade.

How each kind is valued (receiving the fixed rate K on the notional N; paying
is the negative):

- deposit and FRA: N (K - F) tau, paid at the end, where F is the period's
  forward rate DF(start) / DF(end) - 1 over tau on the deposit day count (a
  deposit's principal flows are the forward rate's: a deposit at its par rate
  is worth nothing);
- swap and OIS: the fixed leg N K tau_i on the fixed leg's schedule against
  the floating leg's compounded overnight amounts N (DF(s_i) / DF(e_i) - 1)
  over the same periods, each paid at its period's end, or the payment lag
  after it, and discounted from there;
- on a forecast curve (one built with a discount curve), a swap's floating
  leg is instead the term index's coupons N (P_f(s_j) / P_f(e_j) - 1) on
  their own schedule of the float tenor, forecast on the curve and discounted
  on its discount curve; an OIS reads the discount curve alone; a basis swap
  receives this index plus the spread K (on this index's schedule and day
  count) against the basis curve's index;
- future: N tau (K - R), undiscounted (it is margined daily), where K is the
  trade price's rate (100 - price) / 100, R the curve's futures rate (the
  contract's forward rate plus the convexity adjustment) and tau the
  contract's length in years (0.25 or 1/12).

Cash flows paid today or before are gone. A trade whose floating period
started before today (seasoned) needs the rate fixed since: `fixing`, the
period's overnight rate compounded from its start to today as a simple rate
on the deposit day count (a deposit's or FRA's: its period's rate, fixed at
its start). Without it, such a trade is refused, naming the period; so is a
future whose reference period has begun.
"""
import dataclasses
import datetime as dt
import math
import numbers
from dataclasses import dataclass, field
from typing import Any, Optional, Union

import numpy as np
import numpy.typing as npt

from ostrel_curves.curve import BuiltCurve
from ostrel_curves.engine import (SPOT_START, last_year, maturity_code, side_code, start_days, trade_dates,
                                  year_fractions)
from ostrel_curves.model import calendars, markets
from ostrel_curves.model.dates import (ContractMonth, Dated, ForwardMonths, Overnight, Tenor, as_date,
                                       parse_date_or_tenor)
from ostrel_curves.model.frames import data_frame
from ostrel_curves.model.kinds import KIND_TABLE, KINDS, SPREAD_KINDS, kinds_with
from ostrel_curves.model.names import DAY_COUNTS, check_choice
from ostrel_curves.model.quotes import PRICE_BOUNDS, Instrument, parse_maturity
from ostrel_curves.model.settings import (CurveSettings, check_payment_lag, date_reach, fixed_leg_months,
                                          float_leg_months, holiday_years)
from ostrel_curves.pricing.delta import quote_delta, summed_by_day
from ostrel_curves.pricing.flows import (FIXED, FLOATING, FLOWS, FLOWS_KEPT, LEGS, Curves, FlowRows, Flows, Schedule,
                                         Valued, as_dates, discounting_curve, forecasting_curve, trade_conventions,
                                         unpaid)

SIDES = ("receive", "pay")
# The kinds whose quote is a spread over another index's rate, not a rate
# (SPREAD_KINDS): DV01 holds them. A future's quote is a price, but its delta
# is already per unit of its forward rate (a price 0.01 lower, its convexity
# held): an outright rate quote.
BASIS_POINT = 1e-4
CASHFLOW_COLUMNS = ("leg", "start", "end", "payment_date", "accrual", "rate", "amount", "discount_factor",
                    "present_value")
CASHFLOW_DATE_COLUMNS = ("start", "end", "payment_date")
DELTA_COLUMNS = ("quote", "sensitivity", "unit")
End = Union[Tenor, dt.date, Overnight, ForwardMonths, ContractMonth]
Start = Union[Tenor, dt.date, None]


def year_fraction(day_count: str, start: dt.date, end: dt.date) -> float:
    """The engine's year fraction from start to end under the day count (ACT360...)."""
    return float(year_fractions(day_count, [start], [end])[0])


class TradeError(ValueError):
    """A trade that cannot be priced on the curves given; the message names the
    trade, and `field` the argument (a trade file's column) at fault, where
    one is: a notional whose value overflows a float names ``notional``.

    Args:
        message: What cannot be priced, naming the trade.
        field: The argument (a trade file's column) at fault; None when no one field is.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, Tenor, Trade
        >>> from ostrel_curves import build_curve, sample_quotes
        >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
        >>> Trade("deposit", Tenor(3, "M"), 0.05).par_price(built)
        Traceback (most recent call last):
        ...
        ostrel_curves.pricing.trades.TradeError: receive deposit 3M at 0.05: only a future has a price
    """

    def __init__(self, message: str, field: Optional[str] = None) -> None:
        super().__init__(message)
        self.field = field


def _from_spot(side: object) -> str:
    """A start or end as a trade's label gives it: a tenor counts from spot."""
    return f"{side} after spot" if isinstance(side, Tenor) else str(side)


# The settings a trade may give of its own, each with the parser of its trade file column.
def _parse_day_count(text: str) -> str:
    check_choice(text, DAY_COUNTS)
    return text


def _parse_payment_lag(text: str) -> int:
    lag = int(text) if text.strip().isdigit() else text
    check_payment_lag(lag)
    assert isinstance(lag, int)
    return lag


def _parse_calendar(text: str) -> str:
    calendars.check_calendar_name(text)
    return text


def _checked(check: Any) -> Any:
    def parse(text: str) -> str:
        check(text)
        return text
    return parse


TRADE_CONVENTIONS = {"calendar": _parse_calendar, "fixed_tenor": _checked(fixed_leg_months),
                     "fixed_day_count": _parse_day_count, "float_tenor": _checked(float_leg_months),
                     "float_day_count": _parse_day_count, "deposit_day_count": _parse_day_count,
                     "payment_lag": _parse_payment_lag}


def parse_start(text: str) -> Union[Tenor, dt.date]:
    """A trade's start as a trade file writes it: an ISO date or a tenor from spot."""
    return parse_date_or_tenor(text)


def parse_end(text: str) -> End:
    """A trade's end as a trade file writes it: any maturity but a start and end (the start has its column)."""
    end = parse_maturity(text)
    if isinstance(end, Dated):
        raise ValueError(f"{text!r}: an end is one tenor or date, the start in its own column")
    return end


@dataclass(frozen=True)
class Trade:
    """A trade: `kind` as in quote files; `end` a tenor from its start (spot
    when `start` is None), a date, or a quote's own maturity (ON, TN, a FRA's
    AxB from spot, a future's contract); `start` a tenor from spot or a date;
    `rate` the fixed rate as a decimal, or a future's price; `side` receive or
    pay the fixed rate (receiving it is a long future). `settings` gives the
    conventions: a market's name, CurveSettings of the curve's today, or None
    for the settings of the curve that forecasts it (an OIS: that discounts
    it). `start` and `end` may be given as a trade file writes them (text:
    ``"2Y"``, ``"2030-01-04"``, ``"3x6"``), a date as dates.as_date takes one
    (a datetime or pandas Timestamp for its date, a numpy datetime64). `fixing` is the floating rate fixed since a period that began before
    today (see the module). A quote's START/END counts its end from spot:
    `end_from_spot`.

    Units: `notional` and every value are in the notional's currency; rates are
    decimals, a future's price as quoted.

    Args:
        kind: The trade's kind, as in quote files, such as ``swap`` or ``future``.
        end: Its end: a :class:`Tenor` from its start (spot when `start` is None), a date, or a quote's own
            maturity (``ON``, ``TN``, a FRA's ``AxB``, a future's :class:`ContractMonth`).
        rate: The fixed rate as a decimal (0.04 for 4%); a future's price.
        notional: The notional, in its currency; amounts, values and deltas are in that currency.
        side: ``receive`` or ``pay`` the fixed rate (receiving is a long future).
        start: A forward start: a :class:`Tenor` from spot or a date; None to start at spot.
        settings: The conventions: a market's name, CurveSettings of the curve's today, or None for the settings
            of the curve that forecasts it.
        fixing: The floating rate fixed for a period that began before today, a decimal; None when there is
            none.
        convexity: A future's convexity adjustment, a decimal rate; 0 for every other kind.
        end_from_spot: Whether a tenor `end` counts from spot rather than from `start` (a quote's START/END).
        conventions: Settings fields, as (name, value) pairs, that differ from `settings`' (a trade file's
            convention columns).

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, Tenor, Trade
        >>> from ostrel_curves import build_curve, sample_quotes
        >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
        >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
        >>> round(trade.npv(built), 2)
        4858.41
    """

    kind: str
    end: End
    rate: float
    notional: float = 1.0
    side: str = "receive"
    start: Start = None
    settings: Union[str, CurveSettings, None] = None
    fixing: Optional[float] = None
    convexity: float = 0.0
    end_from_spot: bool = field(default=False, repr=False)
    # Settings fields (TRADE_CONVENTIONS) that differ from `settings`', as
    # (name, value) pairs: a trade file's convention columns.
    conventions: tuple[tuple[str, Any], ...] = ()

    def __post_init__(self) -> None:
        kind = self.kind.lower() if isinstance(self.kind, str) else self.kind
        check_choice(kind, KINDS, "kind")
        object.__setattr__(self, "kind", kind)
        check_choice(self.side, SIDES, "side")
        for name in ("rate", "notional", "convexity") + (("fixing",) if self.fixing is not None else ()):
            value = getattr(self, name)
            if isinstance(value, bool) or not isinstance(value, numbers.Real) or not math.isfinite(value):
                raise ValueError(f"{name} must be a finite number, not {value!r}")
            object.__setattr__(self, name, float(value))
        # Text as a trade file's start and end are read; a datetime or datetime64
        # as its date (a datetime would neither compare nor hash as its date).
        for name, parse in (("end", parse_end), ("start", parse_start)):
            value = getattr(self, name)
            if isinstance(value, str):
                try:
                    object.__setattr__(self, name, parse(value))
                except ValueError as error:
                    raise ValueError(f"{name}: {error}") from None
            elif isinstance(value, (dt.date, np.datetime64)):
                object.__setattr__(self, name, as_date(value, name))
        if not isinstance(
                self.end, (Tenor, dt.date, Overnight, ForwardMonths, ContractMonth)):
            raise ValueError(f"end must be a Tenor, a date, Overnight, ForwardMonths or ContractMonth, not {self.end!r}")
        if self.start is not None and not isinstance(self.start, (Tenor, dt.date)):
            raise ValueError(f"start must be a Tenor from spot, a date or None (spot), not {self.start!r}")
        if (self.kind in kinds_with(ContractMonth)) != isinstance(self.end, ContractMonth):
            raise ValueError(f"a future, and only a future, ends as a contract such as 3M:2025-03: not {self}")
        if isinstance(self.end, ForwardMonths) and self.kind not in kinds_with(ForwardMonths):
            raise ValueError(f"only a FRA has a period AxB: not {self}")
        if isinstance(self.end, Overnight) and self.kind not in kinds_with(Overnight):
            raise ValueError(f"only a deposit ends {self.end}: not {self}")
        if self.start is not None and isinstance(self.end, (Overnight, ForwardMonths, ContractMonth)):
            raise ValueError(f"{self} has its own start: give no start")
        if KIND_TABLE[self.kind].by_price and not PRICE_BOUNDS[0] < self.rate < PRICE_BOUNDS[1]:
            raise ValueError(f"a future's rate is its price, between {PRICE_BOUNDS[0]:g} and {PRICE_BOUNDS[1]:g} "
                             f"exclusive (95.265 for 4.735%), not {self.rate!r}")
        if self.convexity and not KIND_TABLE[self.kind].convexity:
            raise ValueError(f"only a future has a convexity adjustment: not {self}")
        if self.fixing is not None and self.kind == "future":
            raise ValueError("a future takes no fixing: one whose reference period has begun is refused")
        if not isinstance(self.settings, (str, CurveSettings, type(None))):
            raise ValueError(f"settings must be a market's name, CurveSettings or None, not {self.settings!r}")
        if isinstance(self.settings, str):
            markets.preset(self.settings)
        conventions = dict(self.conventions)
        for name in conventions:
            check_choice(name, TRADE_CONVENTIONS, "a trade's convention")
        # Checked as settings check them, on any day.
        CurveSettings(dt.date(2000, 1, 1), **conventions)
        object.__setattr__(self, "conventions", tuple(sorted(conventions.items())))

    @classmethod
    def from_quote(cls, quote: Instrument, notional: float = 1.0, side: str = "receive",
                   settings: Union[str, CurveSettings, None] = None) -> "Trade":
        """The trade that the quote prices, at its rate (a future at its price
        and convexity): on the curve built from it, a par trade.

        Args:
            quote: The quote whose trade it is (its kind, maturity and rate).
            notional: The notional, in its currency.
            side: ``receive`` or ``pay`` the fixed rate.
            settings: The conventions, as the class takes them.

        Example:
            >>> from ostrel_curves import Trade, sample_quotes
            >>> str(Trade.from_quote(sample_quotes()[-1]))
            'receive swap 40Y at 0.0362'
        """
        maturity = quote.maturity
        if isinstance(maturity, Dated):
            return cls(quote.kind, maturity.end, quote.rate, notional, side, maturity.start, settings,
                       end_from_spot=True)
        return cls(quote.kind, maturity, quote.rate, notional, side, settings=settings, convexity=quote.convexity)

    def __str__(self) -> str:
        return f"{self.label} at {self.rate:g}"

    @property
    def label(self) -> str:
        """What the trade is, without its rate.

        Its side, kind and dates, with a forward start spelled out, as the
        command's trade table shows it.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import Tenor, Trade
            >>> Trade("swap", Tenor(5, "Y"), 0.04, side="pay", start=Tenor(2, "Y")).label
            'pay swap 5Y starting 2Y after spot'
            >>> Trade("swap", dt.date(2031, 1, 15), 0.04, start=dt.date(2026, 1, 15)).label
            'receive swap from 2026-01-15 to 2031-01-15'
        """
        return f"{self.side} {self.kind} {self._dates_label()}"

    def _dates_label(self) -> str:
        if self.start is None:
            return str(self.end)
        start = _from_spot(self.start)
        if isinstance(self.end, Tenor) and not self.end_from_spot:
            return f"{self.end} starting {start}"
        # An end date, or a quote's START/END whose end counts from spot too.
        return f"from {start} to {_from_spot(self.end)}"

    @property
    def sign(self) -> float:
        """+1.0 for receiving the fixed rate (or a long future), -1.0 for paying it.

        A plain number that the fixed leg's amounts are multiplied by.

        Example:
            >>> from ostrel_curves import Tenor, Trade
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> trade.sign
            -1.0
        """
        return 1.0 if self.side == "receive" else -1.0

    # -- what the trade reads -------------------------------------------------------------------------

    def resolved_settings(self, curves: Curves) -> CurveSettings:
        """The conventions the trade is priced under (see the class).

        Args:
            curves: The curve the trade is priced on (a BuiltCurve whose today is the valuation date); a
                forecast curve brings its discount and basis curves with it.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> trade.resolved_settings(built) == built.settings
            True
        """
        base = (discounting_curve(curves) if self.kind == "ois" else forecasting_curve(curves)).settings
        if self.settings is None:
            settings = base
        elif isinstance(self.settings, str):
            settings = CurveSettings(today=base.today, market=self.settings)
        elif self.settings.today != base.today:
            raise TradeError(f"{self}: its settings are of {self.settings.today}, the curve of {base.today}")
        else:
            settings = self.settings
        return dataclasses.replace(settings, **dict(self.conventions)) if self.conventions else settings

    def schedule(self, curves: Curves, settings: Optional[CurveSettings] = None) -> "Schedule":
        """The trade's dates under its settings (or `settings`), from the curve engine.

        Args:
            curves: The curve the trade is priced on (a BuiltCurve whose today is the valuation date); a
                forecast curve brings its discount and basis curves with it.
            settings: Settings to generate the dates under instead of the trade's own; None for its own.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> trade.schedule(built).payments[-1]
            datetime.date(2029, 1, 4)
        """
        settings = settings or self.resolved_settings(curves)
        today = settings.today
        unit, count = (side_code(self.end) if isinstance(self.end, (Tenor, dt.date))
                       else maturity_code(self.end))
        start_unit, start_count = side_code(self.start) if self.start is not None else SPOT_START
        first_year = min(today.year, self.start.year if isinstance(self.start, dt.date) else today.year,
                         self.end.year if isinstance(self.end, dt.date) else today.year)
        reach = date_reach(settings)
        if not self.end_from_spot and self.start is not None and isinstance(self.end, Tenor):
            # A tenor counted from a start after spot ends that start's days further.
            reach += start_days(today.toordinal(), start_unit, start_count)
        reached = last_year(today.toordinal(), [unit, start_unit], [count, start_count], reach)
        first_year, final_year = holiday_years(settings, first_year, reached)
        conventions = trade_conventions(settings, first_year, final_year, curves)
        try:
            spot, start, end, periods, payments, fixings, counted = trade_dates(
                today.toordinal(), "swap" if self.kind == "basis" else self.kind, unit, count, start_unit, start_count,
                not self.end_from_spot, conventions)
        except ValueError as error:
            known = (f", the last year whose holidays the calendar {settings.calendar!r} knows"
                     if final_year < reached and "outside the holiday years" in str(error) else "")
            raise TradeError(f"{self}: {error}{known}") from None
        return Schedule(settings, dt.date.fromordinal(spot), dt.date.fromordinal(start), dt.date.fromordinal(end),
                        as_dates(periods), as_dates(payments), as_dates(fixings), tuple(counted.tolist()))

    def _index_legs(self, curves: Curves, settings: CurveSettings) -> list[tuple[str, "Schedule", str, float]]:
        """A term index's floating legs: (leg, its schedule, its day count, its
        multiple of the notional paid) for a swap on a forecast curve, the
        index paid; for a basis swap, this index received (with the spread,
        the fixed leg) and the basis curve's paid."""
        def leg(tenor: str, day_count: str) -> Schedule:
            return self.schedule(curves, dataclasses.replace(settings, fixed_tenor=tenor, fixed_day_count=day_count))

        own = ("floating", leg(settings.float_tenor, settings.float_day_count), settings.float_day_count)
        if self.kind == "swap":
            return [(*own, -1.0)]
        other = self._basis_curve(curves).settings
        return [(*own, 1.0), ("basis", leg(other.float_tenor, other.float_day_count), other.float_day_count, -1.0)]

    def _basis_curve(self, curves: Curves) -> BuiltCurve:
        basis: Optional[BuiltCurve] = getattr(curves, "basis_curve", None)
        if basis is None:
            raise TradeError(f"{self}: a basis swap is priced on a forecast curve built with a basis curve")
        return basis

    def _forecasting(self, curves: Curves) -> dict[str, BuiltCurve]:
        """The curve that forecasts each floating leg: a basis swap's other leg on the basis curve."""
        legs = {"floating": forecasting_curve(curves, self.kind)}
        if self.kind == "basis":
            legs["basis"] = self._basis_curve(curves)
        return legs

    def _on_term_index(self, curves: Curves) -> bool:
        """A swap on a forecast curve: its floating leg is the term index's
        coupons on their own schedule, rather than compounded overnight
        amounts over the fixed periods."""
        return self.kind == "swap" and getattr(curves, "discount_curve", None) is not None

    def _flows(self, curves: Curves) -> "Flows":
        """The trade's cash flows still to be paid, each with what it reads.
        They depend on the conventions alone, never on rates, so a trade
        priced again under the same settings reuses them, as a desk's swaps
        keep their legs from one curve to the next; a holiday file may change
        between two pricings, so its trades' flows are made afresh."""
        settings = self.resolved_settings(curves)
        basis = self._basis_curve(curves).settings if self.kind == "basis" else None
        key = (self, settings, self._on_term_index(curves),
               None if basis is None else (basis.float_tenor, basis.float_day_count))
        flows = FLOWS.get(key)
        if flows is None:
            flows = self._new_flows(curves, settings)
            if not calendars.names_a_file(settings.calendar):
                if len(FLOWS) >= FLOWS_KEPT:
                    FLOWS.clear()
                FLOWS[key] = flows
        return flows

    def _new_flows(self, curves: Curves, settings: CurveSettings) -> "Flows":
        schedule = self.schedule(curves, settings)
        today = settings.today
        deposit_days = settings.deposit_day_count
        # The notional's mantissa, in [0.5, 1): its power of two is applied to
        # the values (Valued), exactly, so that a par rate never overflows.
        n = math.frexp(self.notional)[0] * self.sign
        flows = FlowRows()
        if self.kind == "future":
            if schedule.fixings[0] < today:
                raise TradeError(f"{self}: its rate needs the overnight rate of {schedule.fixings[0]}, before "
                                 "today: a future whose reference period has begun is not priced")
            contract = self.end
            assert isinstance(contract, ContractMonth)
            tau = contract.months / 12
            strike = (100.0 - self.rate) / 100.0 - self.convexity
            flows.add(FIXED, [schedule.start], [schedule.end], [None], np.array([tau]), n * tau * strike, strike)
            days, following = schedule.fixings[:-1], schedule.fixings[1:]
            accruals = year_fractions(deposit_days, days, following)
            # Each rate counts by the engine's calendar days within the reference period: a one-month
            # contract's business day to the next, clipped to the month; a three-month contract's whole period.
            period_days = (schedule.end - schedule.start).days
            weights = np.array([counted / period_days for counted in schedule.counted])
            flows.add(FLOATING, days, following, [None] * len(days), accruals, -n * tau * weights / accruals)
            return flows.arrays(today, fixed_at_start=False)
        fixed_days = settings.fixed_day_count if self.kind in ("swap", "ois") else deposit_days
        # A term rate is fixed at its period's start for the whole period.
        fixed_at_start = self.kind in ("deposit", "fra")
        legs = [("floating", schedule, deposit_days, -1.0)]
        if self.kind == "basis":
            legs = self._index_legs(curves, settings)
            # The spread is paid on this index's leg, on its day count.
            schedule, fixed_days = legs[0][1], legs[0][2]
            fixed_at_start = True
        elif self._on_term_index(curves):
            legs = self._index_legs(curves, settings)
            fixed_at_start = True
        starts, ends, pays = unpaid(schedule, today)
        accruals = year_fractions(fixed_days, starts, ends)
        flows.add(FIXED, starts, ends, pays, accruals, n * self.rate * accruals, self.rate)
        needs_fixing = []
        for name, periods, day_count, multiple in legs:
            starts, ends, pays = unpaid(periods, today)
            past = np.full(len(starts), np.nan)
            for i, (start, end) in enumerate(zip(starts, ends)):
                if start < today:
                    needs_fixing.append((start, end))
                    if self.fixing is not None:
                        fixed_to = end if fixed_at_start else min(end, today)
                        past[i] = 1.0 + self.fixing * year_fractions(day_count, [start], [fixed_to])[0]
            flows.add(LEGS.index(name), starts, ends, pays, year_fractions(day_count, starts, ends),
                      np.full(len(starts), n * multiple), past=past)
        if needs_fixing and self.fixing is None:
            start, end = needs_fixing[0]
            raise TradeError(f"{self}: its floating period from {start} to {end} began before today {today}: "
                             "give the rate fixed since (fixing)")
        if len(needs_fixing) > 1:
            raise TradeError(f"{self}: {len(needs_fixing)} floating periods began before today and are unpaid; "
                             "one fixing prices one")
        if not flows.count:
            raise TradeError(f"{self}: every cash flow was paid by today {today}")
        return flows.arrays(today, fixed_at_start)

    # -- values ------------------------------------------------------------------------------------------

    def _valued(self, curves: Curves) -> "Valued":
        """The flows valued on the curves, as arrays, with the value's
        derivative in each discount factor it reads."""
        flows = self._flows(curves)
        discount = discounting_curve(curves)
        size = len(flows.leg)
        floating = flows.leg != FIXED
        fresh = floating & np.isnan(flows.past)
        # A seasoned overnight period still growing to its end reads that end alone.
        running = floating & ~fresh & (flows.end > flows.today) & (not flows.fixed_at_start)
        start_df, end_df = np.ones(size), np.ones(size)
        for name, curve in self._forecasting(curves).items():
            on_leg = flows.leg == LEGS.index(name)
            start_df[on_leg & fresh] = curve.engine_curve.discount_factors(flows.start[on_leg & fresh])
            ends = on_leg & (fresh | running)
            end_df[ends] = curve.engine_curve.discount_factors(flows.end[ends])
        discounted = flows.pay > 0
        discount_factor = np.ones(size)
        discount_factor[discounted] = discount.engine_curve.discount_factors(flows.pay[discounted])
        with np.errstate(invalid="ignore"):
            ratio = np.where(fresh, start_df / end_df, np.where(running, flows.past / end_df, flows.past))
        ratio[~floating] = 1.0
        amount = np.where(floating, flows.amount * (ratio - 1.0), flows.amount)
        rate = np.where(floating, (ratio - 1.0) / flows.accrual, flows.rate)
        at_start = np.where(fresh, flows.amount / end_df * discount_factor, 0.0)
        at_end = np.where(fresh | running, -flows.amount * ratio / end_df * discount_factor, 0.0)
        return Valued(flows, rate, amount, discount_factor, amount * discount_factor, fresh, fresh | running,
                       at_start, at_end, math.frexp(self.notional)[1])

    def _overflow(self, what: str, valued: Optional["Valued"] = None, unit: float = math.nan) -> TradeError:
        """TradeError: `what` overflows a float. It is the notional times `unit`
        per unit of notional (inf: it overflows per unit too; NaN: unknown),
        and names the larger of the two as the argument at fault: the
        notional, or the one that makes the value per unit of notional large
        (_unit_field)."""
        per_unit = unit / abs(math.frexp(self.notional)[0]) if self.notional else math.inf
        if valued is None or math.isnan(per_unit) or per_unit <= abs(self.notional):
            return TradeError(f"{self}: notional {self.notional:g} is too large: {what} overflows a float"
                              + (f" ({per_unit:.3g} per unit of notional)" if math.isfinite(per_unit) else ""),
                              "notional")
        field = self._unit_field(valued)
        on = (f" ({per_unit:.3g} per unit of notional, on a notional of {self.notional:g})"
              if math.isfinite(per_unit) else " even on one unit of notional")
        return TradeError(f"{self}: {field} {getattr(self, field):g} is too large: {what} overflows a float{on}", field)

    def _unit_field(self, valued: "Valued") -> str:
        """The argument that makes a value per unit of notional large: a
        fixing, when the floating leg is the larger (the curves' own rates
        are bounded), else the fixed leg's rate (a future's convexity, its
        price being bounded)."""
        fixed = valued.flows.leg == FIXED
        with np.errstate(invalid="ignore"):
            legs = [float(np.nan_to_num(np.abs(valued.present_value[leg]), nan=math.inf).max(initial=0.0))
                    for leg in (fixed, ~fixed)]
        if self.fixing is not None and legs[1] > legs[0]:
            return "fixing"
        return "convexity" if KIND_TABLE[self.kind].convexity else "rate"

    def _sum(self, values: npt.NDArray[np.float64], valued: "Valued", what: str) -> float:
        """The exact sum of values per unit of notional (the notional's mantissa)."""
        try:
            total = math.fsum(values.tolist())
        except (OverflowError, ValueError):  # past the largest float, or inf - inf
            total = math.inf
        if not math.isfinite(total):
            raise self._overflow(what, valued, math.inf)
        return total

    def _in_notional(self, values: npt.NDArray[np.float64], valued: "Valued", what: str) -> npt.NDArray[np.float64]:
        """Values per unit of notional (its mantissa) at the notional, exactly;
        TradeError names the argument at fault when they overflow."""
        if not np.isfinite(values).all():
            raise self._overflow(what, valued, math.inf)
        with np.errstate(over="ignore"):
            scaled = np.ldexp(values, valued.exponent)
        if not np.isfinite(scaled).all():
            raise self._overflow(what, valued, float(np.abs(values).max()))
        return np.asarray(scaled, dtype=np.float64)

    def _value(self, valued: "Valued") -> float:
        unit = self._sum(valued.present_value, valued, "its value")
        try:
            return math.ldexp(unit, valued.exponent)
        except OverflowError:
            raise self._overflow("its value", valued, abs(unit)) from None

    def npv(self, curves: Curves) -> float:
        """The trade's value today, in units of its notional's currency.

        Args:
            curves: The curve the trade is priced on (a BuiltCurve whose today is the valuation date); a
                forecast curve brings its discount and basis curves with it.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> round(trade.npv(built), 2)
            4858.41
        """
        return self._value(self._valued(curves))

    def par_rate(self, curves: Curves) -> float:
        """The fixed rate at which the trade is worth nothing; a future's: the
        curve's futures rate, its forward rate plus the convexity adjustment
        (par_price gives it as a price).

        The rate is a decimal.

        Args:
            curves: The curve the trade is priced on (a BuiltCurve whose today is the valuation date); a
                forecast curve brings its discount and basis curves with it.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> round(trade.par_rate(built), 6)
            0.0411
        """
        valued = self._valued(curves)
        fixed = valued.flows.leg == FIXED
        # Per unit of notional (its mantissa), so that no notional overflows it.
        floating = self._sum(valued.present_value[~fixed], valued, "its floating leg's value")
        annuity = math.fsum((math.frexp(self.notional)[0] * self.sign * valued.flows.accrual[fixed]
                             * valued.discount_factor[fixed]).tolist())
        return -floating / annuity + self.convexity

    def par_price(self, curves: Curves) -> float:
        """A future's par rate as a price: 100 (1 - rate).

        Args:
            curves: The curve the trade is priced on (a BuiltCurve whose today is the valuation date); a
                forecast curve brings its discount and basis curves with it.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import ContractMonth, CurveSettings, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> round(Trade("future", ContractMonth(3, 2024, 6), 95.0).par_price(built), 4)
            95.2242
        """
        if not KIND_TABLE[self.kind].by_price:
            raise TradeError(f"{self}: only a future has a price")
        return 100.0 * (1.0 - self.par_rate(curves))

    def cashflows(self, curves: Curves) -> Any:
        """The cash flows still to be paid, one per period and leg: a DataFrame
        when pandas is present, else records (CASHFLOW_COLUMNS).

        Amounts and present values are in the notional's currency, rates
        decimals, accruals year fractions.

        Args:
            curves: The curve the trade is priced on (a BuiltCurve whose today is the valuation date); a
                forecast curve brings its discount and basis curves with it.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> trade.cashflows(built).shape
            (10, 9)
        """
        rows = self.cashflow_records(curves)
        try:
            return data_frame(rows, CASHFLOW_COLUMNS, CASHFLOW_DATE_COLUMNS)
        except ImportError:
            return rows

    def cashflow_records(self, curves: Curves) -> list[dict[str, Any]]:
        """The cash flows still to be paid as records, one per period and leg (the
        columns of CASHFLOW_COLUMNS): amounts and present values in the notional's
        currency, rates decimals, accruals year fractions.

        Args:
            curves: The curve the trade is priced on (a BuiltCurve whose today is the valuation date); a
                forecast curve brings its discount and basis curves with it.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> flows = trade.cashflow_records(built)
            >>> flows[0]["leg"], flows[0]["payment_date"]
            ('fixed', datetime.date(2025, 1, 4))
        """
        valued = self._valued(curves)
        flows = valued.flows
        amounts = self._in_notional(valued.amount, valued, "a cash flow")
        present_values = self._in_notional(valued.present_value, valued, "a cash flow's present value")
        return [{"leg": LEGS[leg], "start": dt.date.fromordinal(start), "end": dt.date.fromordinal(end),
                 "payment_date": dt.date.fromordinal(pay) if pay else None, "accrual": accrual, "rate": rate,
                 "amount": amount, "discount_factor": df, "present_value": pv}
                for leg, start, end, pay, accrual, rate, amount, df, pv in zip(
                    flows.leg.tolist(), flows.start.tolist(), flows.end.tolist(), flows.pay.tolist(),
                    flows.accrual.tolist(), valued.rate.tolist(), amounts.tolist(),
                    valued.discount_factor.tolist(), present_values.tolist())]

    # -- risk -----------------------------------------------------------------------------------------

    def discount_factor_reads(self, curves: Curves) -> tuple[float, dict[int, list[tuple[npt.NDArray[np.int64], npt.NDArray[np.float64]]]]]:
        """The value, and dV/dDF at each day (ordinals, not summed by day) the
        trade reads, per curve: {id(curve): [(days, derivatives), ...]}; what
        a book's delta adds up over its trades (portfolio_value_and_delta).

        Units: the value in the notional's currency; derivatives in currency
        per unit of discount factor.

        Args:
            curves: The curve the trade is priced on (a BuiltCurve whose today is the valuation date); a
                forecast curve brings its discount and basis curves with it.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> value, reads = trade.discount_factor_reads(built)
            >>> value == trade.npv(built), list(reads) == [id(built)]
            (True, True)
        """
        valued = self._valued(curves)
        flows = valued.flows
        value = self._value(valued)
        what = "its value's derivative in a discount factor"
        at_start, at_end, amount = (self._in_notional(derivatives, valued, what)
                                    for derivatives in (valued.at_start, valued.at_end, valued.amount))
        discount = discounting_curve(curves)
        reads: dict[int, list[tuple[npt.NDArray[np.int64], npt.NDArray[np.float64]]]] = {id(discount): []}
        for name, curve in self._forecasting(curves).items():
            on_leg = flows.leg == LEGS.index(name)
            reads.setdefault(id(curve), []).extend([
                (flows.start[on_leg & valued.reads_start], at_start[on_leg & valued.reads_start]),
                (flows.end[on_leg & valued.reads_end], at_end[on_leg & valued.reads_end])])
        discounted = flows.pay > 0
        reads[id(discount)].append((flows.pay[discounted], amount[discounted]))
        return value, reads

    def value_sensitivities(self, curves: Curves) -> dict[int, tuple[tuple[dt.date, ...], npt.NDArray[np.float64]]]:
        """dV/dDF at each date the trade reads, per curve: {id(curve): (dates,
        derivatives)} for the forecasting and the discounting curve (one entry
        when they are one curve).

        Units: currency per unit of discount factor.

        Args:
            curves: The curve the trade is priced on (a BuiltCurve whose today is the valuation date); a
                forecast curve brings its discount and basis curves with it.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> [len(dates) for dates, _ in trade.value_sensitivities(built).values()]
            [6]
        """
        summed = summed_by_day(self.discount_factor_reads(curves)[1])
        if not all(np.isfinite(derivatives).all() for _, derivatives in summed.values()):
            raise self._overflow("its value's derivative in a discount factor")
        return {key: (as_dates(days), derivatives) for key, (days, derivatives) in summed.items()}

    def delta(self, curves: Curves) -> "TradeDelta":
        """The value's change per +1bp of each quote behind the curves, exactly:
        dV/dDF at every date the trade reads times each curve's quote risk of
        its discount factors there (the chain rule). DV01 is their sum over
        the outright rate quotes, basis spreads held (TradeDelta.dv01).

        Units: currency per +1bp of a quote.

        Args:
            curves: The curve the trade is priced on (a BuiltCurve whose today is the valuation date); a
                forecast curve brings its discount and basis curves with it.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> delta = trade.delta(built)
            >>> len(delta.sensitivities), round(delta.dv01, 2)
            (30, 440.31)
        """
        quotes, sensitivities = quote_delta(self.value_sensitivities(curves), curves)
        if not np.isfinite(sensitivities).all():
            raise self._overflow("its delta")
        return TradeDelta(self, quotes, sensitivities)

    def dv01(self, curves: Curves) -> float:
        """The value's change when every outright rate quote behind the
        curves moves up 1bp at once, basis spreads and futures' convexity held
        (TradeDelta.dv01: the delta's sum over all but the basis quotes).

        Units: currency per +1bp.

        Args:
            curves: The curve the trade is priced on (a BuiltCurve whose today is the valuation date); a
                forecast curve brings its discount and basis curves with it.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> round(trade.dv01(built), 2)
            440.31
        """
        return self.delta(curves).dv01


@dataclass(frozen=True, eq=False)
class TradeDelta:
    """A trade's value change per +1bp of each quote (`quotes`, the curves'
    quotes in their risk tables' order): `sensitivities[j]`; `dv01` their sum
    over the outright rate quotes, basis spreads held.

    Units: currency per +1bp of each quote.

    Args:
        trade: The trade whose delta it is.
        quotes: The quotes behind the curves, in their risk tables' order.
        sensitivities: The value's change per +1bp of each quote, in the notional's currency.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, Tenor, Trade
        >>> from ostrel_curves import build_curve, sample_quotes
        >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
        >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
        >>> delta = trade.delta(built)
        >>> str(delta.quotes[0]), round(float(delta.sensitivities[0]), 6)
        ('deposit 1W', -0.002696)
    """

    trade: Trade
    quotes: tuple[Instrument, ...]
    sensitivities: npt.NDArray[np.float64]

    @property
    def dv01(self) -> float:
        """The value's change, in the notional's currency, for a 1bp rise of every outright rate quote.

        Every curve in the chain moves up 1bp at once, basis spreads (and
        futures' convexity) held: the sum of the sensitivities to every quote but the
        basis swaps' (SPREAD_KINDS), in the notional's currency. A future
        counts as a rate quote: its sensitivity is per +1bp of its forward
        rate, a price 0.01 lower. On a curve without basis quotes it is the
        sum of all the sensitivities.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> round(trade.delta(built).dv01, 2)
            440.31
        """
        try:
            return math.fsum(sensitivity for quote, sensitivity in zip(self.quotes, self.sensitivities.tolist())
                             if quote.kind not in SPREAD_KINDS)
        except OverflowError:
            raise self.trade._overflow("its DV01") from None

    def records(self) -> list[dict[str, Any]]:
        """One record per quote: its text, the value's change per +1bp of it (in the
        notional's currency) and the unit.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> trade.delta(built).records()[0]["unit"]
            'per bp'
        """
        return [{"quote": str(q), "sensitivity": s, "unit": "per bp"}
                for q, s in zip(self.quotes, self.sensitivities.tolist())]

    def to_pandas(self) -> Any:
        """A pandas DataFrame of `records()` (pandas is the optional extra ``ostrel[pandas]``).

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, Tenor, Trade
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
            >>> trade.delta(built).to_pandas().shape
            (30, 3)
        """
        return data_frame(self.records(), DELTA_COLUMNS, ())


