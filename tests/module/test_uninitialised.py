"""Instances of the core types whose C++ object was never constructed: every
binding of both modules that takes one refuses it as it refuses None, instead of
reading uninitialised memory, and constructed instances still work."""
import datetime as dt
import re

import pytest
from conftest import RATE_CURVE_TRAITS, Compounding

import ostrel
import ostrel_core
from ostrel_core import BDateCurve, BTraitable, BTraitableClass

Q = ostrel.BRateCurve
BEGINNING, D1, D2 = dt.date(2024, 1, 2), dt.date(2024, 4, 1), dt.date(2024, 6, 30)
READY_TRAITS = RATE_CURVE_TRAITS + ["trait1", "trait2"]
DEPOSIT = dict(bot_ord=100, end_ord=500, acc_start=1.002, t_today_end=0.5, t_start_end=0.49,
               comp=Compounding.CONTINUOUS, quot_comp=Compounding.SIMPLE, quote=0.04, lo=-1.0, hi=1.0, xtol=1e-14)
SWAP = dict(bot_ord=100, last_pay_ord=500, t_today_last=5.0, annuity_const=3.6, last_dc_frac=1.0, df_spot=0.999,
            comp=Compounding.CONTINUOUS, quote=0.035, lo=-1.0, hi=1.0, xtol=1e-14)

# Qualified name -> (core type it takes, the call with such an object, its
# result with a constructed one: the worked example's curve and a traitable
# with trait1 3 and trait2 4).
CALLS = {
    "ostrel.BSampleTraitable.trait3_get": (BTraitable, ostrel.BSampleTraitable.trait3_get, 12),
    "ostrel.BRateCurve.accrual": (BTraitable, lambda t: Q.accrual(t, D1), 1.01),
    "ostrel.BRateCurve.accrual_fwd": (BTraitable, lambda t: Q.accrual_fwd(t, D1, D2), 1.0148514851485149),
    "ostrel.BRateCurve.discount_factor": (BTraitable, lambda t: Q.discount_factor(t, D2), 0.9756097560975611),
    "ostrel.BRateCurve.discount_factor_fwd": (BTraitable, lambda t: Q.discount_factor_fwd(t, D1, D2),
                                              0.9853658536585367),
    "ostrel.bootstrap_cash_deposit": (BDateCurve, lambda c: ostrel.bootstrap_cash_deposit(c, **DEPOSIT), None),
    "ostrel.bootstrap_swap": (BDateCurve, lambda c: ostrel.bootstrap_swap(c, **SWAP), None),
    "ostrel_core.BDateCurve.keys.fget": (BDateCurve, BDateCurve.keys.fget, [D1.toordinal(), D2.toordinal()]),
    "ostrel_core.BDateCurve.values.fget": (BDateCurve, BDateCurve.values.fget, [0.04, 0.05]),
    "ostrel_core.BDateCurve.__len__": (BDateCurve, BDateCurve.__len__, 2),
    "ostrel_core.BDateCurve.set_point": (BDateCurve, lambda c: BDateCurve.set_point(c, 5, 0.01), None),
    "ostrel_core.BDateCurve.value": (BDateCurve, lambda c: BDateCurve.value(c, D2), 0.05),
    "ostrel_core.BDateCurve.beginning_of_time.fget": (BDateCurve, BDateCurve.beginning_of_time.fget, BEGINNING),
    "ostrel_core.BDateCurve.beginning_of_time.fset": (BDateCurve,
                                                      lambda c: BDateCurve.beginning_of_time.fset(c, None), None),
    "ostrel_core.BDateCurve.beginning_of_time_as_date": (BDateCurve, BDateCurve.beginning_of_time_as_date, BEGINNING),
    "ostrel_core.BTraitableClass.traits.fget": (BTraitableClass, BTraitableClass.traits.fget, READY_TRAITS),
    "ostrel_core.BTraitableClass.ident.fget": (BTraitableClass, BTraitableClass.ident.fget, "Ready"),
    "ostrel_core.BTraitableClass.clear_ident": (BTraitableClass, BTraitableClass.clear_ident, None),
    "ostrel_core.BTraitableClass.fail_lookups_with": (BTraitableClass,
                                                      lambda c: BTraitableClass.fail_lookups_with(c, "down"), None),
    "ostrel_core.BTraitable.__init__": (BTraitableClass, lambda c: BTraitable(c, trait1=5).get("trait1"), 5),
    "ostrel_core.BTraitable.traitable_class.fget": (BTraitable, lambda t: BTraitable.traitable_class.fget(t).ident,
                                                    "Ready"),
    "ostrel_core.BTraitable.set": (BTraitable, lambda t: BTraitable.set(t, "trait1", 2), None),
    "ostrel_core.BTraitable.get": (BTraitable, lambda t: BTraitable.get(t, "trait2"), 4),
}

CORE_TYPES = (BDateCurve, BTraitableClass, BTraitable)
SUBCLASSES = {core_type: type("Python" + core_type.__name__, (core_type,), {}) for core_type in CORE_TYPES}


def constructed(core_type, types):
    """An object of `core_type` that the calls above accept, built from `types`
    (the core types or Python subclasses of them)."""
    curve = types[BDateCurve]([D1.toordinal(), D2.toordinal()], [0.04, 0.05], beginning_of_time=BEGINNING)
    cls = types[BTraitableClass]("Ready", READY_TRAITS)
    traitable = types[BTraitable](cls, bcurve=curve, dc_convention=ostrel.BDayCountConvention.ACT360,
                                  compounding=Compounding.SIMPLE, trait1=3, trait2=4)
    return {BDateCurve: curve, BTraitableClass: cls, BTraitable: traitable}[core_type]


# A construction that each type's __init__ refuses after it has started.
REFUSED_CONSTRUCTION = {
    BDateCurve: lambda obj: BDateCurve.__init__(obj, [2, 1], [0.0, 0.0]),
    BTraitableClass: lambda obj: BTraitableClass.__init__(obj, "Twice", ["a", "a"]),
    BTraitable: lambda obj: BTraitable.__init__(obj, BTraitableClass("Empty", []), undeclared=1),
}


def by_new(core_type):
    return core_type.__new__(core_type)


def by_new_of_a_subclass(core_type):
    return SUBCLASSES[core_type].__new__(SUBCLASSES[core_type])


def by_failed_init(core_type):
    obj = core_type.__new__(core_type)
    with pytest.raises(ValueError):
        REFUSED_CONSTRUCTION[core_type](obj)
    return obj


def by_subclass_init_that_skips_the_base_one(core_type):
    """pybind11 refuses the construction afterwards, but `self` has escaped."""
    escaped = []

    class Forgetful(core_type):
        def __init__(self):
            escaped.append(self)

    with pytest.raises(TypeError, match=r"__init__\(\) must be called when overriding __init__"):
        Forgetful()
    return escaped[0]


UNINITIALISED = [by_new, by_new_of_a_subclass, by_failed_init, by_subclass_init_that_skips_the_base_one]


@pytest.mark.parametrize("make", UNINITIALISED)
@pytest.mark.parametrize("name", CALLS)
def test_uninitialised_object_is_refused_as_none_is(name, make):
    core_type, call, _ = CALLS[name]
    obj = make(core_type)
    with pytest.raises(TypeError, match="^[^ ]*: incompatible (function|constructor) arguments") as refused:
        call(obj)
    with pytest.raises(TypeError) as refused_none:
        call(None)
    assert str(refused.value).replace(repr(obj), "None") == str(refused_none.value)


@pytest.mark.parametrize("make", UNINITIALISED)
@pytest.mark.parametrize("query", [lambda t: Q.accrual(t, D1), lambda t: Q.accrual_fwd(t, D1, D2),
                                   lambda t: Q.discount_factor(t, D2), lambda t: Q.discount_factor_fwd(t, D1, D2)],
                         ids=["accrual", "accrual_fwd", "discount_factor", "discount_factor_fwd"])
def test_uninitialised_curve_in_a_trait_fails_its_cast_as_any_unconvertible_value(make, query):
    curve = make(BDateCurve)
    traitable = constructed(BTraitable, dict(zip(CORE_TYPES, CORE_TYPES)))
    traitable.set("bcurve", curve)
    with pytest.raises(RuntimeError) as refused:
        query(traitable)
    assert str(refused.value).startswith(f"Unable to cast Python instance of type {type(curve)} to C++ type")


@pytest.mark.parametrize("types", [dict(zip(CORE_TYPES, CORE_TYPES)), SUBCLASSES], ids=["core", "subclass"])
@pytest.mark.parametrize("name", CALLS)
def test_constructed_object_still_works(name, types):
    core_type, call, result = CALLS[name]
    assert call(constructed(core_type, types)) == result


CORE_TYPE_NAME = re.compile(r"\b(BDateCurve|BTraitableClass|BTraitable)\b")


def bindings(namespace, prefix):
    """(qualified name, function) of every function, method and property
    accessor in a module, its classes included."""
    for name, attribute in vars(namespace).items():
        qualified = f"{prefix}.{name}"
        if isinstance(attribute, type):
            yield from bindings(attribute, qualified)
        elif isinstance(attribute, property):
            yield from ((f"{qualified}.{accessor}", getattr(attribute, accessor))
                        for accessor in ("fget", "fset") if getattr(attribute, accessor) is not None)
        elif isinstance(attribute, staticmethod):
            yield qualified, attribute.__func__
        elif callable(attribute):
            yield qualified, attribute


def takes_a_core_object(name, function):
    """Read from the signature line of the binding's docstring."""
    signature = (function.__doc__ or "").partition("\n")[0]
    parameters = signature[signature.find("(") + 1:signature.rfind(") ->")]
    if name.endswith(".__init__"):
        parameters = parameters.partition(",")[2]  # not the object under construction
    return CORE_TYPE_NAME.search(parameters) is not None


def test_every_binding_that_takes_a_core_object_is_in_the_table():
    found = {name for module in (ostrel, ostrel_core) for name, function in bindings(module, module.__name__)
             if takes_a_core_object(name, function)}
    assert found == set(CALLS)
