"""Every registered callable, on its success path and on each failure path,
leaves the reference counts of what it was given and what it received where they
were, and repeated calls do not grow memory."""
import datetime as dt
import gc
import sys
import tracemalloc
from dataclasses import dataclass, field
from typing import Callable, Optional

import pytest
from conftest import Compounding

import ostrel
from ostrel_core import BDateCurve, BTraitable, BTraitableClass

Q = ostrel.BRateCurve
TODAY, D1, D2 = dt.date(2024, 1, 2), dt.date(2024, 4, 1), dt.date(2024, 6, 30)
YEAR_FRACTION = 0.25 + 0.0  # a float object of its own, returned by the day count below


class Named:
    def __init__(self, name):
        self.name = name


class BadFormat:
    def __format__(self, spec):
        raise KeyError("no format")


class Unorderable:
    def __eq__(self, other):
        raise ArithmeticError("cannot compare")

    __hash__ = object.__hash__


def day_count(start, end):
    return YEAR_FRACTION


def raising_day_count(start, end):
    raise LookupError("calendar missing")


@dataclass
class Case:
    name: str
    call: Callable[[], object]
    watched: list = field(default_factory=list)
    raises: Optional[type] = None


def rate_curve_cases():
    curve = BDateCurve([D1.toordinal(), D2.toordinal()], [0.04, 0.05], beginning_of_time=TODAY)
    cls = BTraitableClass("RateCurve", ["bcurve", "dc_convention", "compounding"])
    good = BTraitable(cls, bcurve=curve, dc_convention=day_count, compounding=Compounding.SIMPLE)
    common = [curve, day_count, YEAR_FRACTION, Compounding.SIMPLE, TODAY, D1, D2, good, cls]
    cases = []
    for query, dates in [(Q.accrual, (D2,)), (Q.discount_factor, (D2,)), (Q.accrual_fwd, (D1, D2)),
                         (Q.discount_factor_fwd, (D1, D2))]:
        name = query.__name__
        cases += [
            Case(f"{name} ok", lambda q=query, d=dates: q(good, *d), common),
            Case(f"{name} ok with today", lambda q=query, d=dates: q(good, *d, TODAY), common),
            Case(f"{name} self None", lambda q=query, d=dates: q(None, *d), common, TypeError),
        ]
        failures = [
            ("missing trait", BTraitable(BTraitableClass("C", ["bcurve"]), bcurve=curve), TypeError),
            ("curve None", BTraitable(cls, bcurve=None, dc_convention=day_count, compounding=Compounding.SIMPLE),
             TypeError),
            ("curve not a curve", BTraitable(cls, bcurve=5, dc_convention=day_count, compounding=Compounding.SIMPLE),
             RuntimeError),
            ("day count raises", BTraitable(cls, bcurve=curve, dc_convention=raising_day_count,
                                            compounding=Compounding.SIMPLE), LookupError),
            ("day count result", BTraitable(cls, bcurve=curve, dc_convention=lambda a, b: "x",
                                            compounding=Compounding.SIMPLE), RuntimeError),
            ("compounding int", BTraitable(cls, bcurve=curve, dc_convention=day_count, compounding=1),
             AttributeError),
            ("no value", BTraitable(cls, bcurve=curve, compounding=Compounding.SIMPLE), AttributeError),
        ]
        for label, obj, error in failures:
            cases.append(Case(f"{name} {label}", lambda q=query, o=obj, d=dates: q(o, *d, TODAY), common + [obj],
                              error))
        unset = BDateCurve([1], [0.01])
        no_today = BTraitable(cls, bcurve=unset, dc_convention=day_count, compounding=Compounding.SIMPLE)
        cases.append(Case(f"{name} no beginning of time", lambda q=query, d=dates: q(no_today, *d),
                          common + [unset, no_today], ValueError))
        odd = [Unorderable() for _ in dates]
        cases.append(Case(f"{name} comparison raises", lambda q=query, d=odd: q(good, *d), common + odd,
                          ArithmeticError))
    return cases


def sample_cases():
    left, right = [1], 2
    cls = BTraitableClass("Sample", ["trait1", "trait2"])
    good = BTraitable(cls, trait1=left, trait2=right)
    bad_format = BadFormat()
    no_ident = BTraitableClass("Sample", [])
    no_ident.clear_ident()
    trait3_get = ostrel.BSampleTraitable.trait3_get
    return [
        Case("trait3_get ok", lambda: trait3_get(good), [left, right, good, cls]),
        Case("trait3_get missing trait", lambda: trait3_get(BTraitable(BTraitableClass("C", ["trait2"]), trait2=right)),
             [right], TypeError),
        Case("trait3_get product fails", lambda: trait3_get(BTraitable(cls, trait1=left, trait2=left)), [left],
             TypeError),
        Case("trait3_get format raises", lambda: trait3_get(BTraitable(BTraitableClass("C", [], ident=bad_format))),
             [bad_format], KeyError),
        Case("trait3_get null ident", lambda: trait3_get(BTraitable(no_ident)), [no_ident], RuntimeError),
        Case("trait3_get not traitable", lambda: trait3_get(left), [left], TypeError),
    ]


def bootstrap_cases():
    curve = BDateCurve()
    comp, quote_comp = Named("CONTINUOUS"), Named("SIMPLE")
    gaps = [0.5, 0.5]
    deposit = dict(bot_ord=0, end_ord=180, acc_start=1.0, t_today_end=0.5, t_start_end=0.5, comp=comp,
                   quot_comp=quote_comp, quote=0.05, lo=-1.0, hi=1.0, xtol=1e-14)
    swap = dict(bot_ord=0, last_pay_ord=720, t_today_last=2.0, annuity_const=0.0, last_dc_frac=1.0, df_spot=1.0,
                comp=comp, quote=0.05, lo=-1.0, hi=1.0, xtol=1e-14, gap_dc_fracs=gaps, gap_t_todays=gaps,
                gap_fracs=gaps)
    watched = [curve, comp, quote_comp, gaps]
    cases = [
        Case("bootstrap_cash_deposit ok", lambda: ostrel.bootstrap_cash_deposit(curve, **deposit), watched),
        Case("bootstrap_swap ok", lambda: ostrel.bootstrap_swap(curve, **swap), watched),
        Case("bootstrap_cash_deposit no root", lambda: ostrel.bootstrap_cash_deposit(curve, **{**deposit, "quote": 9.0}),
             watched, RuntimeError),
        Case("bootstrap_swap no root", lambda: ostrel.bootstrap_swap(curve, **{**swap, "quote": 9.0}), watched,
             RuntimeError),
        Case("bootstrap_swap short gaps", lambda: ostrel.bootstrap_swap(curve, **{**swap, "gap_fracs": [0.5]}), watched,
             ValueError),
        Case("bootstrap_swap bad element", lambda: ostrel.bootstrap_swap(curve, **{**swap, "gap_fracs": [0.5, "x"]}),
             watched, TypeError),
        Case("bootstrap_swap curve None", lambda: ostrel.bootstrap_swap(None, **swap), watched, TypeError),
    ]
    for label, value, error in [("no name", 1, AttributeError), ("name not text", Named(3), RuntimeError),
                                ("name unknown", Named("HOURLY"), AttributeError),
                                ("code out of range", Named("__flags__"), ValueError)]:
        cases.append(Case(f"bootstrap_cash_deposit comp {label}",
                          lambda v=value: ostrel.bootstrap_cash_deposit(curve, **{**deposit, "quot_comp": v}),
                          watched + [value], error))
        cases.append(Case(f"bootstrap_swap comp {label}", lambda v=value: ostrel.bootstrap_swap(curve, **{**swap, "comp": v}),
                          watched + [value], error))
    return cases


def plain_cases():
    values = [2, 3, 7]
    return [
        Case("product ok", lambda: ostrel.product(values), [values]),
        Case("product refused", lambda: ostrel.product([1.5]), [], TypeError),
        Case("compounding_apply ok", lambda: ostrel.compounding_apply(6, 0, 2.0, 0.05)),
        Case("compounding_apply out of range", lambda: ostrel.compounding_apply(9, 0, 2.0, 0.05), [], ValueError),
        Case("compounding_apply refused", lambda: ostrel.compounding_apply(1.5, 0, 2.0, 0.05), [], TypeError),
    ] + [
        case
        for name in ["ACT360", "ACT365", "ACTACT", "BB30360", "US30360", "EB30360"]
        for case in (
            Case(f"{name} ok", lambda f=getattr(ostrel.BDayCountConvention, name): f(D1, D2), [D1, D2]),
            Case(f"{name} refused", lambda f=getattr(ostrel.BDayCountConvention, name): f(D1, "x"), [D1], TypeError),
        )
    ]


CASES = plain_cases() + bootstrap_cases() + sample_cases() + rate_curve_cases()


def call(case):
    if case.raises is None:
        return case.call()
    with pytest.raises(case.raises):
        case.call()


@pytest.mark.parametrize("case", CASES, ids=[c.name for c in CASES])
def test_references_and_memory_stay_put(case):
    for _ in range(20):
        call(case)
    gc.collect()
    before = [sys.getrefcount(o) for o in case.watched]
    tracemalloc.start()
    try:
        for _ in range(200):
            call(case)
        sizes = []
        for _ in range(3):
            gc.collect()
            sizes.append(tracemalloc.get_traced_memory()[0])
            for _ in range(2000):
                call(case)
    finally:
        tracemalloc.stop()
    assert [sys.getrefcount(o) for o in case.watched] == before
    # A leak of even 4 bytes a call grows every window of 2,000 calls; a cache
    # filling once grows one window at most.
    growth = [later - earlier for earlier, later in zip(sizes, sizes[1:])]
    assert min(growth) < 4 * 2000, growth
