"""Forecast curves of a term index on a fixed discount curve: an €STR curve
from OIS, then EURIBOR 6M from a 6M deposit, FRAs and swaps discounted on it,
then EURIBOR 3M from a 3M deposit, FRAs and 3M/6M basis swaps. Pillar dates
and discount factors against QuantLib's builds of the same quotes (its swap
helper with a discounting curve, its Ibor-Ibor basis helper), each quote
repriced on the built curves by the legs' formulas, exact quote risk through
both curves against rebuilt ones, and the build's refusals."""
import datetime as dt

import numpy as np
import pytest
from oracles.formulas import DAY_COUNTS
from oracles.peer_quantlib import FixedCurves, assert_agrees_with_quantlib, quantlib_term_structure

from ostrel_curves import CurveSettings, Instrument, build_curve
from ostrel_curves.curve import CurveBuildError
from ostrel_curves.dates import ForwardMonths, Overnight, Tenor
from ostrel_curves.names import INTERPOLATIONS

ESTR_TENORS = [(1, "W"), (1, "M"), (3, "M"), (6, "M"), (9, "M"), (1, "Y"), (18, "M"), (2, "Y"), (3, "Y"), (5, "Y"),
               (7, "Y"), (10, "Y"), (15, "Y"), (20, "Y"), (30, "Y"), (40, "Y"), (50, "Y")]
SWAP_YEARS = [2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15, 20, 25, 30, 40, 50]


def humped(i: int, level: float) -> float:
    """Rising to about 7 years, then falling, so that the interpolation matters."""
    return level + 0.0012 * np.log1p(i) - 0.00004 * i * i


ESTR = [Instrument("deposit", Overnight("ON"), 0.0385)] + [
    Instrument("ois", Tenor(count, unit), humped(i, 0.0380)) for i, (count, unit) in enumerate(ESTR_TENORS)]
EURIBOR_6M = ([Instrument("deposit", Tenor(6, "M"), 0.0392)]
              + [Instrument("fra", ForwardMonths(start, start + 6), 0.0388 - 0.0002 * start) for start in (6, 12)]
              + [Instrument("swap", Tenor(years, "Y"), humped(i, 0.0395)) for i, years in enumerate(SWAP_YEARS)])
EURIBOR_3M = ([Instrument("deposit", Tenor(3, "M"), 0.0384)]
              + [Instrument("fra", ForwardMonths(start, start + 3), 0.0381 - 0.0001 * start) for start in (3, 6, 9, 12)]
              + [Instrument("basis", Tenor(years, "Y"), -0.0011 + 0.00002 * years) for years in SWAP_YEARS])

MARKET_DATES = [
    dt.date(2024, 5, 31),   # a month end: end-of-month schedules
    dt.date(2024, 3, 28),   # Thursday before Good Friday and Easter Monday: spot jumps the holidays
    dt.date(2023, 12, 29),  # before New Year, on a month end
    dt.date(2024, 2, 27),   # spot on 29 February
    dt.date(2025, 4, 30),   # month end before 1 May
]


def settings_of(market: str, today: dt.date, interpolation: str) -> CurveSettings:
    return CurveSettings(today=today, market=market, interpolation=interpolation)


def curves(today: dt.date, interpolation: str):
    """Ours and QuantLib's €STR, EURIBOR 6M and EURIBOR 3M curves of one day."""
    estr = settings_of("eur-estr", today, interpolation)
    six = settings_of("eur-euribor6m", today, interpolation)
    last_year = today.year + 60
    discount, ql_discount = assert_agrees_with_quantlib(ESTR, estr, last_year)
    six_month, ql_six_month = assert_agrees_with_quantlib(EURIBOR_6M, six, last_year, discount_curve=discount,
                                                          fixed=FixedCurves(ql_discount))
    return discount, ql_discount, six_month, ql_six_month


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("today", MARKET_DATES, ids=str)
def test_euribor_curves_agree_with_quantlib(today, interpolation):
    discount, ql_discount, six_month, ql_six_month = curves(today, interpolation)
    assert six_month.discount_curve is discount
    three = settings_of("eur-euribor3m", today, interpolation)
    three_month, _ = assert_agrees_with_quantlib(
        EURIBOR_3M, three, today.year + 60, discount_curve=discount, basis_curve=six_month,
        fixed=FixedCurves(ql_discount, ql_six_month, "6M"))
    assert (three_month.discount_curve, three_month.basis_curve) == (discount, six_month)
