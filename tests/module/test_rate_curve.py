"""BRateCurve queries on a traitable whose traits describe a rate curve."""
import datetime as dt
import math

import pytest
from conftest import RATE_CURVE_TRAITS, Compounding

import ostrel
from ostrel_core import BDateCurve, BTraitable, BTraitableClass

Q = ostrel.BRateCurve
ACT360 = ostrel.BDayCountConvention.ACT360
TODAY, D1, D2 = dt.date(2024, 1, 2), dt.date(2024, 4, 1), dt.date(2024, 6, 30)


@pytest.fixture
def curve_object(rate_curve_class, flat_curve):
    return BTraitable(rate_curve_class, bcurve=flat_curve, dc_convention=ACT360, compounding=Compounding.SIMPLE)


def test_worked_example_is_bit_exact(curve_object):
    assert Q.accrual(curve_object, D1) == 1.01
    assert Q.accrual(curve_object, D2) == 1.025
    assert Q.discount_factor(curve_object, D2) == 0.9756097560975611
    assert Q.accrual_fwd(curve_object, D1, D2) == 1.0148514851485149
    assert Q.accrual_fwd(curve_object, D2, D1) == 1.0148514851485149
    assert Q.discount_factor_fwd(curve_object, D1, D2) == 0.9853658536585367
    assert Q.discount_factor_fwd(curve_object, D2, D1) == 1.0148514851485146


def test_explicit_today_matches_the_beginning_of_time(curve_object):
    for query, dates in [(Q.accrual, (D2,)), (Q.discount_factor, (D2,)), (Q.accrual_fwd, (D1, D2)),
                         (Q.discount_factor_fwd, (D1, D2))]:
        assert query(curve_object, *dates, TODAY) == query(curve_object, *dates) == query(curve_object, *dates, today=None)


def test_keyword_arguments(curve_object):
    assert Q.accrual(self=curve_object, d=D1, today=TODAY) == 1.01
    assert Q.accrual_fwd(curve_object, d2=D2, d1=D1) == 1.0148514851485149


def test_queries_do_not_bind_through_an_instance(curve_object):
    class Holder(BTraitable):
        accrual = vars(ostrel.BRateCurve)["accrual"]

    holder = Holder(BTraitableClass("Holder", []))
    assert holder.accrual(curve_object, D1) == 1.01


def test_other_compounding_and_day_count(rate_curve_class, flat_curve):
    obj = BTraitable(rate_curve_class, bcurve=flat_curve, dc_convention=ostrel.BDayCountConvention.ACT365,
                     compounding=Compounding.CONTINUOUS)
    expected = ostrel.compounding_apply(6, 0, ostrel.BDayCountConvention.ACT365(TODAY, D2), 0.05)
    assert Q.accrual(obj, D2) == expected
    assert Q.discount_factor(obj, D2) == 1.0 / expected


def only_curve(flat_curve, today_set=True):
    if not today_set:
        flat_curve.beginning_of_time = None
    return BTraitable(BTraitableClass("OnlyCurve", ["bcurve"]), bcurve=flat_curve)


@pytest.mark.parametrize("query", [Q.accrual, Q.discount_factor])
def test_date_equal_to_today_needs_no_other_trait(query, flat_curve):
    obj = only_curve(flat_curve)
    assert query(obj, TODAY) == 1.0
    assert query(obj, D2, D2) == 1.0


def test_equal_forward_dates_read_nothing():
    bare = BTraitable(BTraitableClass("Bare", []))
    assert Q.accrual_fwd(bare, D1, D1) == 1.0
    assert Q.accrual_fwd(bare, D1, dt.date(2024, 4, 1)) == 1.0


def test_forward_accrual_from_today_is_not_divided(curve_object):
    assert Q.accrual_fwd(curve_object, TODAY, D2) == Q.accrual(curve_object, D2)
    assert Q.discount_factor_fwd(curve_object, TODAY, D2) == Q.discount_factor(curve_object, D2)
    assert Q.discount_factor_fwd(curve_object, D1, D1) == 1.0


@pytest.mark.parametrize(
    "query, dates",
    [(Q.accrual, (D2,)), (Q.discount_factor, (D2,)), (Q.accrual_fwd, (D1, D2)), (Q.discount_factor_fwd, (D1, D2))],
)
def test_unset_beginning_of_time_without_today(query, dates, rate_curve_class, flat_curve):
    flat_curve.beginning_of_time = None
    calls = []
    obj = BTraitable(rate_curve_class, bcurve=flat_curve, dc_convention=lambda *a: calls.append(a) or 0.5,
                     compounding=Compounding.SIMPLE)
    with pytest.raises(ValueError, match="^beginning_of_time is not set$"):
        query(obj, *dates)
    assert calls == []
    # An explicit today never asks for it.
    assert query(obj, *dates, TODAY) > 0


def test_beginning_of_time_error_comes_after_reading_the_curve():
    obj = BTraitable(BTraitableClass("NoCurve", ["dc_convention"]))
    with pytest.raises(TypeError, match="^Unknown trait NoCurve.bcurve$"):
        Q.accrual(obj, D2)


class Recorder:
    """A day count that records its calls, and a compounding whose value reads are counted."""

    def __init__(self, fraction=0.5):
        self.calls = []
        self.value_reads = 0
        self.fraction = fraction

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return self.fraction

    @property
    def value(self):
        self.value_reads += 1
        return 0


def test_day_count_gets_today_then_the_date(rate_curve_class, flat_curve):
    recorder = Recorder()
    obj = BTraitable(rate_curve_class, bcurve=flat_curve, dc_convention=recorder, compounding=recorder)
    before = dt.date(2023, 12, 1)
    Q.accrual(obj, before)
    assert recorder.calls == [((TODAY, before), {})]


def test_traits_are_read_once_per_forward_accrual_and_per_accrual(rate_curve_class, flat_curve):
    recorder = Recorder()
    obj = BTraitable(rate_curve_class, bcurve=flat_curve, dc_convention=recorder, compounding=recorder)
    Q.accrual_fwd(obj, D2, D1)
    assert recorder.value_reads == 1
    assert recorder.calls == [((TODAY, D2), {}), ((TODAY, D1), {})]
    recorder.calls.clear()
    Q.discount_factor_fwd(obj, D1, D2)
    assert recorder.value_reads == 3
    assert recorder.calls == [((TODAY, D2), {}), ((TODAY, D1), {})]


def test_dates_are_passed_through_untouched(rate_curve_class):
    curve = BDateCurve([0, 100], [0.0, 0.1])
    obj = BTraitable(rate_curve_class, bcurve=curve, dc_convention=lambda a, b: (b - a) / 100,
                     compounding=Compounding.SIMPLE)
    assert Q.accrual(obj, 50, 0) == 0.5 * 0.05 + 1.0


def test_zero_accrual_gives_an_infinite_discount_factor(rate_curve_class):
    obj = BTraitable(rate_curve_class, bcurve=BDateCurve([1], [-1.0]), dc_convention=lambda a, b: 1.0,
                     compounding=Compounding.SIMPLE)
    assert Q.discount_factor(obj, D1, TODAY) == math.inf


class Unorderable:
    def __eq__(self, other):
        raise ArithmeticError("cannot compare")


def raising_day_count(a, b):
    raise LookupError("calendar missing")


class FloatValue:
    value = 1.0


class BigValue:
    value = 7


FAILURES = [
    # trait changes, exception, message pattern
    ({"bcurve": 5}, RuntimeError, "^Unable to cast Python instance of type <class 'int'>"),
    ({"bcurve": None}, TypeError, '^trait "bcurve" holds None, not a BDateCurve$'),
    ({"bcurve": BDateCurve.__new__(BDateCurve)}, RuntimeError,
     "^Unable to cast Python instance of type <class 'ostrel_core.BDateCurve'>"),
    ({"dc_convention": lambda a, b: "0.5"}, RuntimeError, "^Unable to cast Python instance of type <class 'str'>"),
    ({"dc_convention": 5}, TypeError, "not callable"),
    ({"dc_convention": raising_day_count}, LookupError, "calendar missing"),
    ({"compounding": 1}, AttributeError, "value"),
    ({"compounding": FloatValue()}, RuntimeError, "^Unable to cast Python instance of type <class 'float'>"),
    ({"compounding": BigValue()}, ValueError, "^compounding code 7 is outside 0 to 6$"),
]


@pytest.mark.parametrize("changes, exception, message", FAILURES)
@pytest.mark.parametrize("query", [Q.accrual, Q.discount_factor, Q.accrual_fwd, Q.discount_factor_fwd])
def test_failure_table(query, changes, exception, message, rate_curve_class, flat_curve):
    traits = dict(bcurve=flat_curve, dc_convention=ACT360, compounding=Compounding.SIMPLE)
    traits.update(changes)
    obj = BTraitable(rate_curve_class, **traits)
    dates = (D1, D2) if query in (Q.accrual_fwd, Q.discount_factor_fwd) else (D2,)
    with pytest.raises(exception, match=message):
        query(obj, *dates, TODAY)


@pytest.mark.parametrize("missing", RATE_CURVE_TRAITS)
def test_missing_traits(missing, flat_curve):
    traits = [t for t in RATE_CURVE_TRAITS if t != missing]
    values = dict(bcurve=flat_curve, dc_convention=ACT360, compounding=Compounding.SIMPLE)
    obj = BTraitable(BTraitableClass("RateCurve", traits), **{t: values[t] for t in traits})
    with pytest.raises(TypeError, match=f"^Unknown trait RateCurve.{missing}$"):
        Q.accrual(obj, D2)


def test_a_declared_trait_without_value_is_the_processors_error(rate_curve_class, flat_curve):
    obj = BTraitable(rate_curve_class, bcurve=flat_curve, compounding=Compounding.SIMPLE)
    with pytest.raises(AttributeError, match="trait 'dc_convention' of RateCurve holds no value"):
        Q.accrual(obj, D2)


def test_a_raising_date_comparison_propagates(curve_object):
    with pytest.raises(ArithmeticError, match="cannot compare"):
        Q.accrual(curve_object, Unorderable())
    with pytest.raises(ArithmeticError):
        Q.accrual_fwd(curve_object, Unorderable(), D1)


@pytest.mark.parametrize("query", [Q.accrual, Q.accrual_fwd, Q.discount_factor, Q.discount_factor_fwd])
@pytest.mark.parametrize("self", [None, 1, BDateCurve()])
def test_self_must_be_a_traitable(query, self):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        query(self, D1, D2)


def test_dates_may_be_none(rate_curve_class):
    calls = []
    curve = BDateCurve([1], [0.05])
    obj = BTraitable(rate_curve_class, bcurve=curve, dc_convention=lambda a, b: calls.append((a, b)) or 1.0,
                     compounding=Compounding.SIMPLE)
    assert Q.accrual_fwd(obj, None, None) == 1.0
    with pytest.raises(TypeError, match="datetime.date or an int ordinal"):
        Q.accrual(obj, None, 0)
