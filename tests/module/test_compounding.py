"""compounding_apply: the fourteen conversions, to the last bit."""
import itertools
import math

import pytest
from oracles.formulas import ACCRUAL_TO_RATE as ACCRUAL_TO_RATE_FORMULAS
from oracles.formulas import RATE_TO_ACCRUAL as RATE_TO_ACCRUAL_FORMULAS

import ostrel

C = ostrel.BCompounding
RATE_TO_ACCRUAL = ostrel.BCompoundTransform.RATE_TO_ACCRUAL
ACCRUAL_TO_RATE = ostrel.BCompoundTransform.ACCRUAL_TO_RATE
apply = ostrel.compounding_apply

TIMES = [1 / 360, 0.25, 0.7534246575342466, 1.0, 2.0, 7.3, 30.0]
RATES = [-0.013, 0.0, 0.0123456789, 0.05, 0.37]
ACCRUALS = [0.61, 0.999, 1.0, 1.0123456789, 1.37, 4.2]


@pytest.mark.parametrize("comp", range(7))
def test_rate_to_accrual_is_bit_exact(comp):
    for t, r in itertools.product(TIMES, RATES):
        assert apply(comp, RATE_TO_ACCRUAL, t, r) == RATE_TO_ACCRUAL_FORMULAS[comp](t, r), (t, r)


@pytest.mark.parametrize("comp", range(7))
def test_accrual_to_rate_is_bit_exact(comp):
    for t, a in itertools.product(TIMES, ACCRUALS):
        assert apply(comp, ACCRUAL_TO_RATE, t, a) == ACCRUAL_TO_RATE_FORMULAS[comp](t, a), (t, a)


@pytest.mark.parametrize(
    "comp, expected",
    list(zip(range(7), [1.1, 1.1025, 1.103812890625, 1.104486101181, 1.104941335558, 1.105117820169, 1.105170918076])),
)
def test_two_years_at_five_percent(comp, expected):
    assert apply(comp, RATE_TO_ACCRUAL, 2.0, 0.05) == pytest.approx(expected, abs=1e-12)


def test_one_year_examples():
    assert apply(C.ANNUAL, RATE_TO_ACCRUAL, 1.0, 0.05) == 1.05
    assert apply(C.MONTHLY, RATE_TO_ACCRUAL, 1.0, 0.12) == pytest.approx(1.126825030132, abs=1e-12)


@pytest.mark.parametrize("comp", range(7))
def test_round_trip_returns_the_rate(comp):
    accrual = apply(comp, RATE_TO_ACCRUAL, 2.0, 0.05)
    assert abs(apply(comp, ACCRUAL_TO_RATE, 2.0, accrual) - 0.05) < 1e-15


@pytest.mark.parametrize("comp, t, v", list(itertools.product(range(7), [0.0, -0.0], [5.0, 0.0, -1.0, math.nan, math.inf])))
def test_zero_period_gives_rate_zero_whatever_the_accrual(comp, t, v):
    rate = apply(comp, ACCRUAL_TO_RATE, t, v)
    assert rate == 0.0 and math.copysign(1.0, rate) == 1.0


@pytest.mark.parametrize("comp", range(7))
def test_zero_period_gives_accrual_one(comp):
    assert apply(comp, RATE_TO_ACCRUAL, 0.0, 0.05) == 1.0


@pytest.mark.parametrize("comp", range(7))
def test_nan_period_is_not_zero(comp):
    assert math.isnan(apply(comp, ACCRUAL_TO_RATE, math.nan, 1.05))


def test_nothing_is_clamped():
    assert apply(C.ANNUAL, ACCRUAL_TO_RATE, 1.0, 0.0) == -1.0
    assert math.isnan(apply(C.ANNUAL, ACCRUAL_TO_RATE, 3.0, -2.0))
    assert math.isnan(apply(C.ANNUAL, RATE_TO_ACCRUAL, 0.5, -2.0))  # negative base
    assert apply(C.CONTINUOUS, ACCRUAL_TO_RATE, 1.0, 0.0) == -math.inf
    assert apply(C.SIMPLE, ACCRUAL_TO_RATE, 1e-320, 2.0) == math.inf


@pytest.mark.parametrize(
    "comp, transform, message",
    [
        (7, 0, "compounding code 7 is outside 0 to 6"),
        (-1, 1, "compounding code -1 is outside 0 to 6"),
        (2**31 - 1, 0, "compounding code 2147483647 is outside 0 to 6"),
        (0, 2, "compounding transform code 2 is outside 0 to 1"),
        (6, -1, "compounding transform code -1 is outside 0 to 1"),
    ],
)
def test_codes_outside_the_table_raise_value_error(comp, transform, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        apply(comp, transform, 1.0, 0.05)
