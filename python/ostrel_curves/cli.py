"""ostrel-curve: bootstraps a discount curve from quotes and prints its pillars."""
import argparse
import csv
import datetime as dt
import io
import json
import sys
from typing import Iterable, Optional

from ostrel_curves.builder import DAY_COUNTS, BuiltCurve, CurveBuildError, CurveSettings, Pillar, build_curve
from ostrel_curves.compounding import Compounding
from ostrel_curves.history import BatchResult, build_history
from ostrel_curves.quotes import QuoteError, read_history, read_quotes, sample_quotes
from ostrel_curves.risk import RiskTable, quote_risk

FORMATS = ("table", "csv", "json")


def _date(text: str) -> dt.date:
    try:
        return dt.date.fromisoformat(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a date in the form YYYY-MM-DD") from None


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(
        prog="ostrel-curve",
        description="Bootstrap a discount curve from deposit and swap quotes (unadjusted dates, no holiday "
        "calendar) and print each pillar's date, zero rate and discount factor.",
    )
    p.add_argument("quotes", nargs="?", help="CSV with columns kind,maturity,rate; built-in sample quotes if omitted")
    p.add_argument("--today", type=_date, default=dt.date.today(), help="valuation date (default: today)")
    p.add_argument("--spot-lag", type=int, default=2, help="calendar days from today to spot (default: 2)")
    p.add_argument("--compounding", choices=[c.name for c in Compounding], default="CONTINUOUS",
                   help="compounding of the curve's zero rates (default: CONTINUOUS)")
    p.add_argument("--time-basis", choices=DAY_COUNTS, default="ACT365", help="curve time day count (default: ACT365)")
    p.add_argument("--deposit-day-count", choices=DAY_COUNTS, default="ACT360", help="(default: ACT360)")
    p.add_argument("--fixed-frequency", type=int, choices=[1, 2, 3, 4, 6, 12], default=12,
                   help="months between swap fixed payments (default: 12)")
    p.add_argument("--fixed-day-count", choices=DAY_COUNTS, default="BB30360", help="(default: BB30360)")
    p.add_argument("--format", choices=FORMATS, default="table", help="output format (default: table)")
    p.add_argument("--plot", metavar="FILE.png", help="also draw zero rates and discount factors (needs matplotlib)")
    batch = p.add_argument_group("history", "one curve per date of a quote history")
    batch.add_argument("--history", metavar="FILE.csv", help="CSV with columns date,kind,maturity,rate")
    batch.add_argument("--jobs", type=int, default=1, help="worker processes (default: 1)")
    batch.add_argument("--skip-failed", action="store_true",
                       help="go on past dates whose curve fails, and list them at the end")
    batch.add_argument("--progress", action=argparse.BooleanOptionalAction, default=None,
                       help="progress bar on standard error (default: when it is a terminal)")
    risk = p.add_argument_group("risk", "sensitivities to a one-basis-point bump of each quote")
    risk.add_argument("--risk", action="store_true", help="print the Jacobian of zero rates and discount factors")
    risk.add_argument("--risk-dates", type=_dates, default=[], metavar="DATE[,DATE...]",
                      help="dates whose discount factors are included")
    return p


def _dates(text: str) -> list[dt.date]:
    return [_date(part.strip()) for part in text.split(",") if part.strip()]


def settings_from(args: argparse.Namespace) -> CurveSettings:
    return CurveSettings(
        today=args.today, spot_lag=args.spot_lag, compounding=Compounding[args.compounding],
        time_basis=args.time_basis, deposit_day_count=args.deposit_day_count,
        fixed_frequency=args.fixed_frequency, fixed_day_count=args.fixed_day_count,
    )


def pillar_rows(pillars: Iterable[Pillar]) -> list[dict[str, object]]:
    return [
        {"instrument": str(p.instrument), "date": p.date.isoformat(), "zero_rate": p.zero_rate,
         "discount_factor": p.discount_factor}
        for p in pillars
    ]


def render(built: BuiltCurve, output_format: str) -> str:
    rows = pillar_rows(built.pillars)
    if output_format == "json":
        return json.dumps({"today": built.settings.today.isoformat(), "pillars": rows}, indent=2) + "\n"
    if output_format == "csv":
        return _csv(rows, ["instrument", "date", "zero_rate", "discount_factor"])
    lines = [f"{'instrument':<14}{'date':<12}{'zero rate':>14}{'discount factor':>18}"]
    lines += [
        f"{str(p.instrument):<14}{p.date.isoformat():<12}{p.zero_rate * 100:>13.6f}%{p.discount_factor:>18.12f}"
        for p in built.pillars
    ]
    return "\n".join(lines) + "\n"


def plot(built: BuiltCurve, path: str) -> None:
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        raise SystemExit("ostrel-curve: error: --plot needs matplotlib: pip install 'ostrel[plot]'") from None
    today = built.settings.today
    last = built.pillars[-1].date
    days = [dt.date.fromordinal(o) for o in range(today.toordinal(), last.toordinal() + 1, 7)] + [last]
    figure, (zeros, discounts) = plt.subplots(2, 1, sharex=True, figsize=(8, 6))
    zeros.plot(days, built.zero_rates(days) * 100)
    zeros.plot([p.date for p in built.pillars], [p.zero_rate * 100 for p in built.pillars], "o", markersize=3)
    zeros.set_ylabel(f"zero rate, % ({built.settings.compounding.name.lower()})")
    discounts.plot(days, built.discount_factors(days))
    discounts.set_ylabel("discount factor")
    zeros.set_title(f"Curve of {today}")
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


def render_history(result: BatchResult, output_format: str) -> str:
    rows = [
        {"date": today.isoformat(), "instrument": str(p.instrument), "pillar_date": p.date.isoformat(),
         "zero_rate": p.zero_rate, "discount_factor": p.discount_factor}
        for today, curve in result.curves.items() for p in curve.pillars
    ]
    if output_format == "json":
        curves = [{"date": today.isoformat(), "pillars": pillar_rows(curve.pillars)}
                  for today, curve in result.curves.items()]
        failed = [{"date": f.today.isoformat(), "error": f.message, "cause": f.cause} for f in result.failures]
        return json.dumps({"curves": curves, "failed": failed}, indent=2) + "\n"
    return _csv(rows, ["date", "instrument", "pillar_date", "zero_rate", "discount_factor"])


def render_risk(table: RiskTable, output_format: str) -> str:
    if output_format == "json":
        return json.dumps({"outputs": table.outputs, "quotes": table.quotes, "matrix": table.matrix}, indent=2) + "\n"
    if output_format == "csv":
        rows = [{"output": name, **dict(zip(table.quotes, row))} for name, row in zip(table.outputs, table.matrix)]
        return _csv(rows, ["output", *table.quotes])
    header = f"{'per +1bp of':<18}" + "".join(f"{q:>14}" for q in table.quotes)
    lines = [header] + [f"{name:<18}" + "".join(f"{v:>14.6g}" for v in row)
                        for name, row in zip(table.outputs, table.matrix)]
    return "\n".join(lines) + "\n"


def _csv(rows: list[dict[str, object]], fields: list[str]) -> str:
    out = io.StringIO()
    writer = csv.DictWriter(out, fieldnames=fields, lineterminator="\n")
    writer.writeheader()
    writer.writerows({k: repr(v) if isinstance(v, float) else v for k, v in row.items()} for row in rows)
    return out.getvalue()


def run_history(args: argparse.Namespace) -> int:
    result = build_history(read_history(args.history), settings_from(args), jobs=args.jobs,
                           skip_failed=args.skip_failed, progress=args.progress)
    sys.stdout.write(render_history(result, "json" if args.format == "json" else "csv"))
    if result.failures:
        print(f"ostrel-curve: {len(result.failures)} date(s) failed:", file=sys.stderr)
        for failure in result.failures:
            print(f"  {failure.today}: {failure.message} ({failure.cause})", file=sys.stderr)
        return 1
    return 0


def main(argv: Optional[list[str]] = None) -> int:
    args = parser().parse_args(argv)
    try:
        if args.history:
            if args.quotes or args.risk:
                raise ValueError("--history takes no quote file and no --risk")
            return run_history(args)
        instruments = read_quotes(args.quotes) if args.quotes else sample_quotes()
        if args.risk:
            sys.stdout.write(render_risk(quote_risk(instruments, settings_from(args), args.risk_dates), args.format))
            return 0
        built = build_curve(instruments, settings_from(args))
    except (QuoteError, CurveBuildError, ValueError) as error:
        message = f"ostrel-curve: error: {error}"
        if error.__cause__ is not None:
            message += f" ({error.__cause__})"
        print(message, file=sys.stderr)
        return 1
    sys.stdout.write(render(built, args.format))
    if args.plot:
        plot(built, args.plot)
    return 0


if __name__ == "__main__":
    sys.exit(main())
