"""The recorded corpus (scripts/corpus.py, scripts/corpus_baseline.json.gz):
every curve, risk number, trade value, live curve, history, saved curve,
failure message and command output it covers is what this build gives, bit
for bit; and the comparison itself sees a change of one bit, of a line of
text, and a value gone or added."""
import importlib.util
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "corpus.py"
BASELINE = ROOT / "scripts" / "corpus_baseline.json.gz"


def corpus_module():
    spec = importlib.util.spec_from_file_location("corpus", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.mark.skipif(not BASELINE.exists(), reason=f"no recorded corpus at {BASELINE}")
def test_every_output_of_the_corpus_is_as_recorded():
    done = subprocess.run([sys.executable, str(SCRIPT), "compare", str(BASELINE)], capture_output=True, text=True,
                          timeout=900)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.startswith("identical: ")


RECORDED = {"build/a": {"discount_factors": ["f0x1.fef1864eda4f9p-1", "f0x1.0p-1"], "spot": "d2024-01-04",
                        "zero": "f0x0.0p+0"},
            "command/a": {"status": 0, "stdout": "one\ntwo\nthree\n"}}


@pytest.mark.parametrize("case, key, change, recorded, now", [
    ("build/a", "discount_factors", ["f0x1.fef1864eda4fap-1", "f0x1.0p-1"],  # one bit of the last place
     ["f0x1.fef1864eda4f9p-1", "f0x1.0p-1"], ["f0x1.fef1864eda4fap-1", "f0x1.0p-1"]),
    ("build/a", "zero", "f-0x0.0p+0", "f0x0.0p+0", "f-0x0.0p+0"),  # a zero's sign
    ("build/a", "spot", None, "d2024-01-04", "<absent>"),
    ("command/a", "stdout", "one\ntwo\nthree \n", "one\ntwo\nthree\n", "one\ntwo\nthree \n"),
    ("command/a", "status", 0.0, 0, 0.0),  # equal as numbers, not as recorded values
])
def test_the_comparison_sees_each_kind_of_change(case, key, change, recorded, now):
    corpus = corpus_module()
    current = {name: dict(values) for name, values in RECORDED.items()}
    if change is None:
        del current[case][key]
    else:
        current[case][key] = change
    assert corpus.differences(RECORDED, RECORDED) == []
    assert corpus.differences(RECORDED, current) == [(case, key, recorded, now)]


def test_a_case_added_or_gone_is_a_difference():
    corpus = corpus_module()
    assert corpus.differences(RECORDED, {"build/a": RECORDED["build/a"]}) == [
        ("command/a", "status", 0, "<absent>"), ("command/a", "stdout", "one\ntwo\nthree\n", "<absent>")]
    assert corpus.differences({"build/a": RECORDED["build/a"]}, RECORDED)[0] == ("command/a", "status", "<absent>", 0)


@pytest.mark.parametrize("value, recorded", [
    (0.1, "f0x1.999999999999ap-4"), (-0.0, "f-0x0.0p+0"), (3, 3), (True, True), (None, None), ("x\ny", "x\ny"),
])
def test_values_are_recorded_exactly(value, recorded):
    assert corpus_module().enc(value) == recorded
