"""The documentation: every public name of ostrel_curves has a docstring with
an example, and every example runs; the worked examples print what the pages
show; the pages build with Sphinx, warnings as errors; the calendar page lists
exactly the days on which the holiday data and QuantLib's calendars differ."""
import datetime as dt
import doctest
import functools
import inspect
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest

import ostrel_curves
from ostrel_curves.dates import ContractMonth, Tenor

ROOT = pathlib.Path(__file__).resolve().parent.parent
DOCS = ROOT / "docs"
EXAMPLE_SCRIPTS = sorted((DOCS / "examples").glob("*.py"))


def public_docstrings():
    """(name, docstring) of every exported name and of each public method,
    property and class method its classes define."""
    for name in ostrel_curves.__all__:
        obj = getattr(ostrel_curves, name)
        yield name, inspect.getdoc(obj)
        if not inspect.isclass(obj):
            continue
        for attribute, value in vars(obj).items():
            if attribute.startswith("_"):
                continue
            if isinstance(value, (classmethod, staticmethod)):
                value = value.__func__
            if isinstance(value, (property, functools.cached_property)) or inspect.isfunction(value):
                yield f"{name}.{attribute}", inspect.getdoc(value)


def test_every_public_name_has_a_docstring_with_an_example():
    names = dict(public_docstrings())
    assert len(names) > len(ostrel_curves.__all__)  # the methods are walked too
    lacking = [name for name, text in names.items() if not text or "Example:" not in text or ">>>" not in text]
    assert lacking == []


@pytest.fixture(scope="module")
def namespace():
    """What the docstrings' examples take as given."""
    today = dt.date(2024, 1, 2)
    settings = ostrel_curves.CurveSettings(today=today)
    built = ostrel_curves.build_curve(ostrel_curves.sample_quotes(), settings)
    names = {name: getattr(ostrel_curves, name) for name in ostrel_curves.__all__}
    return {**names, "dt": dt, "np": np, "Tenor": Tenor, "ContractMonth": ContractMonth, "TODAY": today,
            "settings": settings, "built": built, "EXAMPLES": ROOT / "examples",
            "result": ostrel_curves.build_history(ostrel_curves.sample_history(today, 3), settings),
            "risk": ostrel_curves.quote_risk(ostrel_curves.sample_quotes()[:5], settings, [dt.date(2024, 6, 3)]),
            "trade": ostrel_curves.Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")}


@pytest.mark.parametrize("name, text", list(public_docstrings()), ids=lambda value: value if isinstance(value, str)
                         and "\n" not in value else "")
def test_the_docstring_examples_run(namespace, name, text):
    test = doctest.DocTestParser().get_doctest(text or "", dict(namespace), name, None, 0)
    assert test.examples, f"{name} has no example"
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE, verbose=False)
    report: list[str] = []
    runner.run(test, out=report.append)
    assert runner.failures == 0, "".join(report)


@pytest.mark.parametrize("script", EXAMPLE_SCRIPTS, ids=lambda path: path.stem)
def test_the_worked_examples_print_what_the_docs_show(script, tmp_path):
    run = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, cwd=tmp_path, timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stdout == script.with_suffix(".out").read_text()
    assert f"examples/{script.name}" in (DOCS / "examples.rst").read_text()


def test_the_worked_examples_are_the_four_the_pages_name():
    assert [p.stem for p in EXAMPLE_SCRIPTS] == ["history", "risk_table", "saved_curve_pandas", "sofr_curve"]


def test_the_api_page_documents_every_exported_name():
    text = (DOCS / "api.rst").read_text()
    documented = re.findall(r"^\.\. auto(?:class|function):: ostrel_curves\.(\w+)$", text, re.MULTILINE)
    assert sorted(documented) == sorted(ostrel_curves.__all__)


def test_the_docs_build_with_warnings_as_errors(tmp_path):
    run = subprocess.run([sys.executable, "-m", "sphinx", "-W", "--keep-going", "-q", "-b", "html", str(DOCS),
                          str(tmp_path / "html")], capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    page = (tmp_path / "html" / "api.html").read_text()
    assert "ostrel_curves.BuiltCurve.from_json" in page and "verify" in page


def listed_differences():
    """(calendar, date, the side with the holiday) of each row of the calendar page's table."""
    text = (DOCS / "calendars.rst").read_text()
    rows = re.findall(r"^   \* - (\S+)\n     - (\d{4}-\d\d-\d\d)\n     - (\w+)\n", text, re.MULTILINE)
    return {(calendar, dt.date.fromisoformat(day), side) for calendar, day, side in rows}


def test_the_calendar_page_lists_every_difference_from_quantlib():
    ql = pytest.importorskip("QuantLib")
    from oracles.peer_quantlib import ql_date

    from ostrel_curves.model.calendars import holiday_calendar

    peers = {"sifma": ql.UnitedStates(ql.UnitedStates.SOFR), "target": ql.TARGET(),
             "london": ql.UnitedKingdom(ql.UnitedKingdom.Exchange), "GB-ENG": ql.UnitedKingdom(),
             "XNYS": ql.UnitedStates(ql.UnitedStates.NYSE)}
    found = set()
    for name, calendar in peers.items():
        assert f"``{name}``" in (DOCS / "calendars.rst").read_text()
        ours = {dt.date.fromordinal(int(o)) for o in holiday_calendar(name, 2000, 2060).holidays}
        listed = ql.Calendar.holidayList(calendar, ql_date(dt.date(2000, 1, 1)), ql_date(dt.date(2060, 12, 31)),
                                         False)
        theirs = {dt.date(d.year(), d.month(), d.dayOfMonth()) for d in listed}
        found |= {(name, day, "holidays" if day in ours else "QuantLib") for day in ours ^ theirs}
    listed_rows = listed_differences()
    assert ("sifma", dt.date(2026, 4, 3), "QuantLib") in listed_rows  # Good Friday 2026
    assert listed_rows == found
