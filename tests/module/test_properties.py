"""Properties over generated inputs: compounding round trips, the sign rules of
the actual-day conventions, bootstraps that reproduce their quotes, and failed
bootstraps that leave the curve untouched."""
import datetime as dt
import math

from conftest import Compounding
from hypothesis import assume, given, settings
from hypothesis import strategies as st

import ostrel
from ostrel_core import BDateCurve

apply = ostrel.compounding_apply
codes = st.integers(0, 6)
times = st.floats(1 / 365, 50.0)
rates = st.floats(-0.05, 0.3)
dates = st.dates(dt.date(1900, 1, 1), dt.date(2200, 12, 31))
conventions = st.sampled_from(["ACT360", "ACT365", "ACTACT"])


@given(codes, times, rates)
def test_rate_to_accrual_and_back(code, t, rate):
    # Simple accruals may reach zero or below (1 + t r); the inverse still holds.
    accrual = apply(code, 0, t, rate)
    assert math.isclose(apply(code, 1, t, accrual), rate, rel_tol=1e-9, abs_tol=1e-12)


@given(codes, times, st.floats(0.2, 20.0))
def test_accrual_to_rate_and_back(code, t, accrual):
    rate = apply(code, 1, t, accrual)
    assume(math.isfinite(rate))  # a short period can need a rate beyond the doubles
    # Next to a periodic pole the base 1 + r/m keeps only a few significant
    # digits, and the accrual back from it cannot be closer than they allow.
    assume(code == 0 or rate > -(1 - 1e-6) * {1: 1, 2: 2, 3: 4, 4: 12, 5: 52, 6: math.inf}[code])
    assert math.isclose(apply(code, 0, t, rate), accrual, rel_tol=1e-9)


@given(codes, st.floats(allow_nan=True), st.sampled_from([0.0, -0.0]))
def test_zero_period_rate_is_zero(code, accrual, t):
    assert apply(code, 1, t, accrual) == 0.0


@given(conventions, dates, dates)
def test_actual_day_conventions_are_antisymmetric_and_signed(name, start, end):
    convention = getattr(ostrel.BDayCountConvention, name)
    forward = convention(start, end)
    assert convention(end, start) == -forward
    assert math.copysign(1, forward) == math.copysign(1, end.toordinal() - start.toordinal()) or forward == 0.0
    assert (forward == 0.0) == (start == end)


@given(st.sampled_from(["ACT365", "ACTACT"]), dates, dates, dates)
def test_actual_fractions_add_up_over_a_year_basis(name, a, b, c):
    # ACT365 is additive exactly in days; ACTACT to rounding.
    convention = getattr(ostrel.BDayCountConvention, name)
    assert math.isclose(convention(a, b) + convention(b, c), convention(a, c), rel_tol=1e-12, abs_tol=1e-12)


deposits = st.fixed_dictionaries({
    "t_today_end": st.floats(0.05, 5.0),
    "start_share": st.floats(0.0, 0.9),
    "quote": st.floats(-0.01, 0.2),
    "comp": st.sampled_from(list(Compounding)),
    "quot_comp": st.sampled_from(list(Compounding)),
    "gap_frac": st.one_of(st.just(-1.0), st.floats(0.0, 1.0)),
    "r_fixed": st.floats(-0.01, 0.1),
})


def deposit_call(curve, p, quote=None):
    t_start = p["t_today_end"] * p["start_share"]
    ostrel.bootstrap_cash_deposit(
        curve, 0, 100, 1.0 + 0.02 * t_start, p["t_today_end"], p["t_today_end"] - t_start, p["comp"], p["quot_comp"],
        p["quote"] if quote is None else quote, -0.5, 1.0, 1e-14, t_start, p["gap_frac"], p["r_fixed"])


def deposit_objective(p, rate):
    t_start = p["t_today_end"] * p["start_share"]
    comp, quot = p["comp"].value, p["quot_comp"].value
    if p["gap_frac"] >= 0:
        start = apply(comp, 0, t_start, (rate - p["r_fixed"]) * p["gap_frac"] + p["r_fixed"])
    else:
        start = 1.0 + 0.02 * t_start
    return apply(quot, 1, p["t_today_end"] - t_start, apply(comp, 0, p["t_today_end"], rate) / start) - p["quote"]


@settings(max_examples=300)
@given(deposits)
def test_a_solved_deposit_reproduces_its_quote_or_leaves_the_curve(p):
    curve = BDateCurve([0, 50], [0.01, 0.02])
    try:
        deposit_call(curve, p)
    except RuntimeError as error:
        assert str(error) == "brent_solve: f(a) and f(b) must have opposite signs"
        assert (curve.keys, curve.values) == ([0, 50], [0.01, 0.02])
        return
    assert curve.keys == [0, 50, 100] and curve.values[:2] == [0.01, 0.02]
    root = curve.values[2]
    step = 4e-14 + 4.5e-16 * abs(root)
    low, high = deposit_objective(p, root - step), deposit_objective(p, root + step)
    # Within a few ulps of a root the objective's own rounding can hide the
    # change of sign: such a residual is a root as well.
    residual = deposit_objective(p, root)
    assert abs(residual) <= 1e-13 or low * high <= 0 or math.isnan(low * high)


swaps = st.fixed_dictionaries({
    "years": st.integers(1, 30),
    "quote": st.floats(-0.01, 0.15),
    "comp": st.sampled_from([c for c in Compounding if c is not Compounding.SIMPLE]),
    "known": st.integers(0, 29),
    "r_fixed": st.floats(-0.01, 0.1),
    "extra": st.lists(st.floats(0.0, 1.0), max_size=3),
})


@settings(max_examples=300)
@given(swaps)
def test_a_solved_swap_reproduces_its_par_rate_or_leaves_the_curve(p):
    years, comp = p["years"], p["comp"]
    known = min(p["known"], years - 1)
    annuity_const = sum(1.0 / apply(comp.value, 0, t, p["r_fixed"]) for t in range(1, known + 1))
    gap_t = [float(t) for t in range(known + 1, years)]
    gap_fracs = [(t - known) / (years - known) for t in gap_t]
    curve = BDateCurve([0, 50], [0.01, 0.02])
    args = (curve, 0, 100, float(years), annuity_const, 1.0, 1.0, comp, p["quote"], -0.5, 1.0, 1e-14,
            [1.0] * len(gap_t), gap_t + p["extra"], gap_fracs + p["extra"], p["r_fixed"])
    try:
        ostrel.bootstrap_swap(*args)
    except RuntimeError:
        assert (curve.keys, curve.values) == ([0, 50], [0.01, 0.02])
        return
    root = curve.values[2]

    def par(rate):
        last_df = 1.0 / apply(comp.value, 0, float(years), rate)
        annuity = last_df + annuity_const
        for t, w in zip(gap_t, gap_fracs):
            annuity += 1.0 / apply(comp.value, 0, t, (rate - p["r_fixed"]) * w + p["r_fixed"])
        return (1.0 - last_df) / annuity

    assert math.isclose(par(root), p["quote"], abs_tol=1e-12)


@given(st.sampled_from(["comp", "quote", "gaps"]), st.lists(st.tuples(st.integers(-1000, 1000), st.floats(-1, 1)),
                                                        max_size=5, unique_by=lambda kv: kv[0]))
def test_a_failed_bootstrap_leaves_any_curve_untouched(failure, points):
    points.sort()
    curve = BDateCurve([k for k, _ in points], [v for _, v in points])
    before = (curve.keys, curve.values)
    args = dict(bot_ord=-5, last_pay_ord=7, t_today_last=2.0, annuity_const=0.0, last_dc_frac=1.0, df_spot=1.0,
                comp=Compounding.ANNUAL, quote=0.05, lo=-0.5, hi=0.5, xtol=1e-12)
    args |= {"comp": {"comp": ostrel.BCompounding.ANNUAL}, "quote": {"quote": 5.0},
             "gaps": {"gap_dc_fracs": [1.0], "gap_t_todays": []}}[failure]
    try:
        ostrel.bootstrap_swap(curve, **args)
    except (AttributeError, RuntimeError, ValueError):
        pass
    else:
        raise AssertionError("the bootstrap should have failed")
    assert (curve.keys, curve.values) == before
