"""Runs the benchmarks side by side and writes BENCHMARKS.md.

    pip install . -Ccmake.define.OSTREL_BENCHMARK_FLOOR=ON
    pip install pytest-benchmark QuantLib scipy
    python benchmarks/report.py
"""
import argparse
import datetime as dt
import itertools
import json
import os
import platform
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).parent
# The cases import the oracles from the repository root, as pytest's pythonpath has them.
sys.path.insert(0, str(HERE.parent))
from compare_builds import kept_section  # noqa: E402  (beside this file, run as a script)
COMMAND = "python benchmarks/report.py"
IMPLEMENTATIONS = ["ostrel", "floor", "python", "quantlib", "brentq"]


def run_benchmarks() -> list[dict]:
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "bench.json"
        subprocess.run(
            [sys.executable, "-m", "pytest", str(HERE / "test_benchmarks.py"), "-q", "-p", "no:cacheprovider",
             f"--benchmark-json={out}", "--benchmark-min-rounds=20", "--benchmark-max-time=2",
             "--benchmark-disable-gc", "--benchmark-warmup=on"],
            check=True, cwd=HERE,
        )
        return json.loads(out.read_text())["benchmarks"]


def machine() -> str:
    cpu = next((line.split(":", 1)[1].strip() for line in Path("/proc/cpuinfo").read_text().splitlines()
                if line.startswith("model name")), platform.processor())
    return (f"{cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}, "
            f"Python {platform.python_version()}")


def fmt(ns: float) -> str:
    return f"{ns / 1000:.2f} µs" if ns >= 1000 else f"{ns:.0f} ns"


def ratio(a, b) -> str:
    return f"{a / b:.2f}x" if a and b else ""


def history_figures() -> list[str]:
    """Per-curve time at the start and the end of a 10,000-curve history, the
    whole history of 1,000 and 10,000 curves on one worker and on two, and the peak
    memory of the command streaming a history to a file at two lengths."""
    import time

    from cases import HISTORY_MEMORY_DATES, MEMORY_HISTORY_JOBS, MEMORY_HISTORY_QUOTES, history_peak_memory
    from ostrel_curves import CurveSettings, build_history, sample_history
    from ostrel_curves.batch.history import build_one

    history = sample_history(dt.date(2000, 1, 3), 10_000)
    settings = CurveSettings(today=dt.date(2000, 1, 3))
    kept, seconds = [], []
    for today, quotes in history.items():
        started = time.perf_counter()
        kept.append(build_one(today, quotes, settings))  # every result stays alive
        seconds.append(time.perf_counter() - started)
    first, last = seconds[:1000], seconds[-1000:]
    lines = [
        "## Curve history",
        "",
        "10,000 curves of 30 instruments each, built one after another in one process with every result kept "
        "(`build_one` of `ostrel_curves.batch.history`), per curve:",
        "",
        "| curves | mean | median |",
        "|---|---|---|",
        f"| first 1,000 | {fmt(statistics.mean(first) * 1e9)} | {fmt(statistics.median(first) * 1e9)} |",
        f"| last 1,000 | {fmt(statistics.mean(last) * 1e9)} | {fmt(statistics.median(last) * 1e9)} |",
        "",
        "Means move with Python's garbage collector, whose full passes cost more as results accumulate; the "
        "medians show the curve itself costing the same.",
        "",
        "The whole history with `build_history`, in chunks that give each worker several (each chunk one call of "
        "the curve engine), best of three; the workers are threads of the calling process, which build without "
        "the GIL:",
        "",
        "| jobs | 1,000 curves | speed-up | 10,000 curves | per curve | speed-up |",
        "|---|---|---|---|---|---|",
    ]
    elapsed: dict[tuple[int, int], float] = {}
    for jobs in (1, 2):
        for dates in (1_000, 10_000):
            part = dict(itertools.islice(history.items(), dates))
            runs = []
            for _ in range(3):
                started = time.perf_counter()
                build_history(part, settings, jobs=jobs, progress=False)
                runs.append(time.perf_counter() - started)
            elapsed[jobs, dates] = min(runs)
        lines.append(f"| {jobs} | {elapsed[jobs, 1_000] * 1e3:.1f} ms | {elapsed[1, 1_000] / elapsed[jobs, 1_000]:.2f}x "
                     f"| {elapsed[jobs, 10_000]:.2f} s | {fmt(elapsed[jobs, 10_000] / 10_000 * 1e9)} "
                     f"| {elapsed[1, 10_000] / elapsed[jobs, 10_000]:.2f}x |")
    command = command_history_figures()
    lines += [
        "",
        f"Peak memory of `ostrel-curve --history FILE --output OUT.csv --jobs {MEMORY_HISTORY_JOBS}` on a history "
        f"file in date order of {len(MEMORY_HISTORY_QUOTES)} quotes a date (the largest resident set of the "
        "command's processes, `ru_maxrss`; the file is read as the workers take its dates, and the curves "
        "written as their chunks finish):",
        "",
        "| curves | peak memory | time |",
        "|---|---|---|",
    ]
    peaks = {}
    for dates in HISTORY_MEMORY_DATES:
        peaks[dates], seconds, _ = history_peak_memory(dates)
        lines.append(f"| {dates:,} | {peaks[dates] / 2**20:.0f} MiB | {seconds:.1f} s |")
    shortest, longest = HISTORY_MEMORY_DATES[0], HISTORY_MEMORY_DATES[-1]
    lines += [
        "",
        f"- Memory bounded whatever the history's length: {longest:,} curves take "
        f"{peaks[longest] / peaks[shortest]:.2f}x the peak memory of {shortest:,}.",
        f"- 10,000 curves in at most 0.5 s on one core: {elapsed[1, 10_000]:.2f} s, "
        f"{'met' if elapsed[1, 10_000] <= 0.5 else 'not met'}.",
        f"- Two workers at least 1.7x faster than one on 10,000 curves: "
        f"{elapsed[1, 10_000] / elapsed[2, 10_000]:.2f}x, "
        f"{'met' if elapsed[1, 10_000] >= 1.7 * elapsed[2, 10_000] else 'not met'} "
        f"(this machine has {os.cpu_count()} cores).",
        *command,
        "",
    ]
    return lines


def command_history_figures() -> list[str]:
    """The command on a history file with one process and two workers, best of
    three, and the goal line of its speed-up."""
    from cases import COMMAND_HISTORY_DATES, COMMAND_HISTORY_JOBS, command_history_seconds, write_sample_history

    with tempfile.TemporaryDirectory() as directory:
        source = Path(directory) / "history.csv"
        write_sample_history(source, COMMAND_HISTORY_DATES)
        elapsed = {jobs: min(command_history_seconds(source, jobs)[0] for _ in range(3))
                   for jobs in COMMAND_HISTORY_JOBS}
    one, two = elapsed[COMMAND_HISTORY_JOBS[0]], elapsed[COMMAND_HISTORY_JOBS[1]]
    return [
        "",
        f"`ostrel-curve --history FILE --output OUT.csv --jobs JOBS` on a history file in date order of "
        f"{COMMAND_HISTORY_DATES:,} dates of the 30 sample quotes (wall time of the command's process, its start "
        "included, best of three; the workers each read, build and write a range of the file):",
        "",
        f"| jobs | {COMMAND_HISTORY_DATES:,} dates | speed-up |",
        "|---|---|---|",
        *(f"| {jobs} | {elapsed[jobs]:.2f} s | {one / elapsed[jobs]:.2f}x |" for jobs in COMMAND_HISTORY_JOBS),
        "",
        f"- The command on two workers at least 1.7x faster than on one: {one / two:.2f}x, "
        f"{'met' if one >= 1.7 * two else 'not met'}.",
    ]


def engine_goals(medians: dict[str, dict[str, float]]) -> list[str]:
    """The curve engine's goals, from the whole-curve and query medians."""
    from cases import BUMPED_RISK, DISCOUNT_FACTORS, EXACT_RISK, QUERY_DATES, QUOTE_CHANGED, WHOLE_CURVE

    whole, changed, factors = medians[WHOLE_CURVE], medians[QUOTE_CHANGED], medians[DISCOUNT_FACTORS]
    o = whole["ostrel"]
    per_date = factors["ostrel"] / QUERY_DATES
    risk, bumped = medians[EXACT_RISK]["ostrel"], medians[BUMPED_RISK]["ostrel"]
    lines = [
        f"- One 30-instrument curve from Python in at most 40 µs: {fmt(o)}, {'met' if o <= 40_000 else 'not met'}; "
        f"{whole['python'] / o:.1f}x faster than the step-by-step Python builder ({fmt(whole['python'])}).",
        f"- Exact quote risk of the 30-instrument curve in at most 3 builds of it: {fmt(risk)}, {risk / o:.2f}x "
        f"`build_curve`, {'met' if risk <= 3 * o else 'not met'}; bump-and-rebuild of 60 curves takes "
        f"{fmt(bumped)} ({bumped / risk:.0f}x the exact risk).",
        f"- Discount factors for 100,000 dates at most 30 ns a date: {per_date:.1f} ns, "
        f"{'met' if per_date <= 30 else 'not met'}; a Python loop over `BRateCurve.discount_factor` takes "
        f"{factors['python'] / QUERY_DATES:.0f} ns a date.",
    ]
    if "quantlib" in whole:
        lines += [
            f"- At least 100x faster than QuantLib building the same curve (helpers, PiecewiseLinearZero, first "
            f"discount factor): {whole['quantlib'] / o:.1f}x ({fmt(whole['quantlib'])}), "
            f"{'met' if whole['quantlib'] >= 100 * o else 'not met'}.",
            f"- At least 25x faster than QuantLib re-bootstrapping after one quote changes: "
            f"{changed['quantlib'] / changed['ostrel']:.1f}x ({fmt(changed['ostrel'])} against "
            f"{fmt(changed['quantlib'])}), {'met' if changed['quantlib'] >= 25 * changed['ostrel'] else 'not met'}.",
            f"- QuantLib's `discount` in a Python loop takes {factors['quantlib'] / QUERY_DATES:.0f} ns a date.",
        ]
    return lines


def load_text(load: tuple[float, float, float]) -> str:
    return ", ".join(f"{value:.2f}" for value in load)


def main() -> None:
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    load_before = os.getloadavg()
    medians: dict[str, dict[str, float]] = {}
    scaling: dict[str, dict[int, dict[str, float]]] = {}
    for bench in run_benchmarks():
        info, median = bench["extra_info"], bench["stats"]["median"] * 1e9
        if info["kind"] == "operation":
            medians.setdefault(info["operation"], {})[info["implementation"]] = median
        else:
            scaling.setdefault(info["series"], {}).setdefault(info["size"], {})[info["implementation"]] = median

    lines = [
        "# Benchmarks",
        "",
        f"Machine: {machine()}. Run on {dt.date.today()} with `{COMMAND}` (after the installs in its docstring).",
        f"Load average (1, 5, 15 minutes) {load_text(load_before)} as the run started and "
        f"{load_text(os.getloadavg())} as it ended: the run itself keeps one core busy, so about 1 means "
        "nothing else ran.",
        "Median time per call from pytest-benchmark; `floor` is `ostrel_floor`, a pybind11 module built with the "
        "same flags whose functions have ostrel's exact signatures and do no work. Ratios: ostrel over its floor "
        "(lower is better, goal 1.3x), and each peer over ostrel (higher is better; goal 3x for QuantLib). "
        "On this shared two-core machine, differences below about 50 ns between runs are noise.",
        "",
        "| operation | ostrel | floor | ostrel / floor | pure Python | Python / ostrel | QuantLib | QuantLib / ostrel "
        "| brentq | brentq / ostrel |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    floor_met, floor_missed, ql_met, ql_missed = [], [], [], []
    for name, impls in medians.items():
        o = impls["ostrel"]
        cells = [name, fmt(o)]
        for impl in IMPLEMENTATIONS[1:]:
            t = impls.get(impl)
            cells += [fmt(t) if t else "", ratio(o, t) if impl == "floor" else ratio(t, o)]
        lines.append("| " + " | ".join(cells) + " |")
        if "floor" in impls:
            (floor_met if o <= 1.3 * impls["floor"] else floor_missed).append(f"{name} ({o / impls['floor']:.2f}x)")
        if "quantlib" in impls:
            (ql_met if impls["quantlib"] >= 3 * o else ql_missed).append(f"{name} ({impls['quantlib'] / o:.1f}x)")

    from cases import TODAY, sofr_futures_market
    from oracles.peer_quantlib import agreement
    from ostrel_curves import CurveSettings, sample_quotes

    lines += [
        "",
        "## Goals",
        "",
        f"- Within 1.3x of the binding floor: met by {', '.join(floor_met) or 'none'}; "
        f"not met by {', '.join(floor_missed) or 'none'}.",
        f"- At least 3x faster than QuantLib-Python: met by {', '.join(ql_met) or 'none'}; "
        f"not met by {', '.join(ql_missed) or 'none'}.",
        *engine_goals(medians),
        f"- The discount factors at the sample curve's pillars and at 50 dates between agree with QuantLib's "
        f"within {agreement(sample_quotes(), CurveSettings(today=TODAY)):.1e} relative; those of the usd-sofr "
        f"curve from futures and OIS paying two days late agree with QuantLib's build of it (SOFR futures and "
        f"OIS helpers with the same payment lag) within "
        f"{agreement(sofr_futures_market(), CurveSettings(today=TODAY, market='usd-sofr')):.1e}.",
        "- No heap allocation inside the solver loop: shown by the native test "
        "`BootstrapObjectives.*WithoutAllocating` (tests/native), which counts every `operator new` while both "
        "bootstrap objectives are solved.",
        "",
        "## How the cost grows",
        "",
    ]
    for series, sizes in scaling.items():
        has_floor = any("floor" in v for v in sizes.values())
        lines += [f"### {series}", "", "| size | ostrel |" + (" floor | ostrel / floor |" if has_floor else ""),
                  "|---|---|" + ("---|---|" if has_floor else "")]
        for size, impls in sorted(sizes.items()):
            row = f"| {size:,} | {fmt(impls['ostrel'])} |"
            if has_floor:
                row += f" {fmt(impls['floor'])} | {ratio(impls['ostrel'], impls['floor'])} |"
            lines.append(row)
        lines.append("")
    lines += history_figures()
    written = HERE.parent / "BENCHMARKS.md"
    lines += ["", *kept_section(written.read_text() if written.exists() else "")]
    written.write_text("\n".join(lines))
    print("wrote BENCHMARKS.md")


if __name__ == "__main__":
    main()
