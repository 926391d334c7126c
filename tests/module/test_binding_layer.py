"""How the binding layer matches and converts arguments, shown on compounding_apply
and the day-count functions."""
import datetime as dt

import pytest

import ostrel

apply = ostrel.compounding_apply
ACT360 = ostrel.BDayCountConvention.ACT360


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class IntOnly:
    def __int__(self):
        return 3


class FloatOnly:
    def __float__(self):
        return 2.0


class FloatSubclass(float):
    pass


@pytest.mark.parametrize(
    "comp, code",
    [(1, 1), (True, 1), (False, 0), (Index(3), 3), (IntOnly(), 3)],
)
def test_integer_parameters_accept_int_like_objects(comp, code):
    assert apply(comp, 0, 2.0, 0.05) == apply(code, 0, 2.0, 0.05)


@pytest.mark.parametrize("comp", [1.0, FloatSubclass(1.0), 2**31, -(2**31) - 1, "1", None, FloatOnly()])
def test_integer_parameters_refuse_floats_strings_and_out_of_range(comp):
    with pytest.raises(TypeError, match=r"^compounding_apply\(\): incompatible function arguments"):
        apply(comp, 0, 1.0, 0.05)


@pytest.mark.parametrize("t", [2, 2.0, Index(2), FloatOnly(), True + True])
def test_float_parameters_accept_what_float_accepts(t):
    assert apply(0, 0, t, 0.05) == 1.1


@pytest.mark.parametrize("t", ["2.0", None, b"2", [2.0]])
def test_float_parameters_refuse_other_objects(t):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        apply(0, 0, t, 0.05)


def test_refusal_lists_the_single_signature_and_the_arguments():
    with pytest.raises(TypeError) as error:
        apply(1.5, 0, 1.0, 0.05)
    assert str(error.value) == (
        "compounding_apply(): incompatible function arguments. The following argument types are supported:\n"
        "    1. (comp: int, transform: int, t: float, v: float) -> float\n\n"
        "Invoked with: 1.5, 0, 1.0, 0.05"
    )


def test_named_parameters_go_by_position_or_keyword():
    assert apply(v=0.05, t=1.0, transform=0, comp=1) == 1.05
    assert apply(1, 0, v=0.05, t=1) == 1.05
    assert apply(1, 0, 1, 0) == 1.0


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((1, 0, 1.0), {}),
        ((1, 0, 1.0, 0.05, 7), {}),
        ((1, 0, 1.0, 0.05), {"w": 1}),
        ((1, 0, 1.0, 0.05), {"comp": 1}),
    ],
)
def test_argument_mismatches_raise_type_error(args, kwargs):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        apply(*args, **kwargs)


def test_day_count_dates_are_positional_only():
    start, end = dt.date(2020, 1, 1), dt.date(2020, 2, 1)
    assert ACT360(start, end) == 31 / 360
    for kwargs in ({"arg0": start, "arg1": end}, {"d1": start, "d2": end}):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            ACT360(**kwargs)
