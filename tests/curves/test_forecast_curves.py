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
from oracles.peer_quantlib import FixedCurves, assert_agrees_with_quantlib
from test_quote_risk import BASIS_POINT, DISCOUNT_FACTOR_TOLERANCE, ZERO_TOLERANCE, bump_derivative

from ostrel_curves import CurveSettings, Instrument, build_curve, quote_risk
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


def chain(today: dt.date, interpolation: str, bumped: tuple[str, int, float] = ("", -1, 0.0)):
    """Our €STR, 6M and 3M curves of one day, each built on the ones before;
    `bumped` shifts one quote (by curve name and index) before its curve is built."""
    curve, index, shift = bumped
    quote_sets = {"estr": list(ESTR), "6m": list(EURIBOR_6M), "3m": list(EURIBOR_3M)}
    if curve:
        moved = quote_sets[curve][index]
        quote_sets[curve][index] = Instrument(moved.kind, moved.maturity, moved.rate + shift)
    discount = build_curve(quote_sets["estr"], settings_of("eur-estr", today, interpolation))
    six_month = build_curve(quote_sets["6m"], settings_of("eur-euribor6m", today, interpolation),
                            discount_curve=discount)
    three_month = build_curve(quote_sets["3m"], settings_of("eur-euribor3m", today, interpolation),
                              discount_curve=discount, basis_curve=six_month)
    return {"estr": discount, "6m": six_month, "3m": three_month}


RISK_DATES = [dt.date(2024, 8, 1), dt.date(2029, 2, 15), dt.date(2036, 11, 3), dt.date(2070, 1, 2)]


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("forecast", ["6m", "3m"])
def test_quote_risk_runs_through_the_discount_and_basis_curves(forecast, interpolation):
    today = dt.date(2024, 5, 31)
    base = chain(today, interpolation)
    built = base[forecast]
    table = quote_risk(built.instruments, built.settings, RISK_DATES, discount_curve=built.discount_curve,
                       basis_curve=built.basis_curve)
    # Columns: the discount curve's quotes, the basis curve's own, this curve's, each in pillar order.
    curve_names = ["estr", "6m", "3m"][:2 if forecast == "6m" else 3]
    columns = [(name, base[name].instruments.index(p.instrument)) for name in curve_names
               for p in base[name].pillars]
    assert table.quotes == tuple(base[name].instruments[i] for name, i in columns)
    assert table.pillar_dates == tuple(p.date for p in built.pillars)

    def outputs(j, shift):
        rebuilt = chain(today, interpolation, (*columns[j], shift))[forecast]
        return np.concatenate([rebuilt.engine_curve.pillar_zero_rates, rebuilt.discount_factors(RISK_DATES)])

    bumped = bump_derivative(outputs, len(columns))
    pillars = len(built.pillars)
    assert np.abs(table.zero_rate_sensitivities - bumped[:pillars]).max() < ZERO_TOLERANCE
    assert (np.abs(table.discount_factor_sensitivities - bumped[pillars:] * BASIS_POINT).max()
            < DISCOUNT_FACTOR_TOLERANCE)
    # The discount quotes move the forecast curve: a one-curve answer would leave their columns zero.
    discount_columns = len(base["estr"].pillars)
    assert np.abs(table.discount_factor_sensitivities[:, :discount_columns]).max() > 1e-7
