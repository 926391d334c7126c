"""A smoke run of every benchmark case: each implementation runs once and the
peers agree with ostrel, so the benchmarks cannot rot or compare unlike work."""
import math

import numpy as np
import pytest
from oracles.brent import py_brent
from oracles.objectives import swap_objective

cases = pytest.importorskip("cases")

OPERATIONS = cases.operations()


@pytest.fixture(autouse=True)
def quantlib_evaluates_on_the_cases_today():
    """The cases' QuantLib curves follow QuantLib's global evaluation date, which
    the tests that run before these leave wherever their own curves needed it."""
    if cases.ql is None:
        yield
        return
    settings = cases.ql.Settings.instance()
    before = settings.evaluationDate
    settings.evaluationDate = cases.ql_date(cases.TODAY)
    yield
    settings.evaluationDate = before


@pytest.mark.parametrize("operation", OPERATIONS, ids=[op.name for op in OPERATIONS])
def test_implementations_run_and_agree(operation):
    results = {impl: run() for impl, run in operation.implementations.items()}
    expected = results["ostrel"]
    if isinstance(expected, float):
        assert results["python"] == expected
        if "quantlib" in results:
            assert results["quantlib"] == pytest.approx(expected, rel=1e-13)
    elif isinstance(expected, int):
        assert results["python"] == expected


def test_python_brent_finds_the_module_roots():
    args = cases.swap_args(20)
    curve = cases.ostrel_core.BDateCurve()
    cases.ostrel.bootstrap_swap(curve, **args)
    root = py_brent(swap_objective(args), args["lo"], args["hi"], args["xtol"])
    assert curve.values == [root, root]


def test_scaling_cases_run():
    for _, _, implementations in cases.scaling():
        for run in implementations.values():
            run()


def test_curve_engine_cases_compare_like_work():
    operations = {op.name: op.implementations for op in OPERATIONS}
    factors = operations[cases.DISCOUNT_FACTORS]
    assert factors["ostrel"]().tolist() == factors["python"]()
    if "quantlib" in factors:
        assert np.allclose(factors["quantlib"](), factors["ostrel"](), rtol=1e-9, atol=0)
    whole = operations[cases.WHOLE_CURVE]
    assert [p.discount_factor for p in whole["ostrel"]().pillars] == whole["python"]().discount_factors


def test_risk_cases_compute_the_same_table():
    operations = {op.name: op.implementations for op in OPERATIONS}
    exact = operations[cases.EXACT_RISK]
    table = exact["ostrel"]()
    assert table.shape == (33, 30)
    # A central difference over 1bp differs from the derivative by its
    # truncation, about 1e-5 bp per bp on this curve.
    bumped = [exact["quantlib"]()] if "quantlib" in exact else []
    bumped.append(operations[cases.BUMPED_RISK]["ostrel"]())
    for matrix in bumped:
        assert np.allclose(matrix, table, rtol=0, atol=1e-4)


def test_sofr_curve_case_compares_like_work():
    sofr = {op.name: op.implementations for op in OPERATIONS}[cases.SOFR_CURVE]
    built = sofr["ostrel"]()
    assert len(built.pillars) == 30
    if "quantlib" in sofr:
        # QuantLib's implementation returns the discount factor of the day after today.
        tomorrow = built.settings.today.toordinal() + 1
        assert sofr["quantlib"]() == pytest.approx(float(built.discount_factors([tomorrow])[0]), rel=1e-10)


def test_monotone_convex_case_agrees_with_quantlib():
    case = {op.name: op.implementations for op in OPERATIONS}[cases.MONOTONE_CONVEX_CURVE]
    table = case["ostrel"]()
    assert table.zero_rate_sensitivities.shape == (30, 30)
    # Non-local: some pillar's zero rate moves with a later pillar's quote (spot
    # lies inside the first interval, whose shape the next forwards set).
    assert np.abs(np.triu(table.zero_rate_sensitivities, 1)).max() > 1e-6
    if "quantlib" in case:
        from oracles.peer_quantlib import assert_agrees_with_quantlib
        built, _ = assert_agrees_with_quantlib(cases.sofr_market(), table.settings, last_year=2060)
        assert case["quantlib"]() == pytest.approx(float(built.discount_factors([cases.TODAY.toordinal() + 1])[0]),
                                                   rel=1e-10)


def test_sofr_futures_case_builds_quantlibs_curve():
    sofr = {op.name: op.implementations for op in OPERATIONS}[cases.SOFR_FUTURES_CURVE]
    built = sofr["ostrel"]()
    assert [p.instrument.kind for p in built.pillars].count("future") == 11
    assert built.settings.payment_lag == 2
    if "quantlib" in sofr:
        from oracles.peer_quantlib import assert_agrees_with_quantlib
        assert_agrees_with_quantlib(cases.sofr_futures_market(), built.settings, last_year=2060)


def test_euribor_case_builds_quantlibs_curve():
    euribor = {op.name: op.implementations for op in OPERATIONS}[cases.EURIBOR_CURVE]
    built = euribor["ostrel"]()
    assert built.discount_curve is not None and built.settings.float_tenor == "6M"
    if "quantlib" in euribor:
        # QuantLib's implementation returns the discount factor of the day after today.
        tomorrow = built.settings.today.toordinal() + 1
        assert euribor["quantlib"]() == pytest.approx(float(built.discount_factors([tomorrow])[0]), rel=1e-10)
        from oracles.peer_quantlib import FixedCurves, assert_agrees_with_quantlib, quantlib_term_structure
        estr, quotes, settings = cases.euribor_curves()
        ql_estr, _, _ = quantlib_term_structure(list(estr.quotes), estr.settings)
        assert_agrees_with_quantlib(quotes, settings, last_year=2080, discount_curve=estr,
                                    fixed=FixedCurves(ql_estr))


def test_portfolio_case_values_and_risks_as_quantlib():
    portfolio = {op.name: op.implementations for op in OPERATIONS}[cases.PORTFOLIO]
    value, delta = portfolio["ostrel"]()
    notional = sum(trade.notional for trade in cases.portfolio())
    estr, quotes, _ = cases.euribor_curves()
    assert delta.shape == (len(estr.quotes) + len(quotes),) and np.count_nonzero(delta) > 30
    if "quantlib" in portfolio:
        ql_value, ql_delta = portfolio["quantlib"]()
        assert ql_value == pytest.approx(value, abs=1e-8 * notional)
        # A central difference over 1bp differs from the derivative by its truncation.
        assert np.allclose(ql_delta, delta, rtol=1e-4, atol=1e-6 * notional * 1e-4)


def test_a_books_delta_is_the_sum_of_its_trades_deltas():
    estr, quotes, settings = cases.euribor_curves()
    curve = cases.build_curve(quotes, settings, discount_curve=estr)
    trades = cases.portfolio()[:12]
    summed = np.sum([trade.delta(curve).sensitivities for trade in trades], axis=0)
    names, book = cases.portfolio_delta(trades, curve)
    assert names == trades[0].delta(curve).quotes
    assert np.allclose(book, summed, rtol=1e-12, atol=1e-9)
    value, names, book = cases.portfolio_value_and_delta(trades, curve)
    assert value == pytest.approx(math.fsum(trade.npv(curve) for trade in trades), rel=1e-15, abs=1e-9)
    assert names == trades[0].delta(curve).quotes and np.allclose(book, summed, rtol=1e-12, atol=1e-9)


def test_live_curve_case_moves_the_curve_as_quantlib_does():
    live = {op.name: op.implementations for op in OPERATIONS}[cases.LIVE_CHANGE]
    quotes = cases.sample_quotes()
    settings = cases.CurveSettings(today=cases.TODAY)
    bumped = [*quotes[:-1], cases.dataclasses.replace(quotes[-1], rate=quotes[-1].rate + 1e-6)]
    # Each call moves the quote between its rate and 1e-6 above it, on both sides in step.
    states = {tuple(cases.build_curve(q, settings).discount_factors([cases.FAR_DATE]).tolist()) for q in (quotes, bumped)}
    seen = set()
    for _ in range(2):
        moved = live["ostrel"]()
        seen.add(tuple(moved.tolist()))
        if "quantlib" in live:
            assert live["quantlib"]() == pytest.approx(moved, rel=1e-10)
    assert seen == states


def test_engine_call_case_is_build_curves_engine_call():
    operations = {op.name: op.implementations for op in OPERATIONS}
    engine = operations[cases.ENGINE_CALL]["ostrel"]()
    built = operations[cases.WHOLE_CURVE]["ostrel"]()
    assert engine.rates.tolist() == built.engine_curve.rates.tolist()


def test_history_cases_build_the_same_curves():
    operations = {op.name: op.implementations for op in OPERATIONS}
    one, two = operations[cases.HISTORY_ONE]["ostrel"](), operations[cases.HISTORY_TWO]["ostrel"]()
    assert len(one.curves) == cases.HISTORY_DATES and one.failures == two.failures == []
    assert list(one.curves) == list(two.curves)
    assert all(one.curves[day].pillars == two.curves[day].pillars for day in list(one.curves)[::97])


def test_history_memory_case_streams_a_history_to_a_file():
    peak, seconds, lines = cases.history_peak_memory(300)
    assert lines == 1 + 300 * len(cases.MEMORY_HISTORY_QUOTES)
    assert 0 < peak < 2**31 and seconds > 0


def test_command_history_case_writes_the_same_curves_on_one_process_and_two_workers(tmp_path):
    source = tmp_path / "history.csv"
    cases.write_sample_history(source, 250)
    (one, written), (two, by_workers) = (cases.command_history_seconds(source, jobs)
                                         for jobs in cases.COMMAND_HISTORY_JOBS)
    assert written == by_workers and len(written.splitlines()) == 1 + 250 * 30
    assert one > 0 and two > 0
