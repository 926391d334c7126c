"""The engine's histories (many curves in one call) and its vectorised queries."""
import datetime as dt
import math
import pickle

import numpy as np
import ostrel_core
import pytest
from oracles.engine_arguments import history_arguments

import ostrel
from ostrel_curves import Compounding, CurveSettings, Instrument, build_curve, sample_history, sample_quotes
from ostrel_curves import _engine, engine
from ostrel_curves.engine import engine_conventions
from ostrel_curves.dates import Tenor
from ostrel_curves.view import RateCurveView

START = dt.date(2024, 1, 2)
SETTINGS = CurveSettings(today=START)
CONVENTIONS = engine_conventions(SETTINGS)


def with_failures():
    history = sample_history(START, 12)
    days = list(history)
    history[days[3]] = [q if str(q) != "swap 2Y" else Instrument("swap", Tenor(2, "Y"), 9.0) for q in history[days[3]]]
    history[days[7]] = []
    return history, days


def test_a_history_equals_its_curves_built_one_by_one():
    history, days = with_failures()
    pillar_offsets, dates, instruments, zero_rates, discount_factors, failures, node_rates = _engine.build_history(
        *history_arguments(history), CONVENTIONS)
    assert pillar_offsets.tolist()[0] == 0 and len(pillar_offsets) == len(days) + 1
    assert [index for index, _ in failures] == [3, 7]
    assert [failure.code for _, failure in failures] == [_engine.FailureCode.NO_ROOT, _engine.FailureCode.NO_INSTRUMENTS]
    for k, (today, quotes) in enumerate(history.items()):
        one = _engine.build_curve(today.toordinal(), *engine.encode(quotes), CONVENTIONS)
        span = slice(pillar_offsets[k], pillar_offsets[k + 1])
        if k in (3, 7):
            assert isinstance(one, _engine.BuildFailure) and span.start == span.stop
            continue
        assert dates[span].tolist() == one.pillar_dates.tolist()
        assert instruments[span].tolist() == one.pillar_instruments.tolist()
        assert zero_rates[span].tolist() == one.pillar_zero_rates.tolist()
        assert discount_factors[span].tolist() == one.pillar_discount_factors.tolist()
        assert node_rates[span].tolist() == one.rates.tolist()[1:]  # the nodes after today's


def test_a_failure_survives_pickling_for_the_trip_back_from_a_worker():
    history, days = with_failures()
    failure = _engine.build_history(*history_arguments(history), CONVENTIONS)[5][0][1]
    copy = pickle.loads(pickle.dumps(failure))
    fields = ("code", "instrument", "other", "end_date", "spot", "lo", "hi", "value", "message")
    assert [getattr(copy, f) for f in fields] == [getattr(failure, f) for f in fields]
    assert copy.message == "brent_solve: f(a) and f(b) must have opposite signs"


@pytest.mark.parametrize(
    "change, message",
    [
        (lambda t, c, o: (t, c, o[:-1]), "one more element than todays"),
        (lambda t, c, o: (t, c, [o[0] + 1, *o[1:]]), "from 0 to the number of quotes"),
        (lambda t, c, o: (t, c, [o[0], o[2], o[1], *o[3:]]), "without decreasing"),
        (lambda t, c, o: (t, (c[0], c[1], c[2][:-1], c[3]), o), "the same length"),
        (lambda t, c, o: (t, ([6] * len(c[0]), *c[1:]), o), "kind code 6 is outside 0 to 5"),
        (lambda t, c, o: ([0, *t[1:]], c, o), "today's ordinal 0 is outside"),
    ],
    ids=["offsets short", "offsets start", "offsets decrease", "lengths", "kind", "today"],
)
def test_malformed_history_arguments_raise_value_error(change, message):
    todays, *codes, offsets = history_arguments(sample_history(START, 3))
    todays, codes, offsets = change(todays, tuple(codes), offsets)
    with pytest.raises(ValueError, match=message):
        _engine.build_history(todays, *codes, offsets, CONVENTIONS)


@pytest.mark.parametrize(
    "arguments, message",
    [
        (dict(spot_lag_days=-1), "spot_lag_days"),
        (dict(compounding=_engine.Compounding(7)), "outside 0 to 6"),
        (dict(time_basis=_engine.DayCount(6)), "time_basis code 6"),
        (dict(fixed_leg_months=0), "fixed_leg_months"),
        (dict(payment_lag=-1), "payment_lag must be 0 to 30"),
        (dict(payment_lag=31), "payment_lag must be 0 to 30"),
        (dict(payment_lag=2**40), "payment_lag"),
        (dict(lo=1.0, hi=1.0), "bracket"),
    ],
)
def test_conventions_are_checked(arguments, message):
    with pytest.raises(ValueError, match=message):
        _engine.Conventions(**arguments)


QUERY_SETTINGS = [
    SETTINGS,
    CurveSettings(today=dt.date(2024, 2, 29), spot_lag=0, compounding=Compounding.SEMI_ANNUAL, time_basis="ACTACT"),
    CurveSettings(today=dt.date(2023, 8, 31), compounding=Compounding.SIMPLE, time_basis="US30360"),
]


@pytest.fixture(params=QUERY_SETTINGS, ids=["continuous", "semi-annual", "simple"])
def built(request):
    settings = request.param
    quotes = next(iter(sample_history(settings.today, 1).values()))
    curve = _engine.build_curve(settings.today.toordinal(), *engine.encode(quotes),
                                engine_conventions(settings))
    points = ostrel_core.BDateCurve(curve.keys.tolist(), curve.rates.tolist(), beginning_of_time=settings.today)
    return curve, RateCurveView(points, settings.time_basis, settings.compounding), settings


def query_dates(settings):
    """Before today, today, every day of the first months, then weekly far past the last pillar."""
    first = settings.today.toordinal()
    return [first - 40, first] + list(range(first + 1, first + 200)) + list(range(first + 200, first + 60 * 366, 7))


def test_discount_factors_equal_brate_curve_on_the_traitable_view(built):
    curve, view, settings = built
    ordinals = query_dates(settings)
    expected = [ostrel.BRateCurve.discount_factor(view, dt.date.fromordinal(o)) for o in ordinals]
    assert curve.discount_factors(np.array(ordinals, dtype=np.int64)).tolist() == expected


def test_zero_rates_equal_the_curve_points_read_by_the_core_library(built):
    curve, view, settings = built
    ordinals = query_dates(settings)
    points = view.get("bcurve")
    assert curve.zero_rates(ordinals).tolist() == [points.value(o) for o in ordinals]


def test_forward_rates_run_between_consecutive_dates_from_today(built):
    curve, view, settings = built
    ordinals = [settings.today.toordinal() + d for d in (30, 30, 400, 200, 5000)]  # repeated, then backward
    forwards = curve.forward_rates(ordinals).tolist()
    time_basis = getattr(ostrel.BDayCountConvention, settings.time_basis)
    starts = [settings.today.toordinal(), *ordinals[:-1]]
    expected = []
    for start, end in zip(starts, ordinals):
        d1, d2 = dt.date.fromordinal(start), dt.date.fromordinal(end)
        growth = ostrel.BRateCurve.accrual(view, d2) / ostrel.BRateCurve.accrual(view, d1)
        expected.append(ostrel.compounding_apply(settings.compounding.value, 1, time_basis(d1, d2), growth))
    assert forwards == expected
    assert forwards[1] == 0.0  # a period of no time
    assert all(math.isfinite(f) for f in forwards)


@pytest.mark.parametrize("ordinal", [0, -5, 3652060, 2**40])
def test_queries_refuse_ordinals_outside_the_calendar(built, ordinal):
    curve, _, settings = built
    for query in (curve.discount_factors, curve.zero_rates, curve.forward_rates):
        with pytest.raises(ValueError, match=f"date ordinal {ordinal} at index 1 is outside the years 1 to 9999"):
            query([settings.today.toordinal(), ordinal])


def test_queries_take_an_empty_array(built):
    curve = built[0]
    assert curve.discount_factors(np.array([], dtype=np.int64)).shape == (0,)


@pytest.mark.parametrize(
    "as_given",
    [lambda days: days, lambda days: np.array(days, dtype="datetime64[D]"),
     lambda days: [d.toordinal() for d in days], lambda days: np.array([d.toordinal() for d in days])],
    ids=["dates", "datetime64", "ordinals", "ordinal array"],
)
def test_built_curve_queries_take_every_form_of_dates(as_given):
    built = build_curve(sample_quotes(), SETTINGS)
    days = [START, dt.date(2024, 2, 29), dt.date(2031, 12, 31), dt.date(2090, 6, 1)]
    dates = as_given(days)
    assert built.discount_factors(dates).tolist() == [
        ostrel.BRateCurve.discount_factor(built.view, d) for d in days]
    assert built.zero_rates(dates).tolist() == [built.curve.value(d) for d in days]
    # From the day after today: a forward from today to today spans no time, and is refused.
    assert built.forward_rates(dates[1:]).tolist() == built.engine_curve.forward_rates(
        [d.toordinal() for d in days[1:]]).tolist()
    assert built.discount_factor(days[2]) == built.discount_factors(dates)[2]


@pytest.mark.parametrize("dates, message", [
    ([1.5, 2.5], "^dates are datetime64 values, integer ordinals or dates"),
    ([dt.date(2024, 1, 2), 5], r"^dates at index 1 must be a date \(.*\), not 5$"),
    ([True], "^dates are datetime64 values, integer ordinals or dates"),
])
def test_built_curve_queries_refuse_other_values(dates, message):
    with pytest.raises(TypeError, match=message):
        build_curve(sample_quotes(), SETTINGS).discount_factors(dates)


def test_built_curve_holds_its_points_in_a_date_curve():
    built = build_curve(sample_quotes(), SETTINGS)
    assert built.curve.keys == [START.toordinal()] + [p.date.toordinal() for p in built.pillars]
    assert built.curve.beginning_of_time == START
    assert [built.curve.value(p.date) for p in built.pillars] == [p.zero_rate for p in built.pillars]


@pytest.mark.parametrize("query", ["discount_factors", "zero_rates", "forward_rates"])
def test_a_not_a_time_among_the_dates_is_named_by_its_position(query):
    built = build_curve(sample_quotes(), SETTINGS)
    dates = np.array(["2024-06-01", "2025-06-02", "NaT"], dtype="datetime64[D]")
    with pytest.raises(ValueError, match=r"^dates at index 2: NaT is not a date$"):
        getattr(built, query)(dates)
