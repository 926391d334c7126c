"""The stand-in core object library's Python API: curves, traitable classes and
objects, and the per-thread processor stack."""
import datetime as dt
import threading

import pytest

import ostrel_core
from ostrel_core import BDateCurve, BTraitable, BTraitableClass


def test_curve_holds_its_points_and_beginning_of_time():
    curve = BDateCurve([1, 5], [0.1, 0.5], beginning_of_time=dt.date(2024, 1, 2))
    assert (curve.keys, curve.values, len(curve)) == ([1, 5], [0.1, 0.5], 2)
    assert curve.beginning_of_time == curve.beginning_of_time_as_date() == dt.date(2024, 1, 2)
    keys = curve.keys
    keys.append(9)
    assert curve.keys == [1, 5], "keys are a new list"
    curve.beginning_of_time = None
    assert curve.beginning_of_time_as_date() is None
    assert BDateCurve().beginning_of_time is None


@pytest.mark.parametrize(
    "keys, values",
    [([1, 2], [0.1]), ([2, 1], [0.1, 0.2]), ([1, 1], [0.1, 0.2])],
)
def test_curve_constructor_refuses_misaligned_or_unsorted_points(keys, values):
    with pytest.raises(ValueError):
        BDateCurve(keys, values)


@pytest.mark.parametrize("when", ["2024-01-02", 738887, dt.time()])
def test_beginning_of_time_must_be_a_date(when):
    with pytest.raises(TypeError, match="beginning_of_time must be a datetime.date or None"):
        BDateCurve(beginning_of_time=when)
    curve = BDateCurve()
    with pytest.raises(TypeError):
        curve.beginning_of_time = when


@pytest.mark.parametrize(
    "at, expected",
    [
        (0, 1.0),  # flat before the first point
        (10, 1.0),
        (15, 1.5),
        (12, (2.0 - 1.0) * (2 / 10) + 1.0),
        (20, 2.0),
        (27, 2.0 + (5.0 - 2.0) * 0.7),
        (30, 5.0),
        (10**6, 5.0),  # flat after the last point
    ],
)
def test_curve_value_interpolates_linearly_in_the_key(at, expected):
    curve = BDateCurve([10, 20, 30], [1.0, 2.0, 5.0])
    assert curve.value(at) == pytest.approx(expected, rel=1e-15)


def test_curve_value_at_a_date_uses_its_ordinal():
    day = dt.date(2024, 3, 1)
    curve = BDateCurve([day.toordinal() - 1, day.toordinal() + 1], [0.0, 1.0])
    assert curve.value(day) == 0.5
    assert curve.value(dt.datetime(2024, 3, 1, 12)) == 0.5


def test_curve_value_errors():
    with pytest.raises(ValueError, match="the curve has no points"):
        BDateCurve().value(1)
    with pytest.raises(TypeError, match="datetime.date or an int ordinal"):
        BDateCurve([1], [1.0]).value("2024-01-01")


@pytest.mark.parametrize(
    "points, key, value, keys, values",
    [
        ([], 5, 0.5, [5], [0.5]),
        ([(1, 0.1), (3, 0.3)], 0, 9.0, [0, 1, 3], [9.0, 0.1, 0.3]),
        ([(1, 0.1), (3, 0.3)], 4, 9.0, [1, 3, 4], [0.1, 0.3, 9.0]),
        ([(1, 0.1), (3, 0.3)], 2, 9.0, [1, 2, 3], [0.1, 9.0, 0.3]),
        ([(1, 0.1), (3, 0.3)], 3, 9.0, [1, 3], [0.1, 9.0]),
        ([(0, 0.0), (3, 0.3)], -2, 9.0, [-2, 0, 3], [9.0, 0.0, 0.3]),
        ([(-(2**31), 0.0)], 2**31 - 1, 9.0, [-(2**31), 2**31 - 1], [0.0, 9.0]),
    ],
)
def test_set_point_keeps_keys_sorted_and_values_aligned(points, key, value, keys, values):
    curve = BDateCurve([k for k, _ in points], [v for _, v in points])
    curve.set_point(key, value)
    assert (curve.keys, curve.values) == (keys, values)


def test_set_point_twice_at_one_key_keeps_the_second_value():
    curve = BDateCurve()
    curve.set_point(7, 1.0)
    curve.set_point(7, 2.0)
    assert (curve.keys, curve.values) == ([7], [2.0])


def test_traitable_class_and_objects():
    cls = BTraitableClass("Curve", ["a", "b"])
    assert cls.traits == ["a", "b"]
    assert cls.ident == "Curve"
    marker = object()
    assert BTraitableClass("Curve", [], ident=marker).ident is marker
    obj = BTraitable(cls, a=1)
    obj.set("b", [2])
    assert (obj.get("a"), obj.get("b")) == (1, [2])
    assert obj.traitable_class.ident == "Curve"
    with pytest.raises(ValueError, match="'c' is not a trait of Curve"):
        obj.set("c", 3)
    with pytest.raises(ValueError):
        BTraitable(cls, c=3)
    with pytest.raises(AttributeError, match="trait 'a' holds no value"):
        BTraitable(cls).get("a")


@pytest.mark.parametrize("traits", [["a", "a"], [""]])
def test_traitable_class_refuses_bad_trait_names(traits):
    with pytest.raises(ValueError):
        BTraitableClass("Curve", traits)


def test_traitable_keeps_its_class_alive():
    obj = BTraitable(BTraitableClass("Transient", ["a"]), a=1)
    assert obj.traitable_class.ident == "Transient"


def test_traitables_can_be_subclassed():
    class Named(BTraitable):
        def __init__(self, cls, label):
            super().__init__(cls, a=label)

    assert Named(BTraitableClass("C", ["a"]), "x").get("a") == "x"


def test_processor_stack_controls_act_on_the_calling_thread_only():
    ostrel_core.clear_processor_stack()
    ostrel_core.push_null_processor()
    ostrel_core.push_null_processor()
    assert ostrel_core.processor_stack_depth() == 2
    seen = []
    thread = threading.Thread(target=lambda: seen.append(ostrel_core.processor_stack_depth()))
    thread.start()
    thread.join()
    assert seen == [0]
    ostrel_core.clear_processor_stack()
    assert ostrel_core.processor_stack_depth() == 0
    assert isinstance(ostrel_core.default_processors_created(), int)
