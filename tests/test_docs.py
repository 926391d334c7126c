"""The documentation: every public name of ostrel_curves has a docstring with
an example, and every example runs; the worked examples print what the pages
show; the pages build with Sphinx, warnings as errors; the calendar page lists
exactly the days on which the holiday data and QuantLib's calendars differ."""
import dataclasses
import datetime as dt
import doctest
import enum
import functools
import html as html_module
import inspect
import pathlib
import re
import subprocess
import sys

import pytest

import ostrel_curves
import ostrel_curves.dates

ROOT = pathlib.Path(__file__).resolve().parent.parent
DOCS = ROOT / "docs"
EXAMPLE_SCRIPTS = sorted((DOCS / "examples").glob("*.py"))


def public_docstrings():
    """(name, docstring) of every exported name of ostrel_curves and of
    ostrel_curves.dates, and of each public method, property and class method
    their classes define."""
    exported = [(name, getattr(ostrel_curves, name)) for name in ostrel_curves.__all__]
    exported += [(f"dates.{name}", getattr(ostrel_curves.dates, name)) for name in ostrel_curves.dates.__all__
                 if name not in ostrel_curves.__all__ and (inspect.isclass(getattr(ostrel_curves.dates, name))
                                                           or inspect.isfunction(getattr(ostrel_curves.dates, name)))]
    for name, obj in exported:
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


def documented_callables():
    """(name, callable, the docstring that describes its arguments) of every
    exported function and class and each public method of the classes; an
    enum's arguments are the enum machinery's, not its own."""
    exported = [(name, getattr(ostrel_curves, name)) for name in ostrel_curves.__all__]
    exported += [(f"dates.{name}", getattr(ostrel_curves.dates, name)) for name in ostrel_curves.dates.__all__
                 if name not in ostrel_curves.__all__]
    for name, obj in exported:
        if inspect.isfunction(obj):
            yield name, obj, inspect.getdoc(obj)
        elif inspect.isclass(obj) and not issubclass(obj, enum.Enum):
            yield name, obj, inspect.getdoc(obj)
            for attribute, value in vars(obj).items():
                value = getattr(value, "__func__", value)
                if not attribute.startswith("_") and inspect.isfunction(value):
                    yield f"{name}.{attribute}", value, inspect.getdoc(value)


def test_every_argument_has_a_description():
    undescribed = {}
    for name, obj, doc in documented_callables():
        try:
            signature = inspect.signature(obj)
        except ValueError:  # an exception taking the built-in exception's arguments
            continue
        arguments = [p for p in signature.parameters if p not in ("self", "cls")]
        section = (doc or "").partition("\nArgs:\n")[2].partition("\n\n")[0]
        described = set(re.findall(r"^    (\w+): \S", section, re.MULTILINE))
        if set(arguments) - described:
            undescribed[name] = sorted(set(arguments) - described)
    assert undescribed == {}


@pytest.mark.parametrize("name, text", list(public_docstrings()), ids=[name for name, _ in public_docstrings()])
def test_the_docstring_examples_run(name, text, monkeypatch):
    """Each example runs on its own: in a namespace holding nothing, from the
    repository's root (where the examples' files are)."""
    monkeypatch.chdir(ROOT)
    test = doctest.DocTestParser().get_doctest(text or "", {}, name, None, 0)
    assert test.examples, f"{name} has no example"
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE, verbose=False)
    report: list[str] = []
    runner.run(test, out=report.append)
    assert runner.failures == 0, "".join(report)


@pytest.mark.parametrize("page", sorted((DOCS / "api").glob("*.rst")), ids=lambda path: path.stem)
def test_the_reference_pages_examples_run(page):
    """The examples written on the reference's pages (the extension modules'),
    each page on its own, from a namespace holding nothing."""
    test = doctest.DocTestParser().get_doctest(page.read_text(), {}, page.name, str(page), 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE, verbose=False)
    report: list[str] = []
    runner.run(test, out=report.append)
    assert runner.failures == 0, "".join(report)
    if page.stem in ("ostrel", "ostrel_core"):
        assert test.examples, f"{page.name} shows no example"


@pytest.mark.parametrize("script", EXAMPLE_SCRIPTS, ids=lambda path: path.stem)
def test_the_worked_examples_print_what_the_docs_show(script, tmp_path):
    run = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, cwd=tmp_path, timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stdout == script.with_suffix(".out").read_text()
    assert f"examples/{script.name}" in (DOCS / "examples.rst").read_text()


def test_the_worked_examples_are_the_four_the_pages_name():
    assert [p.stem for p in EXAMPLE_SCRIPTS] == ["history", "risk_table", "saved_curve_pandas", "sofr_curve"]


@pytest.fixture(scope="module")
def html(tmp_path_factory):
    """The pages built to html with warnings as errors."""
    out = tmp_path_factory.mktemp("docs") / "html"
    run = subprocess.run([sys.executable, "-m", "sphinx", "-W", "--keep-going", "-q", "-b", "html", str(DOCS),
                          str(out)], capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    return out


def page_text(path):
    """A page's text as a reader sees it, without its spaces: no tags, entities
    and typographic quotes decoded."""
    return "".join(html_module.unescape(re.sub(r"<[^>]+>", " ", path.read_text())).replace("\u2019", "'").split())


def test_the_docs_build_with_warnings_as_errors(html):
    page = (html / "api" / "curves.html").read_text()
    assert "ostrel_curves.BuiltCurve.from_json" in page and "verify" in page


@pytest.mark.parametrize("module", [ostrel_curves, ostrel_curves.dates], ids=lambda m: m.__name__)
def test_the_reference_has_an_entry_for_every_exported_name(html, module):
    entries = set(re.findall(r'id="(ostrel_curves[\w.]*)"', "".join(
        (html / "api" / f"{page}.html").read_text() for page in ("curves", "dates"))))
    missing = {f"{module.__name__}.{name}" for name in module.__all__} - entries
    # A name the package exports too has its one entry there.
    assert missing == {f"ostrel_curves.dates.{name}" for name in ostrel_curves.__all__
                       if f"ostrel_curves.dates.{name}" in missing}
    assert all(f"ostrel_curves.{name.rsplit('.', 1)[1]}" in entries for name in missing)


@pytest.mark.parametrize("module", ["ostrel", "ostrel_core"])
def test_the_reference_has_an_entry_for_every_name_of_the_extension_modules(html, module):
    imported = __import__(module)
    names = {name for name in dir(imported) if not name.startswith("_")}
    entries = set(re.findall(rf'id="{module}\.(\w+)"', (html / "api" / f"{module}.html").read_text()))
    assert names - entries == set()


def test_the_reference_shows_no_private_names_in_signatures(html):
    text = "".join(path.read_text() for path in (html / "api").glob("*.html"))
    assert "_NotGiven" not in text and "NOT_GIVEN" not in text
    assert "numpy._typing" not in text and "_SupportsArray" not in text and "_NestedSequence" not in text


def test_every_property_renders_its_whole_summary(html):
    text = page_text(html / "api" / "curves.html")
    summaries = {name: "".join(doc.split("\n\n")[0].replace("`", "").split()) for name, doc in public_docstrings()
                 if "." in name and isinstance(vars(getattr(ostrel_curves, name.split(".")[0])).get(
                     name.split(".")[1]), (property, functools.cached_property))}
    assert len(summaries) > 10
    assert {name: s for name, s in summaries.items() if s not in text} == {}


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
