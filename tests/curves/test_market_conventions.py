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
from oracles.peer_quantlib import assert_agrees_with_quantlib, ql_date, quantlib_discount_factors, quantlib_term_structure

from ostrel_curves import CurveSettings, Instrument, build_curve
from ostrel_curves.dates import ForwardMonths, Overnight, Tenor
from ostrel_curves.markets import PRESETS
from ostrel_curves.names import INTERPOLATIONS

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
