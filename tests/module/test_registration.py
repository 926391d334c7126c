"""The module's attributes: order, values, signatures, scopes and classes."""
import glob
import importlib
import os
import shutil
import subprocess
import sys

import pytest

import ostrel

ATTRIBUTE_ORDER = [
    "__doc__",
    "__version__",
    "product",
    "BSampleTraitable",
    "BDayCountConvention",
    "BCompounding",
    "BCompoundTransform",
    "compounding_apply",
    "bootstrap_cash_deposit",
    "bootstrap_swap",
    "BRateCurve",
]

DAY_COUNTS = ["ACT360", "ACT365", "ACTACT", "BB30360", "US30360", "EB30360"]
COMPOUNDINGS = ["SIMPLE", "ANNUAL", "SEMI_ANNUAL", "QUARTERLY", "MONTHLY", "WEEKLY", "CONTINUOUS"]


def test_module_attributes_are_listed_in_registration_order():
    names = [name for name in vars(ostrel) if name in ATTRIBUTE_ORDER and name != "__doc__"]
    assert names == ATTRIBUTE_ORDER[1:]
    assert set(ATTRIBUTE_ORDER) <= set(vars(ostrel))


def test_module_doc_and_version():
    assert ostrel.__doc__ == "Financial Domain C++ extension"
    assert ostrel.__version__ == "0.1.0rc6"  # the module's own, whatever the distribution's version


SIGNATURES = {
    "product": "product(values: list[int]) -> int\n\nReturn the product of all integers in the list.\n",
    "compounding_apply": "compounding_apply(comp: int, transform: int, t: float, v: float) -> float\n",
    "bootstrap_cash_deposit": (
        "bootstrap_cash_deposit(curve: ostrel_core.BDateCurve, bot_ord: int, end_ord: int, acc_start: float, "
        "t_today_end: float, t_start_end: float, comp: object, quot_comp: object, quote: float, lo: float, "
        "hi: float, xtol: float, t_today_start: float = 0.0, gap_frac: float = -1.0, r_fixed: float = 0.0) -> None\n"
    ),
    "bootstrap_swap": (
        "bootstrap_swap(curve: ostrel_core.BDateCurve, bot_ord: int, last_pay_ord: int, t_today_last: float, "
        "annuity_const: float, last_dc_frac: float, df_spot: float, comp: object, quote: float, lo: float, "
        "hi: float, xtol: float, gap_dc_fracs: list[float] = [], gap_t_todays: list[float] = [], "
        "gap_fracs: list[float] = [], r_fixed: float = 0.0) -> None\n"
    ),
}


@pytest.mark.parametrize("name", SIGNATURES)
def test_module_functions_have_pybind11_docstrings_and_module_scope(name):
    function = getattr(ostrel, name)
    assert function.__doc__ == SIGNATURES[name]
    assert function.__module__ == "ostrel"
    assert function.__name__ == name


@pytest.mark.parametrize(
    "function, doc",
    [
        (ostrel.BSampleTraitable.trait3_get, "trait3_get(self: ostrel_core.BTraitable) -> object\n"),
        (ostrel.BRateCurve.accrual, "accrual(self: ostrel_core.BTraitable, d: object, today: object = None) -> float\n"),
        (
            ostrel.BRateCurve.accrual_fwd,
            "accrual_fwd(self: ostrel_core.BTraitable, d1: object, d2: object, today: object = None) -> float\n",
        ),
        (
            ostrel.BRateCurve.discount_factor,
            "discount_factor(self: ostrel_core.BTraitable, d: object, today: object = None) -> float\n",
        ),
        (
            ostrel.BRateCurve.discount_factor_fwd,
            "discount_factor_fwd(self: ostrel_core.BTraitable, d1: object, d2: object, today: object = None) -> float\n",
        ),
    ],
)
def test_class_functions_have_pybind11_docstrings(function, doc):
    assert function.__doc__ == doc


@pytest.mark.parametrize("name", DAY_COUNTS)
def test_day_count_functions_are_free_function_objects(name):
    function = getattr(ostrel.BDayCountConvention, name)
    assert function.__name__ == name
    assert function.__module__ is None
    assert function.__doc__ == f"{name}(arg0: datetime.date, arg1: datetime.date) -> float\n"
    # Stored on the class and not bound when fetched through it.
    assert vars(ostrel.BDayCountConvention)[name] is function


@pytest.mark.parametrize(
    "cls, members",
    [
        (ostrel.BDayCountConvention, DAY_COUNTS),
        (ostrel.BCompounding, COMPOUNDINGS),
        (ostrel.BCompoundTransform, ["RATE_TO_ACCRUAL", "ACCRUAL_TO_RATE"]),
    ],
)
def test_namespace_classes_are_plain_types_with_members_last_in_order(cls, members):
    assert type(cls) is type
    assert cls.__bases__ == (object,)
    assert list(vars(cls))[-len(members) :] == members
    assert getattr(ostrel, cls.__name__) is cls


def test_namespace_constants_are_the_codes():
    assert [getattr(ostrel.BCompounding, name) for name in COMPOUNDINGS] == list(range(7))
    assert all(type(getattr(ostrel.BCompounding, name)) is int for name in COMPOUNDINGS)
    assert (ostrel.BCompoundTransform.RATE_TO_ACCRUAL, ostrel.BCompoundTransform.ACCRUAL_TO_RATE) == (0, 1)


@pytest.mark.parametrize("cls", [ostrel.BRateCurve, ostrel.BSampleTraitable])
def test_classes_have_no_constructor_and_the_conduit(cls):
    with pytest.raises(TypeError, match=rf"^ostrel\.{cls.__name__}: No constructor defined!$"):
        cls()
    assert "_pybind11_conduit_v1_" in vars(cls)
    assert cls.__doc__ is None
    assert cls.__module__ == "ostrel"
    # Not final: Python code may subclass them.
    assert issubclass(type(f"Sub{cls.__name__}", (cls,), {}), cls)


def test_rate_curve_queries_are_static_methods():
    for name in ["accrual", "accrual_fwd", "discount_factor", "discount_factor_fwd"]:
        assert isinstance(vars(ostrel.BRateCurve)[name], staticmethod)
    assert [n for n in vars(ostrel.BRateCurve) if not n.startswith("_")] == [
        "accrual",
        "accrual_fwd",
        "discount_factor",
        "discount_factor_fwd",
    ]


def test_reimport_gets_the_first_registration():
    first = sys.modules.pop("ostrel")
    try:
        second = importlib.import_module("ostrel")
        assert second is not first
        assert second.product is first.product
        assert second.BCompounding is first.BCompounding
    finally:
        sys.modules["ostrel"] = first


def test_bootstrap_functions_keep_the_compounding_class_they_were_registered_with(monkeypatch):
    import ostrel_core

    class Argument:
        name = "ANNUAL"

    monkeypatch.delattr(ostrel, "BCompounding")
    curve = ostrel_core.BDateCurve()
    ostrel.bootstrap_swap(curve, 0, 10, 1.0, 0.0, 1.0, 1.0, Argument(), 0.05, -0.5, 0.5, 1e-14)
    assert len(curve) == 2


def python_3_12():
    candidates = [shutil.which("python3.12"), *glob.glob(os.path.expanduser("~/.pyenv/versions/3.12*/bin/python3.12"))]
    for candidate in filter(None, candidates):
        probe = subprocess.run([candidate, "-c", "import sys; print(sys.version_info[:2])"], capture_output=True, text=True)
        if probe.stdout.strip() == "(3, 12)":
            return candidate
    return None


@pytest.mark.skipif(python_3_12() is None, reason="needs a Python 3.12 interpreter")
def test_import_into_another_python_version_fails():
    script = (
        "import importlib.util, sys\n"
        f"spec = importlib.util.spec_from_file_location('ostrel', {ostrel.__file__!r})\n"
        "try:\n"
        "    importlib.util.module_from_spec(spec)\n"
        "except ImportError as e:\n"
        "    print(e)\n"
    )
    result = subprocess.run([python_3_12(), "-c", script], capture_output=True, text=True)
    version = result.stdout.split(": ", 1)[-1]
    assert result.stdout.startswith(
        "Python version mismatch: module was compiled for Python 3.11, but the interpreter version is incompatible: 3.12"
    ), result.stdout + result.stderr
    assert version.strip().endswith(".")
