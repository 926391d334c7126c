"""Calls release every object they create or receive, on success and failure."""
import datetime as dt
import sys

import pytest
from conftest import Compounding

import ostrel
from ostrel_core import BDateCurve, BTraitable, BTraitableClass

ROUNDS = 200


class Marker:
    """A value whose reference count is watched."""

    def __mul__(self, other):
        return 1

    def __eq__(self, other):
        return self is other

    __hash__ = object.__hash__


def counts(objects):
    return [sys.getrefcount(o) for o in objects]


def assert_released(call, objects, exception=None):
    before = counts(objects)
    for _ in range(ROUNDS):
        if exception is None:
            call()
        else:
            with pytest.raises(exception):
                call()
    assert counts(objects) == before


def test_trait3_get_releases_its_values_and_product():
    left, right = Marker(), Marker()
    obj = BTraitable(BTraitableClass("S", ["trait1", "trait2"]), trait1=left, trait2=right)
    assert_released(lambda: ostrel.BSampleTraitable.trait3_get(obj), [left, right, obj])
    missing = BTraitable(BTraitableClass("S", ["trait2"]), trait2=right)
    assert_released(lambda: ostrel.BSampleTraitable.trait3_get(missing), [right, missing], TypeError)


def test_rate_curve_queries_release_traits_and_dates():
    day_count = ostrel.BDayCountConvention.ACT365
    today, d1, d2 = dt.date(2024, 1, 2), dt.date(2024, 3, 1), dt.date(2025, 1, 2)
    curve = BDateCurve([d1.toordinal(), d2.toordinal()], [0.01, 0.02], beginning_of_time=today)
    cls = BTraitableClass("C", ["bcurve", "dc_convention", "compounding"])
    obj = BTraitable(cls, bcurve=curve, dc_convention=day_count, compounding=Compounding.ANNUAL)
    watched = [curve, day_count, Compounding.ANNUAL, today, d1, d2, obj]
    for query in (ostrel.BRateCurve.discount_factor_fwd, ostrel.BRateCurve.accrual_fwd):
        assert_released(lambda: query(obj, d1, d2), watched)
        assert_released(lambda: query(obj, d1, d2, today), watched)
    failing = BTraitable(cls, bcurve=curve, dc_convention=day_count, compounding=1)
    assert_released(lambda: ostrel.BRateCurve.accrual(failing, d2), watched[:-1] + [failing], AttributeError)
    curve.beginning_of_time = None
    assert_released(lambda: ostrel.BRateCurve.accrual(obj, d2), watched, ValueError)


def test_bootstrap_releases_its_compounding_arguments():
    class Named:
        name = "ANNUAL"

    good, bad = Named(), Marker()
    args = dict(bot_ord=0, last_pay_ord=10, t_today_last=1.0, annuity_const=0.0, last_dc_frac=1.0, df_spot=1.0,
                quote=0.05, lo=-0.5, hi=0.5, xtol=1e-12)
    gaps = [0.5]
    curve = BDateCurve()
    assert_released(lambda: ostrel.bootstrap_swap(curve, comp=good, gap_dc_fracs=gaps, gap_t_todays=gaps,
                                                  gap_fracs=gaps, **args), [good, gaps, curve])
    assert_released(lambda: ostrel.bootstrap_swap(curve, comp=bad, **args), [bad, curve], AttributeError)
