"""Smoke test of an installed wheel, run by scripts/build_wheel.sh with the
interpreter of the environment it was installed in, outside the source tree:
    python wheel_smoke.py VERSION
The modules load from that environment and nothing else (no library of a build
tree), the release is VERSION, the sample quotes build a curve, and the command
prints its pillars and its version. Any difference fails with a message."""
import csv
import datetime as dt
import io
import pathlib
import re
import shutil
import subprocess
import sys


def fail(message: str) -> None:
    sys.exit(f"wheel smoke test: {message}")


def loaded_libraries() -> set[pathlib.Path]:
    """The shared objects mapped into this process."""
    with open("/proc/self/maps") as maps:
        return {pathlib.Path(line.split(None, 5)[5].strip()) for line in maps
                if len(line.split(None, 5)) == 6 and ".so" in line}


def main(version: str) -> None:
    prefix = pathlib.Path(sys.prefix).resolve()
    import ostrel_core  # noqa: F401  (the core library's bindings first, as in a host process)
    import ostrel
    import ostrel_curves
    from ostrel_curves import CurveSettings, build_curve, sample_quotes

    for module in (ostrel_core, ostrel, ostrel_curves):
        if prefix not in pathlib.Path(module.__file__).resolve().parents:
            fail(f"{module.__name__} loaded from {module.__file__}, not from {prefix}")
    # ostrel_core's bindings, ostrel, the curve engine and the core library itself
    # (auditwheel may rename a library it grafts: libostrel_core-1a2b3c4d.so).
    ours = {path for path in loaded_libraries() if path.name.startswith(("ostrel", "libostrel_core", "_engine."))}
    if len(ours) < 4 or any(prefix not in path.resolve().parents for path in ours):
        fail(f"libraries loaded from outside {prefix}: {sorted(map(str, ours))}")

    if ostrel_curves.__version__ != version:
        fail(f"ostrel_curves.__version__ is {ostrel_curves.__version__!r}, the wheel's release {version!r}")

    quotes = sample_quotes()
    built = build_curve(quotes, CurveSettings(today=dt.date(2024, 1, 2)))
    pillars = built.pillars
    if len(pillars) != len(quotes) or pillars[0].date != dt.date(2024, 1, 11):
        fail(f"the sample curve has {len(pillars)} pillars from {pillars[0].date}")
    if round(pillars[0].zero_rate, 6) != 0.05381:
        fail(f"the first pillar's zero rate is {pillars[0].zero_rate}")
    factors = [pillar.discount_factor for pillar in pillars]
    if not all(1 > a > b > 0 for a, b in zip(factors, factors[1:])):
        fail(f"discount factors not falling from below one: {factors}")

    # The installed script, run by this interpreter: it works in an environment
    # that was moved, where its first line names the old place.
    script = shutil.which("ostrel-curve", path=str(pathlib.Path(sys.executable).parent))
    if script is None:
        fail(f"no ostrel-curve beside {sys.executable}")
    command = [sys.executable, script]
    shown = subprocess.run([*command, "--version"], capture_output=True, text=True)
    if (shown.returncode, shown.stdout) != (0, f"ostrel-curve {version}\n"):
        fail(f"ostrel-curve --version: exit {shown.returncode}, {shown.stdout!r} {shown.stderr!r}")
    printed = subprocess.run([*command, "--today", "2024-01-02", "--format", "csv"], capture_output=True, text=True)
    if printed.returncode != 0:
        fail(f"ostrel-curve: exit {printed.returncode}: {printed.stderr}")
    rows = list(csv.DictReader(io.StringIO(printed.stdout)))
    if [row["date"] for row in rows] != [pillar.date.isoformat() for pillar in pillars]:
        fail(f"ostrel-curve printed other pillars:\n{printed.stdout}")
    # As a newcomer runs it: today's curve from the sample quotes, as a table.
    table = subprocess.run(command, capture_output=True, text=True)
    dated = [line for line in table.stdout.splitlines() if re.match(r"\s*\S+\s+\S+\s+\d{4}-\d\d-\d\d\b", line)]
    if table.returncode != 0 or len(dated) != len(quotes):
        fail(f"ostrel-curve: exit {table.returncode}, {len(dated)} pillar rows:\n{table.stdout}{table.stderr}")
    print(f"wheel smoke test: ostrel {version} from {prefix}: {len(pillars)} pillars, "
          f"{len(ours)} libraries of its own, the command's version and pillars as built")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
