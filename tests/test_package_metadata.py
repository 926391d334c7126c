"""What the installed distribution says about itself: its release, read by the
package and the command from one place (pyproject.toml), and the metadata a
package index shows: summary, authors, keywords, classifiers, project links."""
import importlib.metadata
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import tomllib

import pytest
import trove_classifiers
from packaging.specifiers import SpecifierSet
from packaging.version import Version

import ostrel_curves

ROOT = pathlib.Path(__file__).resolve().parent.parent
PROJECT = tomllib.loads((ROOT / "pyproject.toml").read_text(encoding="utf-8"))["project"]


@pytest.fixture(scope="module")
def metadata():
    return importlib.metadata.metadata("ostrel")


def test_the_package_version_is_the_installed_release_of_the_source():
    assert ostrel_curves.__version__ == importlib.metadata.version("ostrel")
    # A stale install (the source's release moved on, not reinstalled) shows here.
    assert ostrel_curves.__version__ == PROJECT["version"]
    assert str(Version(ostrel_curves.__version__)) == ostrel_curves.__version__, "not a normalised release number"


# The script installed with this interpreter's packages, not one found first on PATH.
SCRIPT = shutil.which("ostrel-curve", path=sysconfig.get_path("scripts"))


@pytest.mark.parametrize("command", [
    pytest.param([SCRIPT], id="installed-script"),
    pytest.param([sys.executable, "-m", "ostrel_curves.cli"], id="module"),
])
def test_the_command_reports_the_package_version(command):
    assert command[0], f"no ostrel-curve installed in {sysconfig.get_path('scripts')}"
    done = subprocess.run([*command, "--version"], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == f"ostrel-curve {ostrel_curves.__version__}\n"


def test_the_summary_is_of_the_curve_package_and_its_command(metadata):
    summary = metadata["Summary"]
    assert summary == PROJECT["description"]
    assert "\n" not in summary and len(summary) <= 200, "an index shows the summary on one line"
    # The curves and the command a user installs it for, not the numeric core beneath.
    for told in ("discount curves", "market quotes", "ostrel-curve"):
        assert told in summary.lower()


def test_authors_and_keywords(metadata):
    assert metadata["Author"] == "The ostrel developers"
    keywords = [word.strip() for word in metadata["Keywords"].split(",")]
    assert keywords == PROJECT["keywords"]
    assert {"yield curve", "discount curve", "bootstrapping"} <= set(keywords)


def test_the_project_links(metadata):
    links = dict(entry.split(", ", 1) for entry in metadata.get_all("Project-URL"))
    assert links == {
        "Homepage": "https://ostrel.example.org",
        "Documentation": "https://ostrel.example.org/docs/",
        "Source": "https://ostrel.example.org/source/",
        "Issues": "https://ostrel.example.org/issues/",
    }


def test_the_classifiers_are_known_and_say_what_the_package_is(metadata):
    classifiers = metadata.get_all("Classifier")
    unknown = [c for c in classifiers if c not in trove_classifiers.classifiers]
    assert not unknown, f"an index refuses unknown classifiers: {unknown}"
    assert not [c for c in classifiers if c in trove_classifiers.deprecated_classifiers]
    assert len(set(classifiers)) == len(classifiers)
    assert {
        "Intended Audience :: Financial and Insurance Industry",
        "Operating System :: POSIX :: Linux",
        "Programming Language :: C++",
        "Programming Language :: Python :: 3.11",
        "Programming Language :: Python :: Implementation :: CPython",
        "Topic :: Office/Business :: Financial",
    } <= set(classifiers)
    assert sum(c.startswith("Development Status :: ") for c in classifiers) == 1
    # The licence is the SPDX expression alone: a licence classifier beside it is refused.
    assert metadata["License-Expression"] == "Apache-2.0"
    assert not [c for c in classifiers if c.startswith("License ::")]


def test_the_python_classifiers_agree_with_the_required_python(metadata):
    required = SpecifierSet(metadata["Requires-Python"])
    versions = [c.rsplit(" :: ", 1)[1] for c in metadata.get_all("Classifier")
                if c.startswith("Programming Language :: Python :: 3.")]
    assert versions, "no Python release named"
    assert [v for v in versions if v not in required] == []
    assert f"{sys.version_info.major}.{sys.version_info.minor}" in versions
