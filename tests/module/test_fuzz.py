"""A bounded run of the fuzz harness: arbitrary objects into every callable,
with no crash and only documented exceptions. It runs for a fixed time, so
the plain run leaves it out (the `fuzz` marker): `python -m pytest -m fuzz`,
and the sanitizer pass runs it against the instrumented builds."""
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

HARNESS = Path(__file__).parents[2] / "fuzz" / "fuzz_callables.py"
SECONDS = int(os.environ.get("OSTREL_FUZZ_SECONDS", "60"))


@pytest.mark.fuzz
def test_fuzzing_finds_nothing(tmp_path):
    pytest.importorskip("atheris")
    result = subprocess.run(
        [sys.executable, str(HARNESS), f"-max_total_time={SECONDS}", "-rss_limit_mb=4096"],
        cwd=tmp_path, capture_output=True, text=True,
    )
    assert result.returncode == 0, result.stderr[-4000:]
    runs = re.search(r"Done (\d+) runs in (\d+) second", result.stderr)
    assert runs and int(runs.group(1)) > 1000, result.stderr[-2000:]
    print(f"fuzzing: {runs.group(1)} executions in {runs.group(2)} s")
