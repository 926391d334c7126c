"""Quote risk from the curve engine's exact derivatives through the bootstrap,
against derivatives of rebuilt curves: ours across settings, every compounding,
instrument kind, market preset and interpolation, and QuantLib's on the same
curves."""
import dataclasses
import datetime as dt
import random

import numpy as np
import pytest
from oracles.peer_quantlib import ql_date, quantlib_term_structure
from test_engine import MARKET_DATES, random_market, random_settings
from test_market_conventions import ois_market

from ostrel_curves import (
    Compounding,
    CurveBuildError,
    CurveSettings,
    Instrument,
    build_curve,
    quote_risk,
    sample_quotes,
)
from ostrel_curves import _engine
from ostrel_curves.dates import ForwardMonths, Overnight, Tenor
from ostrel_curves.engine import engine_inputs, ordinals, start_codes
from ostrel_curves.model.markets import PRESETS
from ostrel_curves.model.names import DAY_COUNTS, INTERPOLATIONS

BASIS_POINT = 1e-4
# Monotone-convex forwards are continuous but not differentiable in the quotes
# where an interval's end values change sign or shape (the method is only
# continuous there), and a bump of these sets crosses such points: rebuilt
# curves are no reference for it on them. test_smooth_curves.py checks its
# risk on sets where it is smooth.
DIFFERENTIABLE = [i for i in INTERPOLATIONS if i != "monotone-convex"]
# The random markets (1-day to 40-year pillars, read 55 years out, any day
# count and compounding) bend the smooth curves beyond what a 1bp central
# difference follows to these tolerances; the local interpolations only.
LOCAL = ["linear-zero", "log-linear-discount"]
SETTINGS = CurveSettings(today=dt.date(2024, 1, 2))
RISK_DATES = [dt.date(2025, 7, 1), dt.date(2031, 3, 3), dt.date(2050, 1, 4)]
# A date before the first pillar, dates between pillars, a pillar date (the
# 10-year swap's) and a date past the last pillar.
QUERY_DATES = [dt.date(2024, 1, 8), dt.date(2025, 7, 1), dt.date(2034, 1, 4), dt.date(2041, 5, 17),
               dt.date(2060, 3, 1)]
# Goals per +1bp of a quote: zero rates in bp, discount factors in units.
ZERO_TOLERANCE = 1e-6
DISCOUNT_FACTOR_TOLERANCE = 1e-12


def bump_derivative(outputs, quote_count, step=BASIS_POINT):
    """d outputs / d quote j for every j, from the curves rebuilt at six bumps of
    each quote: a sixth-order central difference, whose truncation over a 1bp
    step stays far below the goals, as does the bootstrap's rounding noise
    divided by the step. `outputs(j, shift)` is the outputs with quote j shifted."""
    weights = {-3: -1, -2: 9, -1: -45, 1: 45, 2: -9, 3: 1}
    columns = []
    for j in range(quote_count):
        columns.append(sum(w * np.asarray(outputs(j, k * step)) for k, w in weights.items()) / (60 * step))
    return np.column_stack(columns)


def engine_sensitivities(instruments, settings, dates):
    outcome = _engine.sensitivities(*engine_inputs(instruments, settings), ordinals(dates), **start_codes(instruments))
    assert not isinstance(outcome, _engine.BuildFailure)
    return outcome


def shifted(instrument, shift):
    """The quote moved by `shift` in the rate the curve reproduces: a future's
    forward rate, through its convexity adjustment, which it is less by."""
    if instrument.kind == "future":
        return dataclasses.replace(instrument, convexity=instrument.convexity - shift)
    return dataclasses.replace(instrument, rate=instrument.rate + shift)


def rebuilt_derivatives(instruments, settings, dates):
    """Pillar zero rates, zero rates and discount factors at `dates`, each against
    the quotes in pillar order, from rebuilt curves."""
    base = build_curve(instruments, settings)
    pillar_instruments = base.engine_curve.pillar_instruments.tolist()

    def outputs(j, shift):
        bumped = list(instruments)
        index = pillar_instruments[j]
        bumped[index] = shifted(instruments[index], shift)
        curve = build_curve(bumped, settings)
        days = ordinals(dates)  # the engine's reads: the risk dates may come before today
        return np.concatenate([curve.engine_curve.pillar_zero_rates, curve.engine_curve.zero_rates(days),
                               curve.engine_curve.discount_factors(days)])

    # Monotone-convex forwards switch shape as their ends cross, so the curve
    # can bend sharply within a basis point of its quotes: a smaller step.
    step = 1e-6 if settings.interpolation == "monotone-convex" else BASIS_POINT
    derivative = bump_derivative(outputs, len(instruments), step)
    n, m = len(instruments), len(dates)
    return derivative[:n], derivative[n:n + m], derivative[n + m:]


def assert_matches_rebuilt_curves(instruments, settings, dates):
    _, pillar_zeros, zeros, discount_factors = engine_sensitivities(instruments, settings, dates)
    bumped_pillar_zeros, bumped_zeros, bumped_discount_factors = rebuilt_derivatives(instruments, settings, dates)
    # Per unit of quote, a zero rate's derivative is its bp per bp; a discount
    # factor's per bp is a basis point of it.
    assert np.abs(pillar_zeros - bumped_pillar_zeros).max() < ZERO_TOLERANCE
    assert np.abs(zeros - bumped_zeros).max() < ZERO_TOLERANCE
    assert np.abs(discount_factors - bumped_discount_factors).max() * BASIS_POINT < DISCOUNT_FACTOR_TOLERANCE


@pytest.mark.parametrize("compounding", list(Compounding), ids=lambda c: c.name)
def test_every_compounding_matches_rebuilt_curves(compounding):
    k = compounding.value
    today, spot_lag = MARKET_DATES[k % len(MARKET_DATES)]
    settings = CurveSettings(today=today, spot_lag=spot_lag, compounding=compounding,
                             time_basis=DAY_COUNTS[k % 6], deposit_day_count=DAY_COUNTS[(k + 2) % 6],
                             fixed_day_count=DAY_COUNTS[(k + 4) % 6], fixed_frequency=(12, 6, 3, 1)[k % 4])
    dates = [settings.today, *(today + (d - SETTINGS.today) for d in QUERY_DATES)]
    assert_matches_rebuilt_curves(sample_quotes(), settings, dates)


# Paths through the objectives that the sample curve misses: spot on today (a
# deposit's start read at today, a swap's first payments before any deposit),
# deposits ending after swaps (their start read from the curve), end dates in
# the quote file, and the random markets of the engine's tests.
@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize(
    "instruments, spot_lag",
    [
        ([Instrument("swap", Tenor(2, "Y"), 0.041), Instrument("deposit", Tenor(3, "M"), 0.05),
          Instrument("swap", Tenor(5, "Y"), 0.039)], 0),
        ([Instrument("deposit", Tenor(1, "W"), 0.053), Instrument("swap", Tenor(1, "Y"), 0.048),
          Instrument("deposit", Tenor(18, "M"), 0.046), Instrument("deposit", dt.date(2026, 6, 30), 0.045),
          Instrument("swap", Tenor(3, "Y"), 0.044)], 2),
        ([Instrument("deposit", Overnight("ON"), 0.051), Instrument("deposit", Overnight("TN"), 0.0512),
          Instrument("fra", ForwardMonths(3, 9), 0.049), Instrument("fra", ForwardMonths(1, 4), 0.05),
          Instrument("ois", Tenor(6, "M"), 0.0495), Instrument("ois", Tenor(2, "Y"), 0.046),
          Instrument("swap", Tenor(3, "Y"), 0.045)], 2),
    ],
    ids=["spot on today", "deposits after swaps", "ON, TN, FRAs in the gap and on the curve, OIS"],
)
def test_objective_paths_match_rebuilt_curves(instruments, spot_lag, interpolation):
    settings = CurveSettings(today=SETTINGS.today, spot_lag=spot_lag, compounding=Compounding.QUARTERLY,
                             interpolation=interpolation)
    assert_matches_rebuilt_curves(instruments, settings, QUERY_DATES)


@pytest.mark.parametrize("interpolation", DIFFERENTIABLE)
@pytest.mark.parametrize("market", PRESETS)
def test_every_preset_and_interpolation_matches_rebuilt_curves(market, interpolation):
    # Holidays move spot, starts and payments off the days counted; every kind of instrument.
    settings = CurveSettings(today=dt.date(2024, 3, 28), market=market, interpolation=interpolation,
                             compounding=Compounding.SEMI_ANNUAL)
    assert_matches_rebuilt_curves(ois_market(), settings, [settings.today, *QUERY_DATES])


@pytest.mark.parametrize("interpolation", LOCAL)
@pytest.mark.parametrize("seed", range(6))
def test_random_markets_match_rebuilt_curves(seed, interpolation):
    generator = random.Random(seed)
    checked = 0
    while checked < 3:
        settings = dataclasses.replace(random_settings(generator), interpolation=interpolation)
        instruments = random_market(generator)
        try:
            build_curve(instruments, settings)
        except CurveBuildError:
            continue
        dates = [settings.today + dt.timedelta(days=generator.randrange(1, 20000)) for _ in range(4)]
        assert_matches_rebuilt_curves(instruments, settings, dates)
        checked += 1


@pytest.fixture(scope="module")
def risk():
    return quote_risk(sample_quotes(), SETTINGS, RISK_DATES)


def quantlib_bumped_derivatives(instruments, settings, dates):
    """QuantLib's curve of the same quotes, each of its quotes bumped: the
    derivatives of the pillars' zero rates (continuous, ACT/365, as the settings'
    own) and of the discount factors at `dates`, in our pillar order."""
    import QuantLib as ql

    # QuantLib's evaluation date is global, and other tests' curves move with it.
    evaluation_date = ql.Settings.instance().evaluationDate
    curve, quotes, _ = quantlib_term_structure(instruments, settings, last_year=settings.today.year + 40)
    pillars = build_curve(instruments, settings).pillars
    quote_of_pillar = [quotes[instruments.index(p.instrument)] for p in pillars]

    def outputs(j, shift):
        quote = quote_of_pillar[j]
        base = quote.value()
        quote.setValue(base + shift)
        zeros = [curve.zeroRate(ql_date(p.date), ql.Actual365Fixed(), ql.Continuous).rate() for p in pillars]
        discount_factors = [curve.discount(ql_date(d)) for d in dates]
        quote.setValue(base)
        return zeros + discount_factors

    try:
        derivative = bump_derivative(outputs, len(quotes))
    finally:
        ql.Settings.instance().evaluationDate = evaluation_date
    return derivative[:len(pillars)], derivative[len(pillars):]


def assert_agrees_with_quantlib(risk, instruments, settings):
    zeros, discount_factors = quantlib_bumped_derivatives(instruments, settings, risk.dates)
    worst_zero = np.abs(risk.zero_rate_sensitivities - zeros).max()
    worst_df = np.abs(risk.discount_factor_sensitivities - discount_factors * BASIS_POINT).max()
    print(f"agreement with QuantLib: zero rows {worst_zero:.2e} bp/bp, discount factor rows {worst_df:.2e} per bp")
    assert worst_zero < ZERO_TOLERANCE
    assert worst_df < DISCOUNT_FACTOR_TOLERANCE


def test_risk_agrees_with_quantlib_bump_and_rebuild(risk):
    assert_agrees_with_quantlib(risk, sample_quotes(), SETTINGS)


@pytest.mark.parametrize("interpolation", DIFFERENTIABLE)
@pytest.mark.parametrize("market", ["usd-sofr", "gbp-sonia"])
def test_preset_risk_agrees_with_quantlib_bump_and_rebuild(market, interpolation):
    settings = CurveSettings(today=dt.date(2024, 12, 24), market=market, interpolation=interpolation)
    instruments = ois_market()
    assert_agrees_with_quantlib(quote_risk(instruments, settings, RISK_DATES), instruments, settings)


def test_risk_table_is_the_engine_derivative_per_basis_point(risk):
    _, pillar_zeros, _, discount_factors = engine_sensitivities(sample_quotes(), SETTINGS, RISK_DATES)
    assert np.array_equal(risk.zero_rate_sensitivities, pillar_zeros)
    assert np.array_equal(risk.discount_factor_sensitivities, discount_factors * BASIS_POINT)


def test_risk_table_shape_and_locality(risk):
    assert risk.quotes == tuple(sample_quotes())
    assert risk.pillar_dates[:2] == (dt.date(2024, 1, 11), dt.date(2024, 1, 18))
    assert risk.dates == tuple(RISK_DATES)
    assert risk.zero_rate_sensitivities.shape == (30, 30)
    assert risk.discount_factor_sensitivities.shape == (3, 30)
    # A pillar's zero rate does not move with quotes of later pillars.
    for i, row in enumerate(risk.zero_rate_sensitivities):
        assert all(value == 0.0 for value in row[i + 1:])
        assert row[i] > 0.5


def test_quotes_are_in_pillar_order_whatever_order_they_come_in(risk):
    shuffled = quote_risk(sample_quotes()[::-1], SETTINGS, RISK_DATES)
    assert shuffled.quotes == tuple(sample_quotes())
    assert np.array_equal(shuffled.zero_rate_sensitivities, risk.zero_rate_sensitivities)
    assert np.array_equal(shuffled.discount_factor_sensitivities, risk.discount_factor_sensitivities)


def test_a_curve_that_cannot_be_built_fails_as_build_curve_fails():
    instruments = [Instrument("deposit", Tenor(3, "M"), 0.05), Instrument("swap", Tenor(2, "Y"), 9.0)]
    with pytest.raises(CurveBuildError) as expected:
        build_curve(instruments, SETTINGS)
    with pytest.raises(CurveBuildError) as error:
        quote_risk(instruments, SETTINGS)
    assert str(error.value) == str(expected.value)


def test_a_date_outside_the_calendar_is_refused():
    with pytest.raises(ValueError, match="outside the years 1 to 9999"):
        _engine.sensitivities(*engine_inputs(sample_quotes(), SETTINGS), [0])
