"""Calls every callable that ostrel registers with arbitrary Python objects.

Only the documented exceptions may come out: the binding layer's TypeError,
ValueError and RuntimeError, AttributeError from a missing attribute or trait
value, and whatever the harness's own Python objects raise when called back.
Anything else, or a crash, is a finding.

    python fuzz/fuzz_callables.py -max_total_time=3600     # a long run by hand
"""
import datetime as dt
import sys

import atheris

import ostrel_core  # noqa: E402  (the library's types first)
import ostrel
from ostrel_curves import Compounding

DOCUMENTED = (TypeError, ValueError, RuntimeError, AttributeError)
# trait3_get multiplies two arbitrary trait values and lets Python's own errors
# through: "ab" * 2**62 is a MemoryError, 10.0 ** 400 * 1 an OverflowError.
MULTIPLICATION_ERRORS = (ArithmeticError, MemoryError)


class CallbackError(Exception):
    """Raised by the harness's own objects when the module calls them."""


class Named:
    def __init__(self, name):
        self.name = name


class Hostile:
    """Raises from every hook the module may call."""

    def __eq__(self, other):
        raise CallbackError("eq")

    def __le__(self, other):
        raise CallbackError("le")

    def __format__(self, spec):
        raise CallbackError("format")

    def __call__(self, *args):
        raise CallbackError("call")

    def __mul__(self, other):
        raise CallbackError("mul")

    @property
    def name(self):
        raise CallbackError("name")

    @property
    def value(self):
        raise CallbackError("value")

    __hash__ = object.__hash__


CORE_TYPES = [ostrel_core.BDateCurve, ostrel_core.BTraitableClass, ostrel_core.BTraitable]
TRAITS = ["bcurve", "dc_convention", "compounding", "trait1", "trait2", "other"]
DAY_COUNTS = [getattr(ostrel.BDayCountConvention, n) for n in ["ACT360", "ACT365", "ACTACT", "BB30360", "US30360",
                                                                "EB30360"]]
CALLABLES = {
    "product": ostrel.product,
    **{f"day_count_{i}": f for i, f in enumerate(DAY_COUNTS)},
    "compounding_apply": ostrel.compounding_apply,
    "bootstrap_cash_deposit": ostrel.bootstrap_cash_deposit,
    "bootstrap_swap": ostrel.bootstrap_swap,
    "trait3_get": ostrel.BSampleTraitable.trait3_get,
    "accrual": ostrel.BRateCurve.accrual,
    "accrual_fwd": ostrel.BRateCurve.accrual_fwd,
    "discount_factor": ostrel.BRateCurve.discount_factor,
    "discount_factor_fwd": ostrel.BRateCurve.discount_factor_fwd,
}
KEYWORDS = ["values", "comp", "transform", "t", "v", "curve", "bot_ord", "end_ord", "last_pay_ord", "acc_start",
            "quot_comp", "quote", "lo", "hi", "xtol", "gap_frac", "gap_dc_fracs", "gap_t_todays", "gap_fracs",
            "r_fixed", "self", "d", "d1", "d2", "today", "arg0"]


class Objects:
    """Builds Python objects of many kinds from the fuzzer's bytes."""

    def __init__(self, data: atheris.FuzzedDataProvider):
        self.data = data

    def number(self):
        choice = self.data.ConsumeIntInRange(0, 5)
        if choice == 0:
            return self.data.ConsumeInt(8)
        if choice == 1:
            return self.data.ConsumeIntInRange(-3, 800_000)
        if choice == 2:
            return self.data.ConsumeRegularFloat()
        if choice == 3:
            return self.data.ConsumeFloatInRange(-1.0, 2.0)
        if choice == 4:
            return self.data.ConsumeFloat()
        return self.data.ConsumeBool()

    def date(self):
        ordinal = self.data.ConsumeIntInRange(1, dt.date.max.toordinal())
        return dt.date.fromordinal(ordinal)

    def curve(self):
        keys = sorted({self.data.ConsumeIntInRange(-(2**31), 2**31 - 1) for _ in range(self.data.ConsumeIntInRange(0, 4))})
        values = [self.data.ConsumeRegularFloat() for _ in keys]
        when = self.date() if self.data.ConsumeBool() else None
        return ostrel_core.BDateCurve(keys, values, when)

    def traitable(self, depth):
        names = [n for n in TRAITS if self.data.ConsumeBool()]
        ident = self.any(depth + 1) if self.data.ConsumeBool() else None
        cls = ostrel_core.BTraitableClass("Fuzz", names, ident)
        if self.data.ConsumeIntInRange(0, 20) == 0:
            cls.clear_ident()
        values = {n: self.any(depth + 1) for n in names if self.data.ConsumeBool()}
        return ostrel_core.BTraitable(cls, **values)

    def uninitialised(self):
        """An instance of a core type whose C++ object was never constructed."""
        core_type = self.data.PickValueInList(CORE_TYPES)
        return core_type.__new__(core_type)

    def any(self, depth=0):
        if depth > 3:
            return self.number()
        choice = self.data.ConsumeIntInRange(0, 18)
        if choice <= 2:
            return self.number()
        return [
            None, lambda: self.data.ConsumeUnicode(8), lambda: self.data.ConsumeBytes(8),
            lambda: [self.any(depth + 1) for _ in range(self.data.ConsumeIntInRange(0, 4))],
            lambda: tuple(self.number() for _ in range(self.data.ConsumeIntInRange(0, 4))),
            self.date, lambda: dt.datetime.combine(self.date(), dt.time(self.data.ConsumeIntInRange(0, 23))),
            self.curve, lambda: self.traitable(depth),
            lambda: list(Compounding)[self.data.ConsumeIntInRange(0, 6)],
            lambda: Named(self.any(depth + 1)),
            lambda: self.data.PickValueInList(DAY_COUNTS),
            lambda: (lambda *args: self.any(depth + 1)),
            Hostile, object, self.uninitialised,
        ][choice - 3]() if choice > 3 else None


# Parameter kinds of each callable, so that most calls get past the binding
# layer and into the routines with fuzzed values.
FLOAT, INT = "float", "int"
SIGNATURES = {
    "product": ["ints"],
    **{f"day_count_{i}": ["date", "date"] for i in range(6)},
    "compounding_apply": [INT, INT, FLOAT, FLOAT],
    "bootstrap_cash_deposit": ["curve", INT, INT, FLOAT, FLOAT, FLOAT, "comp", "comp", FLOAT, FLOAT, FLOAT, FLOAT,
                               FLOAT, FLOAT, FLOAT],
    "bootstrap_swap": ["curve", INT, INT, FLOAT, FLOAT, FLOAT, FLOAT, "comp", FLOAT, FLOAT, FLOAT, FLOAT, "floats",
                       "floats", "floats", FLOAT],
    "trait3_get": ["sample"],
    "accrual": ["rates", "date", "today"],
    "discount_factor": ["rates", "date", "today"],
    "accrual_fwd": ["rates", "date", "date", "today"],
    "discount_factor_fwd": ["rates", "date", "date", "today"],
}


def typed(objects: Objects, kind: str):
    data = objects.data
    if kind == FLOAT:
        return objects.data.ConsumeFloat() if data.ConsumeBool() else data.ConsumeFloatInRange(-2.0, 2.0)
    if kind == INT:
        return data.ConsumeIntInRange(-(2**31), 2**31 - 1) if data.ConsumeBool() else data.ConsumeIntInRange(-3, 9)
    if kind == "ints":
        return [data.ConsumeInt(8) for _ in range(data.ConsumeIntInRange(0, 8))]
    if kind == "floats":
        return [typed(objects, FLOAT) for _ in range(data.ConsumeIntInRange(0, 6))]
    if kind == "comp":
        return data.PickValueInList(list(Compounding))
    if kind in ("date", "today"):
        return None if kind == "today" and data.ConsumeBool() else objects.date()
    if kind == "curve":
        return objects.curve()
    names = ["trait1", "trait2"] if kind == "sample" else ["bcurve", "dc_convention", "compounding"]
    cls = ostrel_core.BTraitableClass("Fuzz", names)
    if kind == "sample":
        return ostrel_core.BTraitable(cls, trait1=objects.any(1), trait2=objects.any(1))
    return ostrel_core.BTraitable(cls, bcurve=objects.curve(), dc_convention=data.PickValueInList(DAY_COUNTS),
                                  compounding=typed(objects, "comp"))


def builds_a_huge_sequence(args) -> bool:
    """Whether trait3_get would repeat a sequence a million times or more: Python
    itself would then allocate gigabytes, which is no finding about the module."""
    if not args or not isinstance(args[0], ostrel_core.BTraitable):
        return False
    values = []
    for name in ("trait1", "trait2"):
        try:
            values.append(args[0].get(name))
        except (AttributeError, TypeError):  # no value, or a traitable never initialised
            return False
    counts = [abs(v) for v in values if isinstance(v, int)]
    lengths = [len(v) for v in values if isinstance(v, (str, bytes, list, tuple))]
    return bool(counts and lengths) and max(counts) * max(lengths) >= 10**6


def call_once(data: bytes) -> None:
    provider = atheris.FuzzedDataProvider(data)
    objects = Objects(provider)
    name = provider.PickValueInList(sorted(CALLABLES))
    if provider.ConsumeBool():
        args = [typed(objects, kind) if provider.ConsumeIntInRange(0, 9) else objects.any()
                for kind in SIGNATURES[name]]
    else:
        args = [objects.any() for _ in range(provider.ConsumeIntInRange(0, 17))]
    kwargs = {provider.PickValueInList(KEYWORDS): objects.any() for _ in range(provider.ConsumeIntInRange(0, 2))}
    if name == "trait3_get" and builds_a_huge_sequence(args):
        return
    allowed = DOCUMENTED + (CallbackError,) + (MULTIPLICATION_ERRORS if name == "trait3_get" else ())
    try:
        CALLABLES[name](*args, **kwargs)
    except allowed:
        pass


def main() -> None:
    # Coverage of the harness's own branches steers the fuzzer through the kinds
    # of objects and callables; the native code is reached through them.
    for function in (call_once, typed, *vars(Objects).values()):
        if callable(function):
            atheris.instrument_func(function)
    atheris.Setup(sys.argv, call_once)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
