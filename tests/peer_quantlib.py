"""The same curves built by QuantLib: piecewise linear zero rates, continuous, on
Actual/365 (Fixed), null calendar, unadjusted dates, swaps whose floating leg is
forecast on the curve being built."""
import datetime as dt

import QuantLib as ql

from ostrel_curves import CurveSettings, Instrument
from ostrel_curves.dates import Tenor

UNITS = {"D": ql.Days, "W": ql.Weeks, "M": ql.Months, "Y": ql.Years}
FREQUENCIES = {12: ql.Annual, 6: ql.Semiannual, 4: ql.EveryFourthMonth, 3: ql.Quarterly, 2: ql.Bimonthly, 1: ql.Monthly}
DAY_COUNTERS = {"ACT360": ql.Actual360(), "ACT365": ql.Actual365Fixed(), "BB30360": ql.Thirty360(ql.Thirty360.BondBasis)}


def ql_date(day: dt.date) -> ql.Date:
    return ql.Date(day.day, day.month, day.year)


def period(tenor: Tenor) -> ql.Period:
    return ql.Period(tenor.count, UNITS[tenor.unit])


def helper(instrument: Instrument, settings: CurveSettings, quote: ql.QuoteHandle):
    calendar = ql.NullCalendar()
    if instrument.kind == "deposit":
        return ql.DepositRateHelper(quote, period(instrument.maturity), settings.spot_lag, calendar, ql.Unadjusted,
                                    False, DAY_COUNTERS[settings.deposit_day_count])
    index = ql.IborIndex("FLOAT", ql.Period(6, ql.Months), settings.spot_lag, ql.USDCurrency(), calendar,
                         ql.Unadjusted, False, ql.Actual360())
    return ql.SwapRateHelper(quote, period(instrument.maturity), calendar, FREQUENCIES[settings.fixed_frequency],
                             ql.Unadjusted, DAY_COUNTERS[settings.fixed_day_count], index, ql.QuoteHandle(),
                             ql.Period(0, ql.Days), ql.YieldTermStructureHandle(), settings.spot_lag,
                             ql.Pillar.LastRelevantDate, ql.Date(), False, False, ql.Unadjusted)


def quantlib_term_structure(instruments: list[Instrument], settings: CurveSettings, accuracy: float = 1e-15):
    """QuantLib's curve of the instruments, and the quotes it is built on."""
    ql.Settings.instance().evaluationDate = ql_date(settings.today)
    quotes = [ql.SimpleQuote(i.rate) for i in instruments]
    helpers = [helper(i, settings, ql.QuoteHandle(q)) for i, q in zip(instruments, quotes)]
    curve = ql.PiecewiseLinearZero(ql_date(settings.today), helpers, ql.Actual365Fixed(),
                                   ql.IterativeBootstrap(accuracy))
    curve.enableExtrapolation()
    return curve, quotes


def quantlib_curve(instruments: list[Instrument], settings: CurveSettings, accuracy: float = 1e-15):
    """A QuantLib discount curve, as a function of a datetime.date."""
    curve, _ = quantlib_term_structure(instruments, settings, accuracy)
    return lambda day: curve.discount(ql_date(day))
