"""The README, the project's front door: its Quick start holds the two commands
a newcomer runs, its examples run and print what it shows, its table of what
is supported is the package's own lists, and every link in it is absolute (it
is shown on a package index page) and leads to something that exists."""
import re
import subprocess
import sys
import tomllib

import pytest

from doc_examples import DOCS, README, ROOT, console_sessions, example_directory, matches, run_command
from ostrel_curves.io.output import FORMATS
from ostrel_curves.model.kinds import KINDS
from ostrel_curves.model.markets import PRESETS
from ostrel_curves.model.names import INTERPOLATIONS

TEXT = README.read_text()
PROJECT_URLS = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]["urls"]


def section(heading: str) -> str:
    return TEXT.split(f"\n## {heading}\n", 1)[1].split("\n## ", 1)[0]


def test_the_quick_start_holds_the_main_job_and_the_tests():
    commands = re.findall(r"^    (\S.*)$", section("Quick start"), re.MULTILINE)
    assert len(commands) == 2
    main_job, tests = commands
    assert main_job.endswith("&& ostrel-curve") and tests.endswith("&& python -m pytest")
    # A fresh machine has no compiler, CMake or Ninja: both commands install
    # what the build needs, and the tests GoogleTest for the native suites.
    for command in commands:
        assert command.startswith("apt-get update && apt-get install -y g++ cmake ninja-build")
    assert "libgtest-dev" in tests and "'.[test]'" in tests and "'.[plot,pandas]'" in main_job


def test_the_readme_is_short_and_ends_with_the_host_module():
    assert len(TEXT.splitlines()) <= 150
    headings = re.findall(r"^## (.*)$", TEXT, re.MULTILINE)
    assert headings[0] == "Quick start" and headings[-1] == "The host module"
    # The curves come first: the host module is not named before its own section.
    assert "ostrel_core" not in TEXT.split("## The host module", 1)[0]


def test_the_python_example_prints_a_dates_discount_factor_and_zero_rate(capsys):
    blocks = re.findall(r"```python\n(.*?)```", TEXT, re.DOTALL)
    assert len(blocks) == 1
    exec(compile(blocks[0], str(README), "exec"), {})
    assert re.fullmatch(r"2029-01-02: discount factor 0\.8\d{9}, zero rate 4\.\d{6}%\n", capsys.readouterr().out)


@pytest.mark.parametrize("session", console_sessions(README), ids=lambda session: session.command)
def test_the_console_example_prints_what_the_readme_shows(session, tmp_path):
    output = run_command(session.command, example_directory(tmp_path))
    assert matches(session.shown, output), (
        f"{session.name} prints\n{output}\nrun `python tests/doc_examples.py --regenerate` if that is meant")


def test_the_supported_table_lists_what_the_package_knows():
    rows = dict(re.findall(r"^\| ([a-z ]+) \| (`.*`) \|$", section("What is supported"), re.MULTILINE))
    listed = {name: re.findall(r"`([^`]+)`", cell) for name, cell in rows.items()}
    assert listed == {"quote kinds": list(KINDS), "interpolations": list(INTERPOLATIONS),
                      "market presets": list(PRESETS), "outputs": list(FORMATS)}


def test_the_readme_links_every_topic_page():
    index = (DOCS / "index.rst").read_text()
    pages = re.findall(r"^   (\w+)$", index, re.MULTILINE)
    assert len(pages) > 10
    for page in pages:
        assert f"{PROJECT_URLS['Documentation']}{page}.html" in TEXT, page


LINKS = re.findall(r"\]\(([^)]+)\)", TEXT)


def target(link: str):
    """The file of the repository that `link` leads to."""
    # The longest base first: the home page's URL begins every other one.
    for name, base in sorted(PROJECT_URLS.items(), key=lambda item: -len(item[1])):
        if not link.startswith(base):
            continue
        path = link[len(base):].split("#", 1)[0]
        if name == "Documentation":
            return DOCS / (path.removesuffix(".html") + ".rst")
        if name == "Source":
            return ROOT / path
        return ROOT  # the project's own pages exist as long as the project does
    return None


def test_the_readme_has_links():
    assert len(LINKS) > 10 and PROJECT_URLS.keys() >= {"Homepage", "Documentation", "Source"}


@pytest.mark.parametrize("link", LINKS)
def test_every_link_is_absolute_and_leads_somewhere(link):
    assert link.startswith("https://"), f"{link} is relative: it breaks on a package index page"
    found = target(link)
    assert found is not None, f"{link} is under none of the project's URLs {sorted(PROJECT_URLS.values())}"
    assert found.exists(), f"{link}: {found.relative_to(ROOT)} does not exist"


@pytest.mark.parametrize("link, expected", [
    ("https://ostrel.example.org/source/LICENSE", ROOT / "LICENSE"),
    ("https://ostrel.example.org/docs/quotes.html", DOCS / "quotes.rst"),
    ("https://ostrel.example.org/docs/quotes.html#payment-lags", DOCS / "quotes.rst"),
    ("https://ostrel.example.org", ROOT),
    ("https://elsewhere.example.org/docs/quotes.html", None),
])
def test_a_link_maps_to_the_file_it_names(link, expected):
    assert target(link) == expected



def test_the_layout_names_paths_that_exist():
    rows = re.findall(r"^\| (`.*?`) \|", section("Layout"), re.MULTILINE)
    paths = [path for row in rows for path in re.findall(r"`([^`]+)`", row)]
    assert len(paths) > 5
    assert [path for path in paths if not (ROOT / path).exists()] == []
