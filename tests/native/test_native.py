"""Builds the native unit tests (the root solver, the bootstrap objectives,
business days and schedules) with CMake and runs them through CTest."""
import shutil
import subprocess
from pathlib import Path

NATIVE = Path(__file__).parent


def run(command, cwd):
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    assert result.returncode == 0, f"{' '.join(map(str, command))} failed:\n{result.stdout}\n{result.stderr}"
    return result.stdout


def test_native_unit_tests_pass(tmp_path):
    assert shutil.which("cmake"), "cmake is needed to build the native tests"
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    configure = ["cmake", "-S", NATIVE, "-B", tmp_path, "-DCMAKE_BUILD_TYPE=Release", *generator]
    result = subprocess.run(configure, capture_output=True, text=True)
    assert result.returncode == 0, (
        "configuring the native tests failed (GoogleTest comes from Debian's libgtest-dev):\n" + result.stderr
    )
    run(["cmake", "--build", tmp_path], cwd=tmp_path)
    output = run(["ctest", "--output-on-failure"], cwd=tmp_path)
    assert "100% tests passed" in output
