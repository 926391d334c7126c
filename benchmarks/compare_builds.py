"""Engine build times of two installs of ostrel_curves, measured in one run.

    python benchmarks/compare_builds.py BEFORE_PYTHON AFTER_PYTHON [--rounds N] [--write WHAT]

Each round times every case once under each interpreter, alternating which
goes first, so that the load of a shared machine falls on both alike; a case's
figure is the median over the rounds of each round's median time per call.
The cases use only the package's top-level names and the example quote files,
so that two versions whose modules are laid out differently time the same work.
Prints a Markdown table: case, before, after, after / before. With --write,
also puts it in BENCHMARKS.md as the section SECTION, headed by WHAT (what
changed between the two installs), in place of the one there; the report
(report.py) keeps that section when it writes the rest of the file anew.
"""
import argparse
import datetime as dt
import json
import os
import platform
import statistics
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
EXAMPLES = ROOT / "examples"
BENCHMARKS = ROOT / "BENCHMARKS.md"
SECTION = "## Engine build times across a change"

# Runs in the interpreter under test: prints {case: median seconds per call}.
TIMER = r"""
import datetime as dt, json, statistics, sys, timeit
from pathlib import Path
from ostrel_curves import CurveSettings, LiveCurve, build_curve, quote_risk, read_quotes, sample_quotes

examples = Path(sys.argv[1])
today = dt.date(2024, 1, 2)
eur_today = dt.date(2024, 5, 31)
sample = sample_quotes()
sofr_ois = read_quotes(examples / "sofr_ois_quotes.csv")
sofr_futures = read_quotes(examples / "sofr_futures_quotes.csv")
sofr = CurveSettings(today=today, market="usd-sofr")
estr = build_curve(read_quotes(examples / "estr_quotes.csv"), CurveSettings(today=eur_today, market="eur-estr"))
euribor6m = read_quotes(examples / "euribor6m_quotes.csv")
euribor6m_settings = CurveSettings(today=eur_today, market="eur-euribor6m")
plain = CurveSettings(today=today)
log_linear = CurveSettings(today=today, interpolation="log-linear-discount")
convex = CurveSettings(today=today, market="usd-sofr", interpolation="monotone-convex")
live = LiveCurve(sofr_futures, sofr)
last = len(sofr_futures) - 1
rates = [sofr_futures[last].rate, sofr_futures[last].rate + 1e-4]
ticks = iter(range(10**9))

cases = {
    "sample curve, linear zero (30 deposits and swaps)": lambda: build_curve(sample, plain),
    "sample curve, log-linear discount": lambda: build_curve(sample, log_linear),
    "usd-sofr OIS, payment lag 2": lambda: build_curve(sofr_ois, sofr),
    "usd-sofr futures and OIS": lambda: build_curve(sofr_futures, sofr),
    "usd-sofr futures and OIS, monotone convex": lambda: build_curve(sofr_futures, convex),
    "EURIBOR 6M on the estr curve": lambda: build_curve(euribor6m, euribor6m_settings, discount_curve=estr),
    "usd-sofr futures and OIS, quote risk": lambda: quote_risk(sofr_futures, sofr),
    "live usd-sofr futures and OIS, last quote moved": lambda: live.set_quote(last, rates[next(ticks) % 2]),
}
out = {}
for name, call in cases.items():
    timer = timeit.Timer(call)
    number, _ = timer.autorange()
    out[name] = statistics.median(t / number for t in timer.repeat(7, number))
print(json.dumps(out))
"""


def time_cases(python: str) -> dict[str, float]:
    done = subprocess.run([python, "-c", TIMER, str(EXAMPLES)], check=True, capture_output=True, text=True)
    return json.loads(done.stdout)


def micros(seconds: float) -> str:
    return f"{seconds * 1e6:.2f} µs"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before", help="the interpreter with the earlier install")
    parser.add_argument("after", help="the interpreter with the later install")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--write", metavar="WHAT", help="put the table in BENCHMARKS.md, WHAT saying what changed")
    args = parser.parse_args()
    runs: dict[str, list[dict[str, float]]] = {"before": [], "after": []}
    for round_number in range(args.rounds):
        order = ["before", "after"] if round_number % 2 == 0 else ["after", "before"]
        for which in order:
            runs[which].append(time_cases(getattr(args, which)))
        print(f"round {round_number + 1} of {args.rounds} done", file=sys.stderr)
    table = ["| case | before | after | after / before |", "|---|---|---|---|"]
    for case in runs["before"][0]:
        before = statistics.median(run[case] for run in runs["before"])
        after = statistics.median(run[case] for run in runs["after"])
        table.append(f"| {case} | {micros(before)} | {micros(after)} | {after / before:.3f} |")
    print("\n".join(table))
    if args.write:
        load = ", ".join(f"{x:.2f}" for x in os.getloadavg())
        section = [SECTION, "", f"{args.write} Measured on {dt.date.today()} with `python benchmarks/compare_builds.py` "
                   f"({args.rounds} rounds, {platform.python_version()}; load average {load} as it ended): "
                   "`build_curve` and friends, median time per call.", "", *table, ""]
        write_section(section)


def kept_section(text: str) -> list[str]:
    """The section SECTION of a BENCHMARKS.md text, to the next section; none when it has none."""
    lines = text.splitlines()
    if SECTION not in lines:
        return []
    start = lines.index(SECTION)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    return lines[start:end]


def write_section(section: list[str]) -> None:
    lines = BENCHMARKS.read_text().splitlines() if BENCHMARKS.exists() else []
    old = kept_section("\n".join(lines))
    if old:
        start = lines.index(SECTION)
        lines[start:start + len(old)] = section
    else:
        lines += ["", *section]
    BENCHMARKS.write_text("\n".join(lines) + "\n")

if __name__ == "__main__":
    main()
