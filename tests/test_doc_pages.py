"""The documentation's topic pages: every Python session on a page runs as
shown, in a namespace of its own (each page imports and defines what it uses);
every ``$ ostrel-curve`` console session prints what the page shows
(`doc_examples.py` says how to rewrite them when the output changes on
purpose); the command-line page lists the exit statuses the command has."""
import doctest
import re
from pathlib import Path

import pytest

from doc_examples import DOCS, ROOT, console_sessions, doc_pages, example_directory, matches, reshaped, run_command

PAGES = doc_pages()
SESSIONS = [session for page in PAGES for session in console_sessions(page)]
# The pages a reader goes to for a topic: each shows it with at least one example.
TOPIC_PAGES = ["getting_started", "quotes", "calendars", "futures", "dated", "forecast", "trades", "risk", "smooth",
               "live", "histories", "saved", "cli", "ostrel"]


@pytest.fixture(scope="module")
def workdir(tmp_path_factory):
    """One directory for every page's commands, in page order, so that a page
    may save a curve with one command and load it with the next."""
    return example_directory(tmp_path_factory.mktemp("pages"))


def test_every_topic_page_is_in_the_toctree_and_shows_an_example():
    index = (DOCS / "index.rst").read_text()
    for name in TOPIC_PAGES:
        text = (DOCS / f"{name}.rst").read_text()
        assert re.search(rf"^   {name}$", index, re.MULTILINE), name
        assert ">>> " in text or console_sessions(DOCS / f"{name}.rst"), f"{name} shows no example"


@pytest.mark.parametrize("page", PAGES, ids=lambda path: path.stem)
def test_the_python_sessions_run_as_shown(page, tmp_path, monkeypatch):
    monkeypatch.chdir(example_directory(tmp_path))
    test = doctest.DocTestParser().get_doctest(page.read_text(), {}, page.stem, str(page), 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE, verbose=False)
    report: list[str] = []
    runner.run(test, out=report.append)
    assert runner.failures == 0, "".join(report)


@pytest.mark.parametrize("session", SESSIONS, ids=lambda session: session.name)
def test_the_console_sessions_print_what_the_page_shows(session, workdir):
    output = run_command(session.command, workdir)
    assert matches(session.shown, output), (
        f"{session.name} prints\n{output}\nrun `python tests/doc_examples.py --regenerate` if that is meant")


@pytest.mark.parametrize("shown, output, expected", [
    (["a", "b"], "a\nb\n", True),
    (["a", "..."], "a\nb\nc\n", True),
    (["a", "...", "c"], "a\nb\nc\n", True),
    (["a", "...", "d"], "a\nb\nc\n", False),
    (["a"], "a\nb\n", False),  # a shortened output says so with "..."
    ([], "", True),
    ([], "x\n", False),
])
def test_a_shown_output_stands_for_what_it_shows(shown, output, expected):
    assert matches(shown, output) is expected


@pytest.mark.parametrize("shown, output, expected", [
    (["a", "...", "z"], "1\n2\n3\n4\n", ["1", "...", "4"]),
    (["a", "b", "..."], "1\n2\n3\n4\n", ["1", "2", "..."]),
    (["a", "..."], "1\n", ["1"]),  # short enough to show whole
    (["a"], "1\n2\n", ["1", "2"]),
])
def test_regenerating_keeps_the_shape_shown(shown, output, expected):
    assert reshaped(shown, output) == expected
    assert matches(expected, output)


def test_the_exit_statuses_on_the_command_line_page_are_the_commands():
    """The statuses that cli.py returns (and argparse's 2 for a usage error)
    are the ones the page lists, no more."""
    source = (ROOT / "python" / "ostrel_curves" / "cli.py").read_text()
    returned = {int(code) for code in re.findall(r"\breturn (\d+)\b", source)}
    returned |= {int(code) for code in re.findall(r"_fail\(.*, (\d+)\)", source)}
    page = (DOCS / "cli.rst").read_text()
    table = page.split(".. exit-statuses", 1)[1].split("\n\n\n", 1)[0]
    listed = {int(code) for code in re.findall(r"^   \* - ``(\d+)``", table, re.MULTILINE)}
    assert listed == returned | {2}


def test_the_preset_table_is_the_presets():
    """Each row of the market page's table is what CurveSettings makes of that market."""
    import datetime as dt

    from ostrel_curves import CurveSettings
    from ostrel_curves.model.markets import PRESETS
    from ostrel_curves.model.names import end_of_month_rule

    text = (DOCS / "calendars.rst").read_text().split(".. presets-table", 1)[1]
    table = text.split("\n\n")[2]  # after the directive and its options
    cells = re.findall(r"^   [* ] - (.*)$", table, re.MULTILINE)
    rows = [cells[i:i + 9] for i in range(0, len(cells), 9)][1:]
    shown = {re.sub(r"``", "", row[0]): row[1:] for row in rows}
    assert shown.keys() == PRESETS.keys()
    for market, row in shown.items():
        s = CurveSettings(today=dt.date(2024, 1, 2), market=market)
        made = [f"``{s.calendar}``", f"{s.spot_lag} {s.spot_lag_unit}", s.business_day, end_of_month_rule(s.end_of_month),
                f"{s.fixed_tenor}, {s.fixed_day_count}", s.deposit_day_count, str(s.payment_lag),
                f"{s.float_tenor}, {s.float_day_count}"]
        assert row == made, market


def test_the_source_tree_page_names_paths_that_exist():
    terms = re.findall(r"^``([^`]+)``(?: and ``([^`]+)``)?$", (DOCS / "layout.rst").read_text(), re.MULTILINE)
    paths = [path for pair in terms for path in pair if path]
    assert len(paths) > 15
    missing = [path for path in paths if not list(ROOT.glob(path))]
    assert missing == []
