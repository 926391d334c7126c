"""Quote risk from the curve engine's exact derivatives through the bootstrap,
against derivatives of rebuilt curves: ours across settings and every
compounding, and QuantLib's on the same curve."""
import dataclasses
import datetime as dt
import json
import random

import numpy as np
import pytest
from peer_quantlib import ql_date, quantlib_term_structure
from test_engine import MARKET_DATES, random_market, random_settings

from ostrel_curves import (
    Compounding,
    CurveBuildError,
    CurveSettings,
    Instrument,
    build_curve,
    quote_risk,
    sample_quotes,
)
from ostrel_curves import _engine, native
from ostrel_curves.builder import DAY_COUNTS, engine_conventions, ordinals
from ostrel_curves.cli import main
from ostrel_curves.dates import Tenor

BASIS_POINT = 1e-4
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
    outcome = _engine.sensitivities(settings.today.toordinal(), *native.encode(instruments),
                                    engine_conventions(settings), ordinals(dates))
    assert not isinstance(outcome, _engine.BuildFailure)
    return outcome


def rebuilt_derivatives(instruments, settings, dates):
    """Pillar zero rates, zero rates and discount factors at `dates`, each against
    the quotes in pillar order, from rebuilt curves."""
    base = build_curve(instruments, settings)
    pillar_instruments = base.engine_curve.pillar_instruments.tolist()

    def outputs(j, shift):
        bumped = list(instruments)
        index = pillar_instruments[j]
        bumped[index] = dataclasses.replace(instruments[index], rate=instruments[index].rate + shift)
        curve = build_curve(bumped, settings)
        return np.concatenate([curve.engine_curve.pillar_zero_rates, curve.zero_rates(dates),
                               curve.discount_factors(dates)])

    derivative = bump_derivative(outputs, len(instruments))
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
@pytest.mark.parametrize(
    "instruments, spot_lag",
    [
        ([Instrument("swap", Tenor(2, "Y"), 0.041), Instrument("deposit", Tenor(3, "M"), 0.05),
          Instrument("swap", Tenor(5, "Y"), 0.039)], 0),
        ([Instrument("deposit", Tenor(1, "W"), 0.053), Instrument("swap", Tenor(1, "Y"), 0.048),
          Instrument("deposit", Tenor(18, "M"), 0.046), Instrument("deposit", dt.date(2026, 6, 30), 0.045),
          Instrument("swap", Tenor(3, "Y"), 0.044)], 2),
    ],
    ids=["spot on today", "deposits after swaps"],
)
def test_objective_paths_match_rebuilt_curves(instruments, spot_lag):
    settings = CurveSettings(today=SETTINGS.today, spot_lag=spot_lag, compounding=Compounding.QUARTERLY)
    assert_matches_rebuilt_curves(instruments, settings, QUERY_DATES)


@pytest.mark.parametrize("seed", range(12))
def test_random_markets_match_rebuilt_curves(seed):
    generator = random.Random(seed)
    checked = 0
    while checked < 3:
        settings = random_settings(generator)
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


def test_risk_agrees_with_quantlib_bump_and_rebuild(risk):
    import QuantLib as ql

    instruments = sample_quotes()
    curve, quotes = quantlib_term_structure(instruments, SETTINGS)
    pillars = build_curve(instruments, SETTINGS).pillars
    quote_of_pillar = [quotes[instruments.index(p.instrument)] for p in pillars]

    def outputs(j, shift):
        quote = quote_of_pillar[j]
        base = quote.value()
        quote.setValue(base + shift)
        zeros = [curve.zeroRate(ql_date(p.date), ql.Actual365Fixed(), ql.Continuous).rate() for p in pillars]
        discount_factors = [curve.discount(ql_date(d)) for d in RISK_DATES]
        quote.setValue(base)
        return zeros + discount_factors

    theirs = bump_derivative(outputs, len(quotes))
    ours = np.asarray(risk.matrix)
    zero_rows = len(pillars)
    worst_zero = np.abs(ours[:zero_rows] - theirs[:zero_rows]).max()
    worst_df = np.abs(ours[zero_rows:] - theirs[zero_rows:] * BASIS_POINT).max()
    print(f"agreement with QuantLib: zero rows {worst_zero:.2e} bp/bp, discount factor rows {worst_df:.2e} per bp")
    assert worst_zero < ZERO_TOLERANCE
    assert worst_df < DISCOUNT_FACTOR_TOLERANCE


def test_risk_table_is_the_engine_derivative_per_basis_point(risk):
    _, pillar_zeros, _, discount_factors = engine_sensitivities(sample_quotes(), SETTINGS, RISK_DATES)
    assert risk.matrix == [*pillar_zeros.tolist(), *(discount_factors * BASIS_POINT).tolist()]


def test_risk_table_shape_and_locality(risk):
    assert risk.quotes == [str(q) for q in sample_quotes()]
    assert risk.outputs[:2] == ["zero 2024-01-11", "zero 2024-01-18"]
    assert risk.outputs[-3:] == [f"df {d}" for d in RISK_DATES]
    # A pillar's zero rate does not move with quotes of later pillars.
    for i, row in enumerate(risk.matrix[:30]):
        assert all(value == 0.0 for value in row[i + 1:])
        assert row[i] > 0.5


def test_quotes_are_in_pillar_order_whatever_order_they_come_in():
    shuffled = sample_quotes()[::-1]
    table = quote_risk(shuffled, SETTINGS, RISK_DATES)
    assert table.quotes == [str(q) for q in sample_quotes()]
    assert table.matrix == quote_risk(sample_quotes(), SETTINGS, RISK_DATES).matrix


def test_a_curve_that_cannot_be_built_fails_as_build_curve_fails():
    instruments = [Instrument("deposit", Tenor(3, "M"), 0.05), Instrument("swap", Tenor(2, "Y"), 9.0)]
    with pytest.raises(CurveBuildError) as expected:
        build_curve(instruments, SETTINGS)
    with pytest.raises(CurveBuildError) as error:
        quote_risk(instruments, SETTINGS)
    assert str(error.value) == str(expected.value)


def test_a_date_outside_the_calendar_is_refused():
    with pytest.raises(ValueError, match="outside the years 1 to 9999"):
        _engine.sensitivities(SETTINGS.today.toordinal(), *native.encode(sample_quotes()),
                              engine_conventions(SETTINGS), [0])


def test_cli_risk_formats(capsys):
    assert main(["--today", "2024-01-02", "--risk", "--risk-dates", "2031-03-03", "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    assert len(document["matrix"]) == 31 and len(document["matrix"][0]) == 30
    assert main(["--today", "2024-01-02", "--risk", "--format", "csv"]) == 0
    assert capsys.readouterr().out.splitlines()[0].startswith("output,deposit 1W,deposit 2W")
