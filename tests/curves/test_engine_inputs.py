"""The engine on arbitrary inputs, and on many threads at once: every call ends in
a curve, a structured failure or ValueError, never a crash (the sanitizer build
runs these too), and a built curve is a well-formed one."""
import datetime as dt
import functools
import math
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
from oracles.engine_arguments import history_arguments

from ostrel_curves import CurveSettings, sample_history
from ostrel_curves import _engine
from ostrel_curves.engine import engine_conventions

LAST_ORDINAL = dt.date.max.toordinal()
INT64 = st.integers(-(2**63), 2**63 - 1)
ORDINALS = st.one_of(st.integers(-5, 5), st.integers(LAST_ORDINAL - 5, LAST_ORDINAL + 5),
                     st.integers(1, LAST_ORDINAL), INT64)
COUNTS = st.one_of(st.integers(-3, 600), st.integers(LAST_ORDINAL - 5, LAST_ORDINAL + 5), INT64)
RATES = st.one_of(st.floats(-0.05, 0.2), st.floats(allow_nan=True, allow_infinity=True))
INSTRUMENT = st.tuples(st.integers(-1, 2), st.integers(-1, 5), COUNTS, RATES)

conventions = st.builds(
    lambda lag, compounding, basis, deposit, fixed, months, bracket, xtol, payment_lag: _engine.Conventions(
        spot_lag_days=lag, compounding=_engine.Compounding(compounding), time_basis=_engine.DayCount(basis),
        deposit_day_count=_engine.DayCount(deposit), fixed_day_count=_engine.DayCount(fixed),
        fixed_leg_months=months, lo=min(bracket), hi=max(bracket), xtol=xtol, payment_lag=payment_lag),
    st.integers(0, 10), st.integers(0, 6), st.integers(0, 5), st.integers(0, 5), st.integers(0, 5),
    st.sampled_from([1, 2, 3, 4, 6, 12]),
    st.tuples(st.floats(-1e3, 1e3), st.floats(-1e3, 1e3)).filter(lambda b: b[0] != b[1]),
    st.one_of(st.just(1e-15), st.floats(0, 1), st.just(math.nan)),
    st.one_of(st.just(0), st.integers(0, 30)),
)


def assert_well_formed(curve, count):
    dates = curve.pillar_dates.tolist()
    assert dates == sorted(set(dates)) and all(1 <= d <= LAST_ORDINAL for d in dates)
    assert sorted(curve.pillar_instruments.tolist()) == list(range(count))
    factors = curve.pillar_discount_factors
    assert np.all(np.isfinite(factors)) and np.all(factors > 0)
    assert curve.keys.tolist() == [curve.today] + dates


@settings(max_examples=400, deadline=None)
@given(ORDINALS, st.lists(INSTRUMENT, max_size=8), conventions)
def test_any_quotes_give_a_curve_a_failure_or_value_error(today, quotes, engine_conventions):
    columns = [list(column) for column in zip(*quotes)] or [[], [], [], []]
    try:
        outcome = _engine.build_curve(today, *columns, engine_conventions)
    except ValueError:
        return
    if isinstance(outcome, _engine.Curve):
        assert_well_formed(outcome, len(quotes))
    else:
        assert isinstance(outcome, _engine.BuildFailure)
        assert -1 <= outcome.instrument < len(quotes) and -1 <= outcome.other < len(quotes)


@settings(max_examples=100, deadline=None)
@given(st.lists(ORDINALS, max_size=20))
def test_queries_on_any_dates_answer_or_raise_value_error(ordinals):
    curve = _engine.build_curve(dt.date(2024, 1, 2).toordinal(), [0, 1], [2, 3], [3, 5], [0.05, 0.04],
                                _engine.Conventions())
    for query in (curve.discount_factors, curve.zero_rates, curve.forward_rates):
        try:
            values = query(np.array(ordinals, dtype=np.int64))
        except ValueError:
            assert not all(1 <= o <= LAST_ORDINAL for o in ordinals)
            continue
        assert values.shape == (len(ordinals),)


def test_threads_building_at_once_get_what_each_would_alone():
    # Each thread has its own builder and the calls run without the GIL, so
    # concurrent builds must neither share state nor wait for each other's results.
    conventions = engine_conventions(CurveSettings(today=dt.date(2024, 1, 2)))
    batches = [history_arguments(sample_history(dt.date(2010 + k, 1, 4), 150)) for k in range(4)]
    alone = [_engine.build_history(*batch, conventions) for batch in batches]
    with ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(lambda batch: _engine.build_history(*batch, conventions), batches * 3))
    for k, result in enumerate(together):
        expected = alone[k % len(batches)]
        assert all(np.array_equal(a, b) for a, b in zip(result[:5], expected[:5]))
    singles = [(batch[0][i], *(column[batch[5][i]:batch[5][i + 1]] for column in batch[1:5]))
               for batch in batches for i in range(0, 150, 10)]
    with ThreadPoolExecutor(max_workers=4) as pool:
        curves = list(pool.map(lambda args: _engine.build_curve(*args, conventions), singles))
    for args, curve in zip(singles, curves):
        assert curve.pillar_zero_rates.tolist() == _engine.build_curve(*args, conventions).pillar_zero_rates.tolist()


def misaligned(values, dtype):
    """`values` in an array that starts one byte into its buffer, as one may
    after travelling through another process's buffers."""
    data = np.asarray(values, dtype=dtype).tobytes()
    return np.frombuffer(b"\0" + data, dtype=dtype, offset=1)


def test_misaligned_arrays_are_read_as_their_values():
    todays, kinds, units, counts, rates, offsets = history_arguments(sample_history(dt.date(2024, 1, 2), 3))
    conventions = engine_conventions(CurveSettings(today=dt.date(2024, 1, 2)))
    arrays = [misaligned(todays, np.int64), misaligned(kinds, np.int32), misaligned(units, np.int32),
              misaligned(counts, np.int64), misaligned(rates, np.float64), misaligned(offsets, np.int64)]
    assert not any(array.flags.aligned for array in arrays)
    expected = _engine.build_history(todays, kinds, units, counts, rates, offsets, conventions)
    result = _engine.build_history(*arrays, conventions)
    assert all(np.array_equal(a, b) for a, b in zip(result[:5], expected[:5]))
    curve = _engine.build_curve(todays[0], kinds[:30], units[:30], counts[:30], rates[:30], conventions)
    ordinals = [todays[0] + 400, todays[0] + 4000]
    assert curve.discount_factors(misaligned(ordinals, np.int64)).tolist() == curve.discount_factors(ordinals).tolist()


TODAY = dt.date(2024, 1, 2).toordinal()
QUOTE_CODES = ([0, 1], [2, 3], [3, 5], [0.05, 0.04])


def plain_curve():
    return _engine.build_curve(TODAY, *QUOTE_CODES, _engine.Conventions())


def history_call(**changed):
    arguments = {"todays": [TODAY], "kinds": QUOTE_CODES[0], "units": QUOTE_CODES[1], "counts": QUOTE_CODES[2],
                 "rates": QUOTE_CODES[3], "quote_offsets": [0, 2], **changed}
    return lambda: _engine.build_history(**arguments, conventions=_engine.Conventions())


def build_call(**changed):
    arguments = {"today": TODAY, "kinds": QUOTE_CODES[0], "units": QUOTE_CODES[1], "counts": QUOTE_CODES[2],
                 "rates": QUOTE_CODES[3], **changed}
    return lambda: _engine.build_curve(**arguments, conventions=_engine.Conventions())


def sensitivities_call(**changed):
    arguments = {"today": TODAY, "kinds": QUOTE_CODES[0], "units": QUOTE_CODES[1], "counts": QUOTE_CODES[2],
                 "rates": QUOTE_CODES[3], "ordinals": [TODAY + 400], **changed}
    return lambda: _engine.sensitivities(**arguments, conventions=_engine.Conventions())


@pytest.mark.parametrize(
    "call, argument",
    [
        # Floats, booleans and integers wider than the engine keeps are refused, never cast.
        (build_call(today=True), "today"),
        (build_call(today=float(TODAY)), "today"),
        (build_call(today=2**70), "today"),
        (build_call(kinds=[0.0, 1.0]), "kinds"),
        (build_call(kinds=[False, True]), "kinds"),
        (build_call(units=np.array([2, 2**32 + 3])), "units"),
        (build_call(counts=[3.5, 5.0]), "counts"),
        (build_call(counts=np.array([3, 5], dtype=np.uint64) + np.uint64(2**63)), "counts"),
        (build_call(rates=[True, False]), "rates"),
        (sensitivities_call(today=True), "today"),
        (sensitivities_call(ordinals=[TODAY + 400.5]), "ordinals"),
        (sensitivities_call(ordinals=np.array([True])), "ordinals"),
        (history_call(todays=[float(TODAY)]), "todays"),
        (history_call(quote_offsets=np.array([False, True])), "quote_offsets"),
        (history_call(kinds=np.array([0, 2**33 + 1])), "kinds"),
        (build_call(start_units=[0.0, 3.0], start_counts=[0, 1]), "start_units"),
        (build_call(start_units=[0, 3], start_counts=[False, True]), "start_counts"),
        (sensitivities_call(start_units=[0, 3], start_counts=[0.0, 1.0]), "start_counts"),
        (history_call(start_units=np.array([False, True]), start_counts=[0, 1]), "start_units"),
        (history_call(start_units=[0, 3], start_counts=np.array([0, 2**63], dtype=np.uint64)), "start_counts"),
        (lambda: plain_curve().discount_factors([TODAY + 0.5]), "ordinals"),
        (lambda: plain_curve().zero_rates(np.array([True, False])), "ordinals"),
        (lambda: plain_curve().forward_rates(np.array([TODAY], dtype=np.float32)), "ordinals"),
        (lambda: _engine.spot_date(True, _engine.Conventions()), "today"),
        (lambda: _engine.is_business_day(float(TODAY), np.array([], dtype=np.int32), 0), "ordinal"),
        (lambda: _engine.is_business_day(TODAY, [float(TODAY)], 0), "holidays"),
        (lambda: _engine.is_business_day(TODAY, [], True), "weekend_mask"),
        (lambda: _engine.Conventions(holidays=np.array([TODAY + 2**32])), "holidays"),
        (lambda: _engine.Conventions(holidays=[float(TODAY)]), "holidays"),
        (lambda: _engine.Conventions(fixed_leg_months=True), "fixed_leg_months"),
        (lambda: _engine.Conventions(fixed_leg_months=2**32 + 12), "fixed_leg_months"),
        (lambda: _engine.Conventions(spot_lag_days=True), "spot_lag_days"),
        (lambda: _engine.Conventions(weekend_mask=True), "weekend_mask"),
    ],
)
def test_the_engine_refuses_values_it_would_cast(call, argument):
    with pytest.raises((TypeError, ValueError), match=rf"^{argument} "):
        call()


def test_integer_forms_the_package_passes_are_taken():
    expected = plain_curve().pillar_zero_rates.tolist()
    for form in (tuple, np.array, lambda v: np.array(v, dtype=np.int32), lambda v: np.array(v, dtype=np.uint8)):
        curve = _engine.build_curve(np.int64(TODAY), form(QUOTE_CODES[0]), form(QUOTE_CODES[1]),
                                    form(QUOTE_CODES[2]), QUOTE_CODES[3], _engine.Conventions())
        assert curve.pillar_zero_rates.tolist() == expected
    assert _engine.build_curve(TODAY, [], [], [], [], _engine.Conventions()).code == _engine.FailureCode.NO_INSTRUMENTS


@pytest.mark.parametrize("query", ["discount_factors", "zero_rates", "forward_rates", "sensitivities"])
def test_dates_changed_by_another_thread_are_read_once(query):
    # Another thread flips one element between a valid and an invalid ordinal while the
    # engine answers without the GIL: each answer is the valid array's or a ValueError.
    curve = plain_curve()
    dates = np.full(200_000, TODAY + 400, dtype=np.int64)
    if query == "sensitivities":
        dates = dates[:20_000]
        ask = sensitivities_call(ordinals=dates)
        read = lambda: ask()[3]  # noqa: E731
    else:
        read = functools.partial(getattr(curve, query), dates)
    expected = read()
    stop = threading.Event()

    def flip():
        while not stop.is_set():
            dates[-1] = 2**40
            dates[-1] = TODAY + 400

    flipper = threading.Thread(target=flip)
    flipper.start()
    try:
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            try:
                result = read()
            except ValueError:
                continue
            assert np.array_equal(result, expected)
    finally:
        stop.set()
        flipper.join()
