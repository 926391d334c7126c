"""The whole suite once more, against builds of ostrel and ostrel_core with
AddressSanitizer and UndefinedBehaviorSanitizer; any report fails it.

It rebuilds everything and takes about 15 minutes, so the plain run leaves it
out (the `sanitizers` marker, deselected in pyproject.toml);
`python -m pytest -m sanitizers` runs it."""
import os
import re
import subprocess
from pathlib import Path

import pytest

SCRIPT = Path(__file__).parent.parent / "scripts" / "sanitize.sh"


@pytest.mark.sanitizers
@pytest.mark.skipif(os.environ.get("OSTREL_SANITIZED") == "1", reason="already running under the sanitizers")
def test_suite_passes_under_sanitizers():
    environment = {**os.environ, "OSTREL_FUZZ_SECONDS": "30"}
    result = subprocess.run(["bash", str(SCRIPT), "-q", "-m", "not sanitizers"],
                            capture_output=True, text=True, env=environment)
    output = result.stdout + result.stderr
    # The tests' own report ends standard output; the installs' chatter fills standard error.
    shown = result.stdout[-6000:] + "\n--- standard error, its end ---\n" + result.stderr[-3000:]
    assert result.returncode == 0, shown
    assert not re.search(r"Sanitizer|runtime error:", output), shown
    # Only this test left out: the fuzzing, which the plain run leaves out, runs here too.
    assert re.search(r"\b1 deselected", result.stdout), shown
    summary = re.search(r"(\d+) passed", result.stdout)
    assert summary and int(summary.group(1)) > 500
    print(f"under the sanitizers: {summary.group(0)}")
