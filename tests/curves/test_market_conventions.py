"""Curves of each market preset, under both interpolations, against the same
curves built by QuantLib with the same holidays (oracles/peer_quantlib.py): the
pillar dates equal QuantLib's instruments' maturities, and discount factors at
the pillars and at 200 dates between agree within 1e-10 relative. The market
dates put today or spot around Easter, Christmas and New Year, on month ends
and on 29 February."""
import datetime as dt

import numpy as np
import pytest
import QuantLib as ql
from oracles.peer_quantlib import (UNITS, assert_agrees_with_quantlib, py_date, ql_date, quantlib_calendar,
                                   quantlib_discount_factors, quantlib_term_structure)

from ostrel_curves import CurveSettings, Instrument, Trade, build_curve
from ostrel_curves.dates import Dated, ForwardMonths, Overnight, Tenor
from ostrel_curves.model.markets import PRESETS
from ostrel_curves.model.names import INTERPOLATIONS

MARKET_DATES = [
    dt.date(2024, 1, 29),   # spot on a month end (T+2)
    dt.date(2024, 1, 31),   # today on a month end
    dt.date(2024, 2, 27),   # spot on 29 February (T+2)
    dt.date(2024, 2, 29),   # today on 29 February, spot on it at T+0
    dt.date(2024, 3, 28),   # Thursday before Good Friday and Easter Monday
    dt.date(2024, 4, 2),    # Tuesday after Easter
    dt.date(2023, 12, 22),  # before Christmas
    dt.date(2024, 12, 24),  # Christmas Eve
    dt.date(2023, 12, 29),  # before New Year
    dt.date(2025, 4, 30),   # month end before the May holidays
]


def ois_market(level: float = 0.04) -> list[Instrument]:
    """ON and TN deposits, a 1W deposit, two FRAs, OIS from 1M to 30Y and a 12Y swap,
    on an upward slope with a hump, so that the interpolation matters."""
    instruments = [Instrument("deposit", Overnight("ON"), level - 0.0010),
                   Instrument("deposit", Overnight("TN"), level - 0.0008),
                   Instrument("deposit", Tenor(1, "W"), level - 0.0006),
                   Instrument("fra", ForwardMonths(1, 4), level - 0.0002),
                   Instrument("fra", ForwardMonths(6, 9), level + 0.0004)]
    for count, unit, spread in [(1, "M", -0.0005), (3, "M", -0.0003), (6, "M", 0.0), (1, "Y", 0.0006),
                                (18, "M", 0.0010), (2, "Y", 0.0013), (3, "Y", 0.0018), (5, "Y", 0.0022),
                                (7, "Y", 0.0020), (10, "Y", 0.0019), (15, "Y", 0.0021), (20, "Y", 0.0018),
                                (30, "Y", 0.0012)]:
        instruments.append(Instrument("ois", Tenor(count, unit), level + spread))
    instruments.append(Instrument("swap", Tenor(12, "Y"), level + 0.0020))
    return instruments


MARKET = ois_market()


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("market", [m for m in PRESETS if m != "plain"])
@pytest.mark.parametrize("today", MARKET_DATES, ids=str)
def test_preset_curves_agree_with_quantlib(market, interpolation, today):
    settings = CurveSettings(today=today, market=market, interpolation=interpolation)
    built, curve = assert_agrees_with_quantlib(MARKET, settings, last_year=today.year + 40)
    pillar_dates = [p.date for p in built.pillars]
    # Beyond the last pillar: the log-linear curve keeps its last forward, as
    # QuantLib extrapolates it, and so do the smooth curves (the last
    # instantaneous forward, or monotone convex's last discrete one); the
    # linear-zero curve keeps its last zero rate, where QuantLib would extend
    # the last segment's slope.
    beyond = [pillar_dates[-1] + dt.timedelta(days=d) for d in (1, 200, 3000)]
    if interpolation != "linear-zero":
        expected = quantlib_discount_factors(curve, beyond)
    else:
        last_rate = curve.zeroRate(ql_date(pillar_dates[-1]), ql.Actual365Fixed(), ql.Continuous).rate()
        expected = np.exp(-last_rate * np.array([(day - today).days / 365 for day in beyond]))
    np.testing.assert_allclose(built.discount_factors(beyond), expected, rtol=1e-10, atol=0)


@pytest.mark.parametrize("today", [dt.date(2024, 1, 2), dt.date(2024, 2, 29)], ids=str)
def test_plain_market_log_linear_agrees_with_quantlib(today):
    # The plain market's own instruments, deposits and annual swaps on a null
    # calendar, under the second interpolation.
    settings = CurveSettings(today=today, interpolation="log-linear-discount")
    instruments = [i for i in MARKET if i.kind in ("deposit", "swap") and isinstance(i.maturity, Tenor)]
    instruments += [Instrument("swap", Tenor(y, "Y"), 0.041 + 0.0002 * y) for y in (2, 5, 10, 30)]
    built = build_curve(instruments, settings)
    curve, _, _ = quantlib_term_structure(instruments, settings)
    days = [p.date for p in built.pillars] + [today + dt.timedelta(days=d) for d in range(1, 12000, 97)]
    np.testing.assert_allclose(built.discount_factors(days), quantlib_discount_factors(curve, days), rtol=1e-10)


# Spot on its month's last business day (26 Feb and 30 Apr 2027) and off it,
# where a maturity still is one: the 3Y from 29 Mar 2027 (SIFMA: Easter Monday
# is a TARGET and London holiday) or 30 Mar 2027 ends on 29 Mar 2030.
FROM_START_SPOTS = [("usd-sofr", dt.date(2027, 2, 26)), ("usd-sofr", dt.date(2027, 3, 29)),
                    ("usd-sofr", dt.date(2027, 4, 30)), ("eur-estr", dt.date(2027, 2, 26)),
                    ("eur-estr", dt.date(2027, 3, 30)), ("eur-estr", dt.date(2027, 4, 30)),
                    ("gbp-sonia", dt.date(2027, 3, 30)), ("gbp-sonia", dt.date(2027, 4, 30))]
# Dated OIS whose start is a month end and end is not, and the reverse.
FROM_START_DATED = [Instrument("ois", Dated(Tenor(1, "Y"), Tenor(4, "Y")), 0.0415),
                    Instrument("ois", Dated(dt.date(2027, 6, 15), dt.date(2031, 6, 30)), 0.0418),
                    Instrument("ois", Dated(dt.date(2027, 8, 31), dt.date(2032, 5, 14)), 0.042)]


def today_for_spot(market: str, spot: dt.date) -> dt.date:
    """The latest today on or before `spot` whose spot under `market` it is."""
    return next(today for today in (spot - dt.timedelta(days=back) for back in range(10))
                if CurveSettings(today=today, market=market).spot == spot)


@pytest.mark.parametrize("market, spot", FROM_START_SPOTS, ids=str)
def test_presets_roll_on_month_ends_from_the_start_as_quantlib(market, spot):
    # QuantLib's helpers given endOfMonth = whether their start is its month's
    # last business day: the same pillars and discount factors, and each
    # swap's periods end on the dates QuantLib's swap ends them.
    settings = CurveSettings(today=today_for_spot(market, spot), market=market)
    instruments = MARKET + FROM_START_DATED
    built, _ = assert_agrees_with_quantlib(instruments, settings, last_year=spot.year + 40)
    _, _, helpers = quantlib_term_structure(instruments, settings, last_year=spot.year + 40)
    calendar = quantlib_calendar(settings.calendar, settings.today.year, spot.year + 40)
    for instrument, helper in zip(instruments, helpers):
        if instrument.kind not in ("ois", "swap"):
            continue
        periods = Trade.from_quote(instrument).schedule(built).periods
        theirs = [py_date(ql.as_coupon(flow).accrualEndDate()) for flow in helper.swap().leg(0)]
        assert list(periods[1:]) == theirs, instrument
        if isinstance(instrument.maturity, Tenor) and len(periods) > 2:
            # QuantLib's own default (MakeOIS): the end-of-month rule when the start is a month end.
            start = ql_date(periods[0])
            tenor = ql.Period(instrument.maturity.count, UNITS[instrument.maturity.unit])
            month_end = calendar.isEndOfMonth(start)
            end = calendar.advance(start, tenor, ql.ModifiedFollowing, True) if month_end else start + tenor
            schedule = ql.Schedule(start, end, ql.Period(12, ql.Months), calendar, ql.ModifiedFollowing,
                                   ql.ModifiedFollowing, ql.DateGeneration.Backward, month_end)
            assert list(periods) == [py_date(day) for day in schedule.dates()], instrument


@pytest.mark.parametrize("end_of_month, periods", [
    # The presets' rule: spot is not a month end, so the periods keep its 29th.
    ("start", [dt.date(2027, 3, 29), dt.date(2028, 3, 29), dt.date(2029, 3, 29), dt.date(2030, 3, 29)]),
    # Always: the maturity is March 2030's last business day, so every end rolls to a month end.
    (True, [dt.date(2027, 3, 29), dt.date(2028, 3, 31), dt.date(2029, 3, 29), dt.date(2030, 3, 29)]),
    (False, [dt.date(2027, 3, 29), dt.date(2028, 3, 29), dt.date(2029, 3, 29), dt.date(2030, 3, 29)]),
])
def test_a_3y_sofr_ois_from_spot_29_march_2027(end_of_month, periods):
    settings = CurveSettings(today=dt.date(2027, 3, 24), market="usd-sofr", end_of_month=end_of_month)
    built = build_curve(MARKET, settings)
    assert list(Trade.from_quote(Instrument("ois", Tenor(3, "Y"), 0.04)).schedule(built).periods) == periods
    if end_of_month == "start":
        assert CurveSettings(today=dt.date(2027, 3, 24), market="usd-sofr") == settings
