"""Curves with no deposit before spot: OIS-only quotes from 1W and swap-only
quotes, whose first instruments start at a spot beyond the curve built so far.
Spot's discount factor then comes from the curve with the pillar being solved
in it (flat before the first pillar, blended with the last pillar after it),
as QuantLib bootstraps: pillar dates and discount factors against QuantLib for
every preset and interpolation, and exact quote risk against rebuilt curves."""
import datetime as dt

import numpy as np
import pytest
from oracles.peer_quantlib import assert_agrees_with_quantlib
from test_quote_risk import assert_matches_rebuilt_curves

from ostrel_curves import Compounding, CurveSettings, Instrument, build_curve
from ostrel_curves.dates import Overnight, Tenor
from ostrel_curves.model.markets import PRESETS
from ostrel_curves.model.names import INTERPOLATIONS

OIS_TENORS = [(1, "W"), (2, "W"), (3, "W"), (1, "M"), (2, "M"), (3, "M"), (4, "M"), (6, "M"), (9, "M"), (1, "Y"),
              (18, "M"), (2, "Y"), (3, "Y"), (4, "Y"), (5, "Y"), (7, "Y"), (10, "Y"), (12, "Y"), (15, "Y"),
              (20, "Y"), (25, "Y"), (30, "Y"), (40, "Y"), (50, "Y")]


def quotes(kind: str, tenors, level: float = 0.043) -> list[Instrument]:
    """A humped curve: rising to about 7 years, then falling, so that the
    interpolation between pillars matters."""
    return [Instrument(kind, Tenor(count, unit), level + 0.0012 * np.log1p(i) - 0.00004 * i * i)
            for i, (count, unit) in enumerate(tenors)]


OIS_ONLY = quotes("ois", OIS_TENORS)
SWAP_ONLY = quotes("swap", [t for t in OIS_TENORS if t[1] == "Y"], level=0.041)
# An overnight deposit ends before a T+2 spot: the first OIS's spot falls
# between that pillar and its own end, on the blend of the two rates.
OVERNIGHT_THEN_OIS = [Instrument("deposit", Overnight("ON"), 0.0425)] + OIS_ONLY
QUOTE_SETS = {"ois only": OIS_ONLY, "swap only": SWAP_ONLY, "overnight then ois": OVERNIGHT_THEN_OIS}

MARKET_DATES = [
    dt.date(2024, 2, 27),   # spot on 29 February (T+2)
    dt.date(2024, 2, 29),   # today on 29 February
    dt.date(2024, 1, 29),   # spot on a month end
    dt.date(2024, 3, 28),   # Thursday before Good Friday and Easter Monday: spot jumps the holidays
    dt.date(2024, 12, 24),  # Christmas Eve
    dt.date(2023, 12, 29),  # before New Year, on a month end
    dt.date(2025, 4, 30),   # month end before the May holidays
]


@pytest.mark.parametrize("quote_set", QUOTE_SETS)
@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("market", PRESETS)
@pytest.mark.parametrize("today", MARKET_DATES, ids=str)
def test_curves_without_a_deposit_to_spot_agree_with_quantlib(today, market, interpolation, quote_set):
    instruments = QUOTE_SETS[quote_set]
    settings = CurveSettings(today=today, market=market, interpolation=interpolation)
    assert_agrees_with_quantlib(instruments, settings, last_year=today.year + 60)


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("market", ["usd-sofr", "eur-estr"])
def test_spot_read_from_the_new_pillar_reprices_the_first_ois(market, interpolation):
    # The first OIS pays once: its quote is (DF(spot) / DF(end) - 1) / fraction,
    # with DF(spot) read from the finished curve, which holds the first pillar.
    # Without the preset's payment lag the first pillar is the OIS's end, the date the quote divides by.
    settings = CurveSettings(today=dt.date(2024, 3, 28), market=market, interpolation=interpolation, payment_lag=0)
    built = build_curve(OIS_ONLY, settings)
    first = built.pillars[0]
    assert first.instrument == OIS_ONLY[0] and settings.spot > settings.today
    spot_df, end_df = built.discount_factors([settings.spot, first.date])
    fraction = (first.date - settings.spot).days / 360  # ACT360 fixed leg for both markets
    assert (spot_df / end_df - 1) / fraction == pytest.approx(first.instrument.rate, rel=1e-12, abs=0)
    if interpolation == "linear-zero":  # flat before the first pillar: spot has the first pillar's zero rate
        assert built.zero_rate(settings.spot) == pytest.approx(first.zero_rate, rel=1e-14)


# Quote risk through the spot's discount factor when it moves with the pillar
# being solved: flat before a first OIS or swap, blended after an overnight
# deposit, under a compounding whose blend is not linear in the log discount.
@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize(
    "instruments, changes",
    [
        (OIS_ONLY[:14], dict(market="usd-sofr")),
        (OVERNIGHT_THEN_OIS[:10], dict(market="eur-estr", compounding=Compounding.SEMI_ANNUAL)),
        (SWAP_ONLY[:8], dict(market="plain", compounding=Compounding.QUARTERLY, fixed_frequency=6)),
        (SWAP_ONLY[:6], dict(market="plain", spot_lag=5, compounding=Compounding.SIMPLE)),
    ],
    ids=["ois only", "overnight then ois", "swap only", "swap only, simple, spot lag 5"],
)
def test_quote_risk_with_spot_beyond_the_curve_matches_rebuilt_curves(instruments, changes, interpolation):
    settings = CurveSettings(today=dt.date(2024, 2, 27), interpolation=interpolation, **changes)
    dates = [settings.today, settings.spot, settings.spot + dt.timedelta(days=3), dt.date(2026, 8, 31),
             dt.date(2041, 5, 17)]
    assert_matches_rebuilt_curves(instruments, settings, dates)
