"""The same curves built by QuantLib: continuous zero rates on Actual/365
(Fixed), piecewise linear in the zero rate or log-linear in the discount
factor, with our calendar's holidays in a BespokeCalendar (a null calendar for
`none`), deposits (ON and TN too), FRAs, OIS paying the settings' payment lag after
each period's end (their pillar the last payment, QuantLib's last relevant
date), and swaps whose floating leg is forecast on the curve being built. A
swap with a payment lag is QuantLib's lagged OIS of its tenor: our lagged
floating leg compounds over the fixed leg's periods, and QuantLib's swap
helper pays at the periods' ends. A future is QuantLib's SOFR future on the
SIFMA calendar with deposits on Actual/360, else QuantLib's overnight index
future over the same contract dates (those of its SOFR future) on our calendar
and deposit day count: compounded for three months, averaged for one.

Under the end-of-month rule from the start (the presets'), each helper, swap
and schedule is given QuantLib's endOfMonth as whether its start is its
month's last business day (end_of_month): spot for spot-starting helpers, the
FRA's or dated instrument's own start otherwise.

A dated swap or OIS (START/END) is QuantLib's OIS helper on explicit dates,
each side found by QuantLib's calendar: a tenor advanced from QuantLib's spot
(today advanced by the spot lag), a date adjusted. A dated swap pays the
fixed leg's frequency on both legs; on one curve its floating leg is the
compounded overnight leg's DF(start) / DF(end) - 1 per period, as ours.

A forecast curve of a term index is built on QuantLib's discount curve of the
discount quotes, through a relinkable handle: a swap is QuantLib's swap
helper with that discounting curve and an index of the settings' float tenor
and day count, a basis swap its Ibor-Ibor basis helper bootstrapping the base
(this curve's) index against the other index forecast on QuantLib's curve of
the basis quotes; par coupons throughout, QuantLib's default."""
import datetime as dt
import functools
from dataclasses import dataclass
from typing import Optional

import numpy as np
import QuantLib as ql

import ostrel_curves
from ostrel_curves import CurveSettings, Instrument
from ostrel_curves.model.names import END_OF_MONTH_FROM_START
from ostrel_curves.model.settings import fixed_leg_months
from ostrel_curves.model.calendars import holiday_calendar
from ostrel_curves.dates import ContractMonth, Dated, ForwardMonths, Overnight, Tenor

UNITS = {"D": ql.Days, "W": ql.Weeks, "M": ql.Months, "Y": ql.Years}
DAY_COUNTERS = {"ACT360": ql.Actual360(), "ACT365": ql.Actual365Fixed(), "BB30360": ql.Thirty360(ql.Thirty360.BondBasis),
                "EB30360": ql.Thirty360(ql.Thirty360.European)}
CONVENTIONS = {"unadjusted": ql.Unadjusted, "following": ql.Following, "modified-following": ql.ModifiedFollowing,
               "preceding": ql.Preceding, "modified-preceding": ql.ModifiedPreceding}
CURVES = {"linear-zero": ql.PiecewiseLinearZero, "log-linear-discount": ql.PiecewiseLogLinearDiscount,
          "natural-cubic-zero": ql.PiecewiseNaturalCubicZero,
          "natural-log-cubic-discount": ql.PiecewiseNaturalLogCubicDiscount,
          "monotone-convex": ql.PiecewiseConvexMonotoneForward}


SMOOTH_ACCURACY = 1e-14
LOCAL = ("linear-zero", "log-linear-discount")


class QuantLibDidNotSettle(Exception):
    """QuantLib's iterative bootstrap of a smooth curve stopped without
    repricing its quotes (its sweeps can wander off on long or steep sets):
    no oracle for that curve."""


def interpolator(interpolation: str):
    """QuantLib's interpolator for our interpolation: its defaults, but for
    monotone convex the basic method, with neither the quadratic blend nor
    positivity forcing."""
    if interpolation == "monotone-convex":
        return ql.ConvexMonotone(0.0, 1.0, False)
    if interpolation == "natural-cubic-zero":
        return ql.SplineCubic()
    if interpolation == "natural-log-cubic-discount":
        return ql.SplineLogCubic()
    return {"linear-zero": ql.Linear, "log-linear-discount": ql.LogLinear}[interpolation]()
WEEKDAYS = {0: ql.Sunday, 6: ql.Saturday}  # by ordinal % 7


def ql_date(day: dt.date) -> ql.Date:
    return ql.Date(day.day, day.month, day.year)


def py_date(day: ql.Date) -> dt.date:
    return dt.date(day.year(), day.month(), day.dayOfMonth())


def period(tenor: Tenor) -> ql.Period:
    return ql.Period(tenor.count, UNITS[tenor.unit])


@functools.lru_cache(maxsize=16)
def quantlib_calendar(name: str, first_year: int, last_year: int) -> ql.Calendar:
    """Our calendar's very holidays and weekend, as QuantLib sees a calendar."""
    if name == "none":
        return ql.NullCalendar()
    ours = holiday_calendar(name, first_year, last_year)
    calendar = ql.BespokeCalendar(f"ours {name}")
    for remainder, weekday in WEEKDAYS.items():
        if ours.weekend_mask >> remainder & 1:
            calendar.addWeekend(weekday)
    for ordinal in ours.holidays.tolist():
        calendar.addHoliday(ql_date(dt.date.fromordinal(ordinal)))
    return calendar


def quantlib_spot(settings: CurveSettings, calendar: ql.Calendar) -> ql.Date:
    """QuantLib's spot date: today advanced by the spot lag."""
    today = ql_date(settings.today)
    if settings.spot_lag_unit == "business":
        return calendar.advance(today, settings.spot_lag, ql.Days)
    return calendar.adjust(today + settings.spot_lag, ql.Following)


def end_of_month(settings: CurveSettings, calendar: ql.Calendar, start: ql.Date) -> bool:
    """QuantLib's endOfMonth for a helper, swap or schedule from `start`: the
    settings' True or False, or under the rule from the start whether `start`
    is its month's last business day (its last day when unadjusted)."""
    if settings.end_of_month != END_OF_MONTH_FROM_START:
        return bool(settings.end_of_month)
    if settings.business_day == "unadjusted":
        return ql.Date.isEndOfMonth(start)
    return calendar.isEndOfMonth(start)


def future_helper(instrument: Instrument, settings: CurveSettings, price: ql.QuoteHandle, calendar: ql.Calendar):
    contract = instrument.maturity
    assert isinstance(contract, ContractMonth)
    frequency = ql.Monthly if contract.months == 1 else ql.Quarterly
    convexity = ql.QuoteHandle(ql.SimpleQuote(instrument.convexity))
    sofr = ql.SofrFutureRateHelper(price, contract.month, contract.year, frequency, convexity)
    if settings.calendar == "sifma" and settings.deposit_day_count == "ACT360":
        return sofr
    index = ql.OvernightIndex("ON", 0, ql.USDCurrency(), calendar, DAY_COUNTERS[settings.deposit_day_count])
    averaging = ql.RateAveraging.Simple if contract.months == 1 else ql.RateAveraging.Compound
    return ql.OvernightIndexFutureRateHelper(price, sofr.earliestDate(), sofr.maturityDate(), index, convexity,
                                             averaging)


def term_index(settings: CurveSettings, calendar: ql.Calendar, tenor: str = "6M", handle=None,
               eom: Optional[bool] = None) -> ql.IborIndex:
    """An index of `tenor` on the settings' spot lag, calendar and rules (endOfMonth `eom`, else that from
    spot), forecast on `handle` when given."""
    parsed = Tenor.parse(tenor)
    if eom is None:
        eom = end_of_month(settings, calendar, quantlib_spot(settings, calendar))
    arguments = [f"FLOAT{tenor}", period(parsed), settings.spot_lag, ql.EURCurrency(), calendar,
                 CONVENTIONS[settings.business_day], eom, DAY_COUNTERS[settings.float_day_count]]
    return ql.IborIndex(*arguments, handle) if handle is not None else ql.IborIndex(*arguments)


@dataclass
class FixedCurves:
    """QuantLib's curves that a forecast curve is built on: the discount curve
    and, for basis swaps, the other index's curve with that index's tenor."""
    discount: ql.YieldTermStructure
    basis: Optional[ql.YieldTermStructure] = None
    basis_tenor: str = "6M"


def forecast_helper(instrument: Instrument, settings: CurveSettings, quote: ql.QuoteHandle, calendar: ql.Calendar,
                    fixed: FixedCurves):
    maturity = instrument.maturity
    discount = ql.RelinkableYieldTermStructureHandle(fixed.discount)
    index = term_index(settings, calendar, settings.float_tenor)
    convention = CONVENTIONS[settings.business_day]
    eom = end_of_month(settings, calendar, quantlib_spot(settings, calendar))
    if instrument.kind == "basis":
        other = term_index(settings, calendar, fixed.basis_tenor, ql.YieldTermStructureHandle(fixed.basis))
        return ql.IborIborBasisSwapRateHelper(quote, period(maturity), settings.spot_lag, calendar, convention,
                                              eom, index, other, discount, True)
    fixed_months = ql.Period(fixed_leg_months(settings.fixed_tenor), ql.Months)
    return ql.SwapRateHelper(quote, period(maturity), calendar, fixed_months.frequency(), convention,
                             DAY_COUNTERS[settings.fixed_day_count], index, ql.QuoteHandle(), ql.Period(0, ql.Days),
                             discount, settings.spot_lag, ql.Pillar.LastRelevantDate, ql.Date(), eom)


def helper(instrument: Instrument, settings: CurveSettings, quote: ql.QuoteHandle, calendar: ql.Calendar,
           fixed: Optional[FixedCurves] = None):
    if fixed is not None and instrument.kind in ("swap", "basis"):
        return forecast_helper(instrument, settings, quote, calendar, fixed)
    if instrument.kind == "future":
        return future_helper(instrument, settings, quote, calendar)
    convention = CONVENTIONS[settings.business_day]
    spot = quantlib_spot(settings, calendar)
    eom = end_of_month(settings, calendar, spot)
    lag = settings.spot_lag
    maturity = instrument.maturity
    if instrument.kind == "deposit":
        day_count = DAY_COUNTERS[settings.deposit_day_count]
        if isinstance(maturity, Overnight):
            return ql.DepositRateHelper(quote, ql.Period(1, ql.Days), ("ON", "TN").index(maturity.name), calendar,
                                        convention, eom, day_count)
        return ql.DepositRateHelper(quote, period(maturity), lag, calendar, convention, eom, day_count)
    if instrument.kind == "fra":
        assert isinstance(maturity, ForwardMonths)
        # Its one endOfMonth rolls both its start from spot and its end from its start.
        start = calendar.advance(spot, ql.Period(maturity.start, ql.Months), convention, eom)
        return ql.FraRateHelper(quote, maturity.start, maturity.end, lag, calendar, convention,
                                end_of_month(settings, calendar, start),
                                DAY_COUNTERS[settings.deposit_day_count])
    fixed_months = ql.Period(fixed_leg_months(settings.fixed_tenor), ql.Months)
    fixed_day_count = DAY_COUNTERS[settings.fixed_day_count]
    if instrument.kind == "ois" or settings.payment_lag or isinstance(maturity, Dated):
        index = ql.OvernightIndex("ON", 0, ql.USDCurrency(), calendar, fixed_day_count)
        legs = dict(paymentLag=settings.payment_lag,
                    paymentConvention=ql.Following if settings.payment_lag else convention,
                    paymentFrequency=fixed_months.frequency(), paymentCalendar=calendar,
                    endOfMonth=eom, fixedPaymentFrequency=fixed_months.frequency(),
                    fixedCalendar=calendar, rule=ql.DateGeneration.Backward, convention=convention,
                    fixedDayCount=fixed_day_count)
        if isinstance(maturity, Dated):
            start = dated_side(maturity.start, settings, calendar)
            end = dated_side(maturity.end, settings, calendar, unadjusted=True)
            legs["endOfMonth"] = end_of_month(settings, calendar, start)
            return ql.OISRateHelper.forDates(start, end, quote, index, **legs)
        return ql.OISRateHelper(lag, period(maturity), quote, index, **legs)
    index = ql.IborIndex("FLOAT", ql.Period(6, ql.Months), lag, ql.USDCurrency(), calendar, convention, eom,
                         ql.Actual360())
    return ql.SwapRateHelper(quote, period(maturity), calendar, fixed_months.frequency(), convention, fixed_day_count,
                             index, ql.QuoteHandle(), ql.Period(0, ql.Days), ql.YieldTermStructureHandle(), lag,
                             ql.Pillar.LastRelevantDate, ql.Date(), eom, False, convention)


def dated_side(side, settings: CurveSettings, calendar: ql.Calendar, unadjusted: bool = False) -> ql.Date:
    """A dated maturity's start or end by QuantLib's calendar: a tenor from
    QuantLib's spot date, a date adjusted by the business-day convention. An
    end is left unadjusted, as QuantLib's spot-starting helpers leave theirs:
    the schedule is generated back from it and adjusts it."""
    convention = CONVENTIONS[settings.business_day]
    if isinstance(side, dt.date):
        return ql_date(side) if unadjusted else calendar.adjust(ql_date(side), convention)
    spot = quantlib_spot(settings, calendar)
    eom = end_of_month(settings, calendar, spot)
    if unadjusted and not (eom and calendar.isEndOfMonth(spot)):
        return spot + period(side)
    # From a spot at its month's last business day the end-of-month rule ends on one too.
    return calendar.advance(spot, period(side), convention, eom)


def quantlib_term_structure(instruments: list[Instrument], settings: CurveSettings, accuracy: float = 1e-15,
                            last_year: int = 2100, fixed: Optional[FixedCurves] = None):
    """QuantLib's curve of the instruments, the quotes it is built on and its
    helpers; a forecast curve on the `fixed` curves when given."""
    ql.Settings.instance().evaluationDate = ql_date(settings.today)
    calendar = quantlib_calendar(settings.calendar, settings.today.year, last_year)
    quotes = [ql.SimpleQuote(i.rate) for i in instruments]
    helpers = [helper(i, settings, ql.QuoteHandle(q), calendar, fixed) for i, q in zip(instruments, quotes)]
    bootstrap = ql.IterativeBootstrap(accuracy)
    if settings.interpolation not in ("linear-zero", "log-linear-discount"):
        # A smooth curve's bootstrap sweeps its pillars until they settle; the
        # sweeps stall on rounding short of 1e-15, and on some sets a little
        # above 1e-14, where QuantLib then keeps its last sweep (dontThrow).
        bootstrap = ql.IterativeBootstrap(max(accuracy, SMOOTH_ACCURACY), None, None, 1, 2.0, 2.0, True)
    if settings.jumps:  # QuantLib's jumps: factors on the discount factor strictly after their dates
        jumps = [ql.QuoteHandle(ql.SimpleQuote(factor)) for _, factor in settings.jumps]
        curve = CURVES[settings.interpolation](ql_date(settings.today), helpers, ql.Actual365Fixed(), jumps,
                                               [ql_date(day) for day, _ in settings.jumps],
                                               interpolator(settings.interpolation), bootstrap)
    elif settings.interpolation in ("linear-zero", "log-linear-discount"):
        curve = CURVES[settings.interpolation](ql_date(settings.today), helpers, ql.Actual365Fixed(), bootstrap)
    else:
        curve = CURVES[settings.interpolation](ql_date(settings.today), helpers, ql.Actual365Fixed(),
                                               bootstrap, interpolator(settings.interpolation))
    curve.enableExtrapolation()
    if settings.interpolation not in LOCAL:
        try:
            curve.discount(curve.maxDate())  # the bootstrap runs on the first read
        except RuntimeError as error:
            raise QuantLibDidNotSettle(f"QuantLib's {settings.interpolation} bootstrap failed: {error}") from None
        worst = max(abs(h.impliedQuote() - h.quote().value()) for h in helpers)
        if not worst < 1e-10:
            raise QuantLibDidNotSettle(f"QuantLib's {settings.interpolation} bootstrap leaves a quote {worst:.2g} off")
    return curve, quotes, helpers


def quantlib_curve(instruments: list[Instrument], settings: CurveSettings, accuracy: float = 1e-15):
    """A QuantLib discount curve, as a function of a datetime.date."""
    curve, _, _ = quantlib_term_structure(instruments, settings, accuracy)
    return lambda day: curve.discount(ql_date(day))


def quantlib_discount_factors(curve, dates) -> np.ndarray:
    return np.array([curve.discount(ql_date(day)) for day in dates])


def assert_agrees_with_quantlib(instruments: list[Instrument], settings: CurveSettings, last_year: int,
                                discount_curve=None, basis_curve=None, fixed: Optional[FixedCurves] = None):
    """Builds the curve and asserts that its pillars are QuantLib's pillar dates
    and that its discount factors at the pillars and at 200 dates between are
    QuantLib's within 1e-10 relative; returns our curve and QuantLib's. A
    forecast curve is built on our `discount_curve` (and `basis_curve`), and
    QuantLib's on its own builds of the same quotes, `fixed`."""
    built = ostrel_curves.build_curve(instruments, settings, discount_curve=discount_curve, basis_curve=basis_curve)
    try:
        curve, _, helpers = quantlib_term_structure(instruments, settings, last_year=last_year, fixed=fixed)
    except QuantLibDidNotSettle as error:
        import pytest  # the oracle serves tests and benchmarks; only tests get here

        # Ours reprices every quote (BuiltCurve.repricing); theirs is no reference.
        rows = built.repricing()
        differences = rows["rate_difference"] if hasattr(rows, "columns") else [r["rate_difference"] for r in rows]
        assert np.abs(np.asarray(differences, dtype=float)).max() < 1e-12
        pytest.skip(str(error))
    maturities = {instrument: py_date(h.pillarDate()) for instrument, h in zip(instruments, helpers)}
    assert [(p.instrument, p.date) for p in built.pillars] == sorted(maturities.items(), key=lambda item: item[1])
    pillar_dates = [p.date for p in built.pillars]
    ours = np.array([p.discount_factor for p in built.pillars])
    np.testing.assert_allclose(ours, quantlib_discount_factors(curve, pillar_dates), rtol=1e-10, atol=0)
    today = settings.today
    between = [today + dt.timedelta(days=int(d)) for d in np.linspace(1, (pillar_dates[-1] - today).days, 200)]
    np.testing.assert_allclose(built.discount_factors(between), quantlib_discount_factors(curve, between),
                               rtol=1e-10, atol=0)
    return built, curve


def agreement(instruments: list[Instrument], settings: CurveSettings) -> float:
    """The largest relative difference of our discount factors from QuantLib's,
    at the pillars and at 50 dates spread from today to the last pillar."""
    ours = ostrel_curves.build_curve(instruments, settings)
    theirs = quantlib_curve(instruments, settings)
    last = ours.pillars[-1].date
    step = (last.toordinal() - settings.today.toordinal()) / 51
    between = [dt.date.fromordinal(settings.today.toordinal() + round(step * k)) for k in range(1, 51)]
    dates = [p.date for p in ours.pillars] + between
    return max(abs(ours.discount_factor(d) / theirs(d) - 1.0) for d in dates)


def trade_bounds(trade, settings: CurveSettings, calendar: ql.Calendar) -> tuple[ql.Date, ql.Date]:
    """A trade's start and end by QuantLib's calendar: the start a tenor
    advanced from QuantLib's spot or a date adjusted; the end a tenor from the
    start, unadjusted, or a date (a FRA's AxB from spot, each end rolled)."""
    convention = CONVENTIONS[settings.business_day]
    spot = quantlib_spot(settings, calendar)
    if isinstance(trade.end, ForwardMonths):  # AxB from spot, each end rolled
        start = calendar.advance(spot, ql.Period(trade.end.start, ql.Months), convention,
                                 end_of_month(settings, calendar, spot))
        end = calendar.advance(start, ql.Period(trade.end.end - trade.end.start, ql.Months), convention,
                               end_of_month(settings, calendar, start))
    else:
        start = dated_side(trade.start, settings, calendar) if trade.start is not None else spot
        if isinstance(trade.end, Tenor):
            month_end = end_of_month(settings, calendar, start) and calendar.isEndOfMonth(start)
            end = (calendar.advance(start, period(trade.end), convention, True) if month_end
                   else start + period(trade.end))
        else:
            end = ql_date(trade.end)
    return start, end


def quantlib_vanilla_swap(trade, settings: CurveSettings, forecast, discount, calendar: ql.Calendar):
    """QuantLib's vanilla swap for one of our swaps on a forecast curve: the
    fixed leg on the fixed tenor and day count, the floating leg the term
    index of the settings' float tenor forecast on `forecast`, both discounted
    on `discount`."""
    start, end = trade_bounds(trade, settings, calendar)
    convention = CONVENTIONS[settings.business_day]
    eom = end_of_month(settings, calendar, start)
    index = term_index(settings, calendar, settings.float_tenor, ql.YieldTermStructureHandle(forecast), eom)

    def schedule(tenor: str) -> ql.Schedule:
        return ql.Schedule(start, end, ql.Period(fixed_leg_months(tenor), ql.Months), calendar, convention,
                           convention, ql.DateGeneration.Backward, eom)

    swap_type = ql.VanillaSwap.Payer if trade.side == "pay" else ql.VanillaSwap.Receiver
    swap = ql.VanillaSwap(swap_type, trade.notional, schedule(settings.fixed_tenor), trade.rate,
                          DAY_COUNTERS[settings.fixed_day_count], schedule(settings.float_tenor), index, 0.0,
                          DAY_COUNTERS[settings.float_day_count])
    swap.setPricingEngine(ql.DiscountingSwapEngine(ql.YieldTermStructureHandle(discount)))
    return swap


def quantlib_trade(trade, settings: CurveSettings, curve, calendar: ql.Calendar, past_fixing: float = 0.0):
    """QuantLib's instrument for one of our trades on QuantLib's `curve` (both
    forecasting and discounting), its dates found by QuantLib's calendar: a
    swap or OIS as QuantLib's OIS on the fixed leg's schedule (a swap's
    floating leg compounds over the fixed periods, as ours), paying the
    settings' lag, with `past_fixing` as every overnight fixing before today;
    a FRA as QuantLib's FRA, long when we pay the fixed rate. The start is a
    tenor advanced from QuantLib's spot or a date adjusted; the end a tenor
    from the start, unadjusted, or a date."""
    handle = ql.YieldTermStructureHandle(curve)
    convention = CONVENTIONS[settings.business_day]
    deposit_day_count = DAY_COUNTERS[settings.deposit_day_count]
    today = ql_date(settings.today)
    start, end = trade_bounds(trade, settings, calendar)
    eom = end_of_month(settings, calendar, start)
    if trade.kind in ("deposit", "fra"):
        index = ql.IborIndex("FRA", ql.Period(3, ql.Months), 0, ql.USDCurrency(), calendar, convention,
                             eom, deposit_day_count, handle)
        position = ql.Position.Long if trade.side == "pay" else ql.Position.Short
        return ql.ForwardRateAgreement(index, start, calendar.adjust(end, convention), position, trade.rate,
                                       trade.notional, handle)
    # Fixings are global by index name: the trades' index has its own, so that
    # its past fixings never reach the curves' helpers, and none of another
    # trade's today stays.
    index = ql.OvernightIndex("ON-TRADE", 0, ql.USDCurrency(), calendar, deposit_day_count, handle)
    index.clearFixings()
    day = start
    while day < today:
        index.addFixing(day, past_fixing)
        day = calendar.advance(day, 1, ql.Days)
    months = fixed_leg_months(settings.fixed_tenor)
    one_year = calendar.advance(start, ql.Period(1, ql.Years), convention, eom)
    tenor = (ql.Period(ql.Once) if trade.kind == "ois" and calendar.adjust(end, convention) <= one_year
             else ql.Period(months, ql.Months))
    schedule = ql.Schedule(start, end, tenor, calendar, convention, convention, ql.DateGeneration.Backward, eom)
    swap_type = ql.Swap.Payer if trade.side == "pay" else ql.Swap.Receiver
    swap = ql.OvernightIndexedSwap(swap_type, trade.notional, schedule, trade.rate,
                                   DAY_COUNTERS[settings.fixed_day_count], index, 0.0, settings.payment_lag,
                                   ql.Following, calendar)
    swap.setPricingEngine(ql.DiscountingSwapEngine(handle))
    return swap
