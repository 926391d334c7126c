"""The engine on arbitrary inputs, and on many threads at once: every call ends in
a curve, a structured failure or ValueError, never a crash (the sanitizer build
runs these too), and a built curve is a well-formed one."""
import datetime as dt
import math
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from hypothesis import given, settings
from hypothesis import strategies as st
from oracles.engine_arguments import history_arguments

from ostrel_curves import CurveSettings, sample_history
from ostrel_curves import _engine
from ostrel_curves.settings import engine_conventions

LAST_ORDINAL = dt.date.max.toordinal()
INT64 = st.integers(-(2**63), 2**63 - 1)
ORDINALS = st.one_of(st.integers(-5, 5), st.integers(LAST_ORDINAL - 5, LAST_ORDINAL + 5),
                     st.integers(1, LAST_ORDINAL), INT64)
COUNTS = st.one_of(st.integers(-3, 600), st.integers(LAST_ORDINAL - 5, LAST_ORDINAL + 5), INT64)
RATES = st.one_of(st.floats(-0.05, 0.2), st.floats(allow_nan=True, allow_infinity=True))
INSTRUMENT = st.tuples(st.integers(-1, 2), st.integers(-1, 5), COUNTS, RATES)

conventions = st.builds(
    lambda lag, compounding, basis, deposit, fixed, months, bracket, xtol: _engine.Conventions(
        spot_lag_days=lag, compounding=_engine.Compounding(compounding), time_basis=_engine.DayCount(basis),
        deposit_day_count=_engine.DayCount(deposit), fixed_day_count=_engine.DayCount(fixed),
        fixed_leg_months=months, lo=min(bracket), hi=max(bracket), xtol=xtol),
    st.integers(0, 10), st.integers(0, 6), st.integers(0, 5), st.integers(0, 5), st.integers(0, 5),
    st.sampled_from([1, 2, 3, 4, 6, 12]),
    st.tuples(st.floats(-1e3, 1e3), st.floats(-1e3, 1e3)).filter(lambda b: b[0] != b[1]),
    st.one_of(st.just(1e-15), st.floats(0, 1), st.just(math.nan)),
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
