"""The type stubs of ostrel and ostrel_core agree with the modules."""
import subprocess
import sys
from pathlib import Path

import pytest

ALLOWLIST = Path(__file__).parent / "stubtest_allowlist.txt"


def test_stubs_match_the_runtime_modules():
    pytest.importorskip("mypy")
    result = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "ostrel", "ostrel_core", "ostrel_curves._engine", "--allowlist", str(ALLOWLIST)],
        capture_output=True, text=True,
    )
    assert result.returncode == 0, result.stdout + result.stderr


def test_the_curve_builder_type_checks_against_the_stubs():
    pytest.importorskip("mypy")
    result = subprocess.run([sys.executable, "-m", "mypy", "--strict", "-p", "ostrel_curves"], capture_output=True,
                            text=True)
    assert result.returncode == 0, result.stdout + result.stderr
