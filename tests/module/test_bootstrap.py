"""bootstrap_cash_deposit and bootstrap_swap: what they write, their defaults,
and that every failure leaves the curve as it was."""
import math

import pytest
from conftest import Compounding
from oracles.objectives import deposit_objective, swap_objective

import ostrel
import ostrel_core

BOT = 100
END = 500


def deposit(**changes):
    args = dict(
        bot_ord=BOT, end_ord=END, acc_start=1.002, t_today_end=0.5, t_start_end=0.49, comp=Compounding.CONTINUOUS,
        quot_comp=Compounding.SIMPLE, quote=0.04, lo=-1.0, hi=1.0, xtol=1e-14,
    )
    return {**args, **changes}


def swap(**changes):
    args = dict(
        bot_ord=BOT, last_pay_ord=END, t_today_last=5.0, annuity_const=3.6, last_dc_frac=1.0, df_spot=0.999,
        comp=Compounding.CONTINUOUS, quote=0.035, lo=-1.0, hi=1.0, xtol=1e-14,
    )
    return {**args, **changes}


ROUTINES = {
    "deposit": (ostrel.bootstrap_cash_deposit, deposit, deposit_objective),
    "swap": (ostrel.bootstrap_swap, swap, swap_objective),
}


def solved(routine, args, curve=None):
    curve = ostrel_core.BDateCurve() if curve is None else curve
    ROUTINES[routine][0](curve, **args)
    return curve


def end_value(curve):
    return curve.values[curve.keys.index(END)]


def assert_reprices(routine, args, curve):
    """The rate written at the end date reproduces the quote: the objective
    changes sign within a few tolerances of it."""
    objective = ROUTINES[routine][2](args)
    root = end_value(curve)
    step = 4 * args["xtol"] + 4e-16 * abs(root)
    assert objective(root) == pytest.approx(0.0, abs=1e-12)
    assert objective(root - step) * objective(root + step) <= 0


def gap_args():
    return dict(gap_dc_fracs=[0.5, 0.5], gap_t_todays=[3.5, 4.0], gap_fracs=[0.25, 0.75], r_fixed=0.03)


@pytest.mark.parametrize("routine", ROUTINES)
@pytest.mark.parametrize(
    "before, keys",
    [
        ([], [BOT, END]),
        ([(BOT, 9.0)], [BOT, END]),
        ([(BOT, 9.0), (END, 9.0)], [BOT, END]),
        ([(50, 9.0), (END, 9.0)], [50, BOT, END]),
        ([(BOT, 9.0), (300, 9.0)], [BOT, 300, END]),
        ([(BOT, 9.0), (300, 9.0), (END, 9.0)], [BOT, 300, END]),
    ],
)
def test_solved_point_and_the_beginning_of_time(routine, before, keys):
    curve = ostrel_core.BDateCurve([k for k, _ in before], [v for _, v in before])
    args = ROUTINES[routine][1]()
    solved(routine, args, curve)
    assert curve.keys == keys
    root = end_value(curve)
    # While the curve holds two points or fewer the root also holds from the
    # beginning of time; other points keep their values.
    written = {END, BOT} if len(before) < 2 or (len(before) == 2 and END in dict(before)) else {END}
    assert {k: v for k, v in zip(curve.keys, curve.values)} == {
        k: (root if k in written else dict(before)[k]) for k in keys
    }
    assert_reprices(routine, args, curve)


@pytest.mark.parametrize("routine", ROUTINES)
def test_equal_keys_leave_one_point(routine):
    curve = solved(routine, ROUTINES[routine][1](bot_ord=END))
    assert curve.keys == [END]


def test_deposit_defaults():
    plain = solved("deposit", deposit())
    explicit = solved("deposit", deposit(t_today_start=0.0, gap_frac=-1.0, r_fixed=0.0))
    assert plain.values == explicit.values


def test_swap_defaults_are_fresh_empty_lists_each_call():
    plain = solved("swap", swap())
    explicit = solved("swap", swap(gap_dc_fracs=[], gap_t_todays=[], gap_fracs=[], r_fixed=0.0))
    assert plain.values == explicit.values == solved("swap", swap()).values
    # Without gap entries r_fixed has no effect.
    assert solved("swap", swap(r_fixed=0.2)).values == plain.values


@pytest.mark.parametrize(
    "changes",
    [
        {},
        {"gap_frac": -1.0, "t_today_start": 0.3, "r_fixed": 0.5},
        {"gap_frac": math.nan, "t_today_start": 0.3, "acc_start": 1.01},
        {"gap_frac": 0.0, "t_today_start": 0.01, "r_fixed": 0.03},
        {"gap_frac": 0.4, "t_today_start": 0.01, "r_fixed": 0.03},
        {"gap_frac": 1.0, "t_today_start": 0.01, "r_fixed": 0.03},
        {"quot_comp": Compounding.QUARTERLY, "comp": Compounding.ANNUAL},
    ],
)
def test_deposit_reprices_its_quote(changes):
    args = deposit(**changes)
    assert_reprices("deposit", args, solved("deposit", args))


def test_deposit_start_accrual_choices():
    base = end_value(solved("deposit", deposit()))
    # A negative gap_frac selects acc_start; t_today_start and r_fixed do nothing.
    assert end_value(solved("deposit", deposit(t_today_start=0.3, r_fixed=0.5))) == base
    # gap_frac 0: the start accrual comes from r_fixed alone; acc_start does nothing.
    zero = deposit(gap_frac=0.0, t_today_start=0.01, r_fixed=0.03)
    assert end_value(solved("deposit", {**zero, "acc_start": 7.0})) == end_value(solved("deposit", zero))
    # gap_frac >= 0 with t_today_start at 0: priced as starting today.
    today = end_value(solved("deposit", deposit(gap_frac=0.5, r_fixed=0.03)))
    assert today == end_value(solved("deposit", deposit(acc_start=1.0)))


@pytest.mark.parametrize(
    "changes",
    [
        {},
        gap_args(),
        {**gap_args(), "gap_fracs": [0.0, 1.0]},
        {**gap_args(), "comp": Compounding.SEMI_ANNUAL},
        {"gap_dc_fracs": [0.5] * 20, "gap_t_todays": [0.25 * i for i in range(1, 21)], "gap_fracs": [0.05 * i for i in range(20)], "r_fixed": 0.02},
    ],
)
def test_swap_reprices_its_quote(changes):
    args = swap(**changes)
    assert_reprices("swap", args, solved("swap", args))


def test_swap_gap_weights_blend_the_known_rate():
    # Weight 0 discounts at r_fixed, so r_fixed matters.
    fixed = {**gap_args(), "gap_fracs": [0.0, 0.0]}
    assert end_value(solved("swap", swap(**fixed))) != end_value(solved("swap", swap(**{**fixed, "r_fixed": 0.2})))
    # Weight 1 discounts at the solved rate, whatever r_fixed is.
    moving = {**gap_args(), "gap_fracs": [1.0, 1.0]}
    low = end_value(solved("swap", swap(**{**moving, "r_fixed": 0.0})))
    high = end_value(solved("swap", swap(**{**moving, "r_fixed": 0.02})))
    assert low == pytest.approx(high, abs=1e-15)


def test_swap_ignores_extra_gap_entries():
    args = gap_args()
    longer = {**args, "gap_t_todays": args["gap_t_todays"] + [9.0, 9.5], "gap_fracs": args["gap_fracs"] + [0.5]}
    assert solved("swap", swap(**longer)).values == solved("swap", swap(**args)).values


def test_list_arguments_take_any_sequence():
    args = gap_args()
    as_tuples = {k: tuple(v) if isinstance(v, list) else v for k, v in args.items()}
    assert solved("swap", swap(**as_tuples)).values == solved("swap", swap(**args)).values


class Named:
    def __init__(self, name):
        self.name = name


@pytest.mark.parametrize("name", ["ANNUAL", b"ANNUAL", bytearray(b"ANNUAL")])
def test_compounding_argument_is_looked_up_by_name(name):
    assert solved("swap", swap(comp=Named(name))).values == solved("swap", swap(comp=Compounding.ANNUAL)).values


def test_compounding_members_are_read_at_call_time(monkeypatch):
    monkeypatch.setattr(ostrel.BCompounding, "ANNUAL", ostrel.BCompounding.CONTINUOUS)
    assert solved("swap", swap(comp=Named("ANNUAL"))).values == solved("swap", swap()).values


INITIAL_KEYS, INITIAL_VALUES = [BOT, 300], [0.01, 0.02]

FAILURES = [
    # routine, changes, exception, message pattern
    ("deposit", {"comp": ostrel.BCompounding.ANNUAL}, AttributeError, "name"),
    ("deposit", {"comp": "ANNUAL"}, AttributeError, "name"),
    ("deposit", {"comp": Named(1)}, RuntimeError, "^Unable to cast Python instance of type <class 'int'>"),
    ("deposit", {"comp": Named("HOURLY")}, AttributeError, "HOURLY"),
    # Text that has no UTF-8 form is refused by the conversion, not looked up.
    ("deposit", {"comp": Named("\udcff")}, RuntimeError, "^Unable to cast Python instance of type <class 'str'>"),
    ("deposit", {"comp": Named(b"\xff")}, UnicodeDecodeError, "utf-8"),
    ("deposit", {"comp": Named("__doc__")}, RuntimeError, "^Unable to cast Python instance of type <class 'NoneType'>"),
    ("deposit", {"comp": Named("__flags__")}, ValueError, r"^compounding code \d+ is outside 0 to 6$"),
    ("deposit", {"comp": Named("HOURLY"), "quot_comp": Named("DAILY")}, AttributeError, "DAILY"),
    ("deposit", {"quote": 5.0}, RuntimeError, "^brent_solve: f\\(a\\) and f\\(b\\) must have opposite signs$"),
    ("deposit", {"end_ord": 2**31}, TypeError, "incompatible function arguments"),
    ("deposit", {"quote": "0.04"}, TypeError, "incompatible function arguments"),
    ("swap", {"comp": Named("__flags__")}, ValueError, r"^compounding code \d+ is outside 0 to 6$"),
    ("swap", {"comp": 1}, AttributeError, "name"),
    ("swap", {"quote": -5.0}, RuntimeError, "^brent_solve: f\\(a\\) and f\\(b\\) must have opposite signs$"),
    ("swap", {"gap_dc_fracs": [0.5, "x"]}, TypeError, "incompatible function arguments"),
    ("swap", {"gap_dc_fracs": "0.5"}, TypeError, "incompatible function arguments"),
    (
        "swap",
        {"gap_dc_fracs": [0.5, 0.5], "gap_t_todays": [1.0], "gap_fracs": [0.1, 0.2, 0.3]},
        ValueError,
        r"^gap_t_todays \(length 1\) and gap_fracs \(length 3\) must be at least as long as gap_dc_fracs \(length 2\)$",
    ),
    ("swap", {"gap_dc_fracs": [0.5], "gap_t_todays": [1.0]}, ValueError, r"gap_fracs \(length 0\)"),
]


@pytest.mark.parametrize("routine, changes, exception, message", FAILURES)
def test_failures_leave_the_curve_unchanged(routine, changes, exception, message):
    curve = ostrel_core.BDateCurve(INITIAL_KEYS, INITIAL_VALUES)
    with pytest.raises(exception, match=message):
        ROUTINES[routine][0](curve, **ROUTINES[routine][1](**changes))
    assert (curve.keys, curve.values) == (INITIAL_KEYS, INITIAL_VALUES)


def test_quot_comp_is_converted_before_comp():
    order = []

    class Recording:
        def __init__(self, label):
            self.label = label

        @property
        def name(self):
            order.append(self.label)
            return "SIMPLE"

    solved("deposit", deposit(comp=Recording("comp"), quot_comp=Recording("quot_comp")))
    assert order == ["quot_comp", "comp"]


class Untouchable:
    @property
    def name(self):
        raise AssertionError("a compounding argument was looked at")


@pytest.mark.parametrize("routine", ROUTINES)
def test_none_curve_is_refused_before_anything_runs(routine):
    function, make_args, _ = ROUTINES[routine]
    with pytest.raises(TypeError, match="incompatible function arguments"):
        function(None, **make_args(comp=Untouchable()))


def test_non_curves_are_refused():
    with pytest.raises(TypeError, match="incompatible function arguments"):
        ostrel.bootstrap_swap(ostrel_core.BTraitable(ostrel_core.BTraitableClass("C", [])), **swap())
