"""Live curves: quotes moved one or a few at a time, each change re-solved from
the first pillar it reaches, against a new build of the same quotes to the
last bit; the refusals of bad changes and a failed change's rollback."""
import dataclasses
import datetime as dt
import math
import random
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

from ostrel_curves import (CurveBuildError, CurveSettings, Instrument, LiveCurve, _engine, build_curve, quote_risk,
                           read_quotes, sample_quotes)
from ostrel_curves.dates import ContractMonth, Dated, Tenor
from ostrel_curves.engine import encoded_quotes, engine_inputs

EXAMPLES = Path(__file__).parents[2] / "examples"
TODAY = dt.date(2024, 1, 2)
CURVE_ARRAYS = ("keys", "rates", "pillar_dates", "pillar_instruments", "pillar_zero_rates", "pillar_discount_factors")
QUERY_DATES = [dt.date(2024, 1, 5), dt.date(2026, 7, 1), dt.date(2034, 1, 4), dt.date(2051, 3, 3),
               dt.date(2070, 1, 2)]


def assert_same_curve(live, settings):
    fresh = build_curve(live.quotes, settings).engine_curve
    mine = live.curve.engine_curve
    for name in CURVE_ARRAYS:
        assert getattr(mine, name).tobytes() == getattr(fresh, name).tobytes(), name


def moved_rate(quote, rng):
    """A quote's rate moved by up to 5bp (a future's price by up to 0.05)."""
    return quote.rate + rng.uniform(-5e-2, 5e-2) if quote.kind == "future" else quote.rate + rng.uniform(-5e-4, 5e-4)


# Both interpolations, swaps solved on the curve, and lagged OIS beside futures read past their pillars.
MARKETS = {
    "linear-zero": (sample_quotes, CurveSettings(today=TODAY)),
    "log-linear-discount": (sample_quotes, CurveSettings(today=TODAY, interpolation="log-linear-discount")),
    "usd-sofr futures": (lambda: read_quotes(EXAMPLES / "sofr_futures_quotes.csv"),
                         CurveSettings(today=TODAY, market="usd-sofr")),
    "usd-sofr futures, log-linear": (lambda: read_quotes(EXAMPLES / "sofr_futures_quotes.csv"),
                                     CurveSettings(today=TODAY, market="usd-sofr",
                                                   interpolation="log-linear-discount")),
    # Solved for every pillar at once: each change solves them all again.
    "monotone-convex": (sample_quotes, CurveSettings(today=TODAY, interpolation="monotone-convex")),
    "linear-zero with a jump": (sample_quotes, CurveSettings(today=TODAY, jumps=[(dt.date(2024, 12, 31), 0.9999)])),
}


@pytest.mark.parametrize("market", MARKETS)
def test_every_change_gives_the_curve_a_new_build_gives(market):
    make_quotes, settings = MARKETS[market]
    quotes = list(make_quotes())
    live = LiveCurve(quotes, settings)
    rng = random.Random(market)
    for step in range(150):
        current = live.quotes
        if step % 4 == 3:  # a few at once
            live.set_quotes({i: moved_rate(current[i], rng) for i in rng.sample(range(len(current)), 3)})
        else:
            i = rng.randrange(len(current))
            live.set_quote(i, moved_rate(current[i], rng))
        assert_same_curve(live, settings)
    assert live.quotes != tuple(quotes)


def test_a_change_is_solved_from_its_own_pillar():
    quotes = sample_quotes()
    live = LiveCurve(quotes, CurveSettings(today=TODAY))
    by_position = live.curve.engine_curve.pillar_instruments.tolist()
    for position in (29, 17, 0):
        index = by_position[position]
        live.set_quote(index, quotes[index].rate + 1e-5)
        assert live.resumed_at == position
    live.set_quotes({by_position[20]: 0.04, by_position[8]: 0.05})
    assert live.resumed_at == 8
    live.set_quote(by_position[8], 0.05)  # the same rate: nothing to solve again
    assert live.resumed_at == len(quotes)


def test_queries_and_risk_follow_the_current_quotes():
    settings = CurveSettings(today=TODAY)
    live = LiveCurve(sample_quotes(), settings)
    before = live.curve
    live.set_quote(20, 0.031)
    fresh = build_curve(live.quotes, settings)
    for query in ("discount_factors", "zero_rates", "forward_rates"):
        assert getattr(live, query)(QUERY_DATES).tolist() == getattr(fresh, query)(QUERY_DATES).tolist()
    assert live.quotes[20].rate == 0.031 and before.quotes[20].rate != 0.031  # a curve given out stays
    assert before.zero_rates(QUERY_DATES).tolist() != live.zero_rates(QUERY_DATES).tolist()
    expected = quote_risk(fresh.quotes, settings, QUERY_DATES)
    risk = live.risk(QUERY_DATES)
    assert np.array_equal(risk.zero_rate_sensitivities, expected.zero_rate_sensitivities)
    assert np.array_equal(risk.discount_factor_sensitivities, expected.discount_factor_sensitivities)


def test_the_engines_one_rate_change_solves_as_a_change_of_every_rate():
    quotes, settings = sample_quotes(), CurveSettings(today=TODAY)
    encoded = encoded_quotes(quotes)
    one, every = (_engine.live_build(*engine_inputs(quotes, settings), **encoded.starts) for _ in range(2))
    rates = encoded.codes[3].copy()
    rates[20] += 1e-4
    assert one.set_rate(20, rates[20]) is None and every.update(rates) is None
    assert one.resumed_at == every.resumed_at
    for name in CURVE_ARRAYS:
        assert getattr(one.curve(), name).tobytes() == getattr(every.curve(), name).tobytes(), name
    assert one.set_rate(20, rates[20]) is None and one.resumed_at == len(quotes)  # the same bits: nothing to solve
    with pytest.raises(ValueError, match="no quote at index 30: the live build has 30 quotes"):
        one.set_rate(30, 0.04)


def outcome(query, dates):
    """What a query gives: its values' bits, or the kind and words of its refusal."""
    try:
        return query(dates).tobytes()
    except (TypeError, ValueError) as error:
        return type(error), str(error)


LAST_DAY = dt.date.max.toordinal()


# Ordinals in a list, which the live curve passes to its engine as they are, beside what it converts.
@pytest.mark.parametrize("dates", [
    [TODAY.toordinal(), dt.date(2060, 1, 2).toordinal(), LAST_DAY],
    [],
    [dt.date(2030, 1, 2).toordinal(), TODAY.toordinal() - 1],
    [LAST_DAY + 1],
    [10**30],
    [True],
    [dt.date(2030, 1, 2).toordinal(), 1.5],
    [dt.date(2030, 1, 2).toordinal(), dt.date(2031, 1, 2)],
    np.array([dt.date(2030, 1, 2).toordinal(), TODAY.toordinal() - 1]),
    (dt.date(2030, 1, 2).toordinal(),),
], ids=["ordinals", "none", "before-today", "past-the-last-day", "huge", "bool", "float", "with-a-date",
        "array-before-today", "tuple"])
@pytest.mark.parametrize("query", ["discount_factors", "zero_rates"])
def test_queries_answer_and_refuse_dates_as_a_built_curve_does(query, dates):
    settings = CurveSettings(today=TODAY)
    live = LiveCurve(sample_quotes(), settings)
    live.set_quote(29, 0.0363)
    built = build_curve(live.quotes, settings)
    assert outcome(getattr(live, query), dates) == outcome(getattr(built, query), dates)


@pytest.mark.parametrize("change, words", [
    ({30: 0.04}, "no quote at index 30"),
    ({-31: 0.04}, "no quote at index -31"),
    ({True: 0.04}, "index must be an integer, not True"),
    ({"2": 0.04}, "index must be an integer, not '2'"),
    ({2: math.nan}, "quote 2 (deposit 3W): rate must be finite, not nan"),
    ({2: "0.04"}, "quote 2 (deposit 3W): rate must be a number"),
    ({2: False}, "quote 2 (deposit 3W): rate must be a number"),
    ({3: 0.04, 40: 0.04}, "no quote at index 40"),
])
def test_a_bad_index_or_rate_is_refused_and_changes_nothing(change, words):
    live = LiveCurve(sample_quotes(), CurveSettings(today=TODAY))
    before = (live.quotes, live.zero_rates(QUERY_DATES).tolist())
    with pytest.raises(ValueError) as raised:
        live.set_quotes(change)
    assert words in str(raised.value)
    assert (live.quotes, live.zero_rates(QUERY_DATES).tolist()) == before
    if len(change) == 1:
        with pytest.raises(ValueError, match="index|rate"):
            live.set_quote(*next(iter(change.items())))


def test_a_future_price_out_of_bounds_is_refused():
    live = LiveCurve(read_quotes(EXAMPLES / "sofr_futures_quotes.csv"), CurveSettings(today=TODAY, market="usd-sofr"))
    with pytest.raises(ValueError, match=r"quote 1 \(future 1M:2024-02\): rate: "):
        live.set_quote(1, 250.0)


@pytest.mark.parametrize("quick", [True, False], ids=["set_quote", "set_quotes"])
def test_a_failed_change_leaves_the_last_good_curve(quick):
    settings = CurveSettings(today=TODAY)
    live = LiveCurve(sample_quotes(), settings)
    live.set_quote(20, 0.0401)
    good = (live.quotes, live.zero_rates(QUERY_DATES).tolist())
    with pytest.raises(CurveBuildError, match=r"swap 5Y ending 2029-01-04, quote 40.0: no zero rate in \[-1.0, 1.0\]"):
        live.set_quote(18, 40.0) if quick else live.set_quotes({18: 40.0, 25: 0.03})
    assert (live.quotes, live.zero_rates(QUERY_DATES).tolist()) == good
    assert_same_curve(live, settings)
    # The engine starts again no later than where the failure left its pillars.
    live.set_quote(29, 0.033)
    assert_same_curve(live, settings)


def test_a_curve_that_cannot_be_built_is_refused_at_the_start():
    quotes = list(sample_quotes())
    quotes[4] = dataclasses.replace(quotes[4], rate=40.0)
    with pytest.raises(CurveBuildError, match="no zero rate"):
        LiveCurve(quotes, CurveSettings(today=TODAY))


@pytest.mark.parametrize("interpolation", ["linear-zero", "log-linear-discount"])
def test_a_change_after_a_future_read_past_its_pillar_redoes_its_repeat_passes(interpolation):
    # August 2025's contract reads 2 September's rate past its pillar (1
    # September, Labor Day): a change to a later quote moves it, so the curve
    # is solved again from its pillar, repeat passes and all.
    quotes = [Instrument("deposit", Tenor(1, "W"), 0.0431), Instrument("future", ContractMonth(1, 2025, 8), 96.40),
              Instrument("future", ContractMonth(1, 2025, 9), 96.50), Instrument("ois", Tenor(1, "Y"), 0.038),
              Instrument("ois", Tenor(2, "Y"), 0.037)]
    settings = CurveSettings(today=dt.date(2025, 6, 16), market="usd-sofr", interpolation=interpolation)
    live = LiveCurve(quotes, settings)
    rng = random.Random(interpolation)
    for index, first in [(4, 1), (2, 1), (1, 1), (0, 0), (3, 1)]:
        live.set_quote(index, moved_rate(live.quotes[index], rng))
        assert live.resumed_at == first
        assert_same_curve(live, settings)


@pytest.mark.parametrize("payment_lag", [0, 2])
def test_quotes_that_read_only_up_to_their_pillars_are_solved_once(payment_lag):
    # Dated OIS starting past earlier pillars, lagged OIS and a one-month
    # future whose month ends on a business day read nothing past their
    # pillars: a change to the last quote solves its pillar alone.
    quotes = [Instrument("future", ContractMonth(1, 2025, 7), 95.70), Instrument("ois", Tenor(1, "Y"), 0.038),
              Instrument("ois", Dated(Tenor(18, "M"), Tenor(2, "Y")), 0.0372), Instrument("ois", Tenor(3, "Y"), 0.0365),
              Instrument("ois", Dated(Tenor(4, "Y"), Tenor(5, "Y")), 0.036)]
    settings = CurveSettings(today=dt.date(2025, 6, 16), market="usd-sofr", payment_lag=payment_lag)
    live = LiveCurve(quotes, settings)
    live.set_quote(4, 0.0361)
    assert live.resumed_at == 4
    assert_same_curve(live, settings)


# In a child process (tests/curves/live_threads.py), whose crash fails the test
# rather than the run, within a time limit: writers moving quotes at once (some
# to a rate that builds no curve) while readers check every value they read.
@pytest.mark.parametrize("subject", ["live-writers", "live", "engine"])
def test_threads_updating_and_reading_at_once_read_only_complete_curves(subject):
    script = Path(__file__).with_name("live_threads.py")
    done = subprocess.run([sys.executable, str(script), subject, "600"], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, f"exit status {done.returncode}: {done.stderr[-3000:]}"
