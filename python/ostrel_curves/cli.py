"""ostrel-curve: bootstraps a discount curve from quotes and prints its pillars."""
import argparse
import contextlib
import dataclasses
import datetime as dt
import errno
import importlib.metadata
import os
import signal
import sys
import textwrap
import threading
from concurrent.futures.process import BrokenProcessPool
from typing import IO, Iterator, Optional, Union

from ostrel_curves.batch import file_ranges
from ostrel_curves.batch.history import (BatchResult, Failure, capped_jobs, default_chunk_size, default_jobs,
                                         iter_history)
from ostrel_curves.batch.history_csv import write_history_csv
from ostrel_curves.curve import BuiltCurve, build_curve, forecast_arguments
from ostrel_curves.engine import CurveBuildError
from ostrel_curves.io.files import OutputError, output_file
from ostrel_curves.io.output import FORMATS, render, render_history, render_risk, trade_delta_records, trade_records
from ostrel_curves.io.plot import PlotError, plot, plot_format
from ostrel_curves.model import csv_files, markets
from ostrel_curves.model.calendars import MARKET_ALIASES, NO_HOLIDAYS
from ostrel_curves.model.compounding import Compounding
from ostrel_curves.model.dates import parse_date
from ostrel_curves.model.jumps import parse_jump
from ostrel_curves.model.kinds import CONVEXITY_KINDS
from ostrel_curves.model.names import (BUSINESS_DAY_CONVENTIONS, DAY_COUNTS, END_OF_MONTH_VALUES, INTERPOLATIONS,
                                       SCHEDULES, end_of_month_rule)
from ostrel_curves.model.quotes import (HistoryItem, HistoryScan, QuoteError, QuoteHistory, quote_line, read_history,
                                        read_quotes, sample_quotes, scan_history, stream_history)
from ostrel_curves.model.settings import MAX_PAYMENT_LAG, CurveSettings, check_payment_lag
from ostrel_curves.pricing.risk import quote_risk
from ostrel_curves.pricing.trade_files import read_trade_rows

# The settings' own defaults, shown in the help and taken by the options that have one.
DEFAULTS = {field.name: field.default for field in dataclasses.fields(CurveSettings)}


def _date(text: str) -> dt.date:
    try:
        return parse_date(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


DESCRIPTION = (
    "Bootstrap a discount curve from market quotes (deposits, FRAs, swaps, OIS, one- and three-month "
    "futures, basis swaps; maturities as tenors or dates) and print each pillar's date, zero rate and "
    "discount factor. The same command values trades on the curve (--trades), gives the sensitivity of "
    "each output to every quote (--risk), and builds one curve per date of a quote history (--history). "
    "Without --market, dates are unadjusted calendar days. Rates are decimals (0.05 is 5%), futures "
    "are quoted by price."
)

# Each example is a command line run as given from the repository's root (a
# test runs them all, so that none goes stale); a line that ends in a
# backslash goes on in the next.
EXAMPLES = (
    ("the sample curve, as a table", "ostrel-curve --today 2024-01-02"),
    ("a quote file on its market's conventions",
     "ostrel-curve examples/sofr_quotes.csv --market usd-sofr --today 2024-02-27"),
    ("trades valued on that curve, then their delta to each quote",
     "ostrel-curve examples/sofr_quotes.csv --market usd-sofr --today 2024-02-27 \\\n"
     "    --trades examples/sofr_trades.csv",
     "ostrel-curve examples/sofr_quotes.csv --market usd-sofr --today 2024-02-27 \\\n"
     "    --trades examples/sofr_trades.csv --risk"),
    ("a history on two workers, past its date that fails, to a file",
     "ostrel-curve --history examples/quote_history.csv --skip-failed --jobs 2 \\\n"
     "    --output curves.csv"),
    ("a discount curve saved as JSON, then a forecast curve built on it",
     "ostrel-curve examples/estr_quotes.csv --market eur-estr --today 2024-05-31 \\\n"
     "    --format json --output estr.json",
     "ostrel-curve examples/euribor6m_quotes.csv --market eur-euribor6m \\\n"
     "    --discount-curve estr.json"),
)


def example_commands() -> list[str]:
    """The epilog's command lines, each on one line."""
    return [" ".join(command.replace("\\\n", " ").split()) for _, *commands in EXAMPLES for command in commands]


def _epilog() -> str:
    lines = ["examples:"]
    for what, *commands in EXAMPLES:
        lines.append(f"  {what}:")
        lines += [f"    {line}" for command in commands for line in command.splitlines()]
    return "\n".join(lines)


class _HelpFormatter(argparse.HelpFormatter):
    """Wraps the description's paragraphs to the terminal and keeps the
    epilog's command lines as written; never breaks a name at its hyphen
    (modified-following), so that each choice reads whole."""

    def __init__(self, prog: str) -> None:
        super().__init__(prog, max_help_position=HELP_POSITION)

    def _fill_text(self, text: str, width: int, indent: str) -> str:
        if text.startswith("examples:"):
            return text
        return textwrap.fill(" ".join(text.split()), width, initial_indent=indent, subsequent_indent=indent,
                             break_on_hyphens=False)

    def _split_lines(self, text: str, width: int) -> list[str]:
        return textwrap.wrap(" ".join(text.split()), width, break_on_hyphens=False)


# The column where options' help begins: past the longest usual option and
# its value, for their help to start on the same line.
HELP_POSITION = 30
USAGE = "%(prog)s [QUOTES.csv] [options]\n       %(prog)s --history FILE.csv [options]"


# Months between fixed payments that CurveSettings takes: those that divide a year.
FIXED_FREQUENCIES = [months for months in range(1, 13) if 12 % months == 0]
# The calendars known by name (besides country or market codes and files).
CALENDAR_NAMES = ", ".join([*MARKET_ALIASES, *NO_HOLIDAYS])


class _Choices(tuple):  # type: ignore[type-arg]
    """An option's choices, which a help text's %(choices)s shows as a plain
    list (as argparse's own usage does) wherever the help is formatted: the
    terminal's --help and the docs' command-line page alike."""

    def __str__(self) -> str:
        return ", ".join(map(str, self))


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="ostrel-curve", usage=USAGE, description=DESCRIPTION, epilog=_epilog(),
                                formatter_class=_HelpFormatter)
    p.add_argument("--version", action="version", version=f"%(prog)s {importlib.metadata.version('ostrel')}")
    # Options without a default of their own are None unless given, so that one
    # the chosen mode would ignore can be refused.
    given = p.add_argument_group("input")
    given.add_argument("quotes", nargs="?", metavar="QUOTES.csv",
                       help="CSV with columns kind,maturity,rate[,convexity] (default: built-in sample quotes)")
    given.add_argument("--today", type=_date, metavar="DATE",
                       help="valuation date, YYYY-MM-DD (default: today; with --discount-curve, the saved curve's)")
    given.add_argument("--discount-curve", metavar="SAVED.json",
                       help="a curve saved by --format json that discounts every swap: the quotes then build the "
                       "forecast curve of the --float-tenor index")
    given.add_argument("--basis-curve", metavar="SAVED.json",
                       help="the other index's forecast curve, saved by --format json on the same "
                       "--discount-curve: what basis quotes are swapped against")
    add_convention_options(p)
    outputs = p.add_argument_group("outputs")
    outputs.add_argument("--format", choices=_Choices(FORMATS), metavar="FORMAT",
                         help="%(choices)s (default: table, or csv with --history); csv and json keep every "
                         "digit")
    outputs.add_argument("--output", metavar="FILE",
                         help="write to FILE, not standard output: whole when the run ends, untouched if it fails")
    outputs.add_argument("--dates", type=_date_list, metavar="DATES",
                         help="dates, comma-separated or a file of them, to give the discount factor, zero rate "
                         "and forward rate (from the date before) of too")
    outputs.add_argument("--plot", metavar="FILE.png",
                         help="also draw zero rates, forward rates and discount factors, in the format of the "
                         "file's extension (PNG without one; needs matplotlib)")
    trading = p.add_argument_group("trades and risk")
    trading.add_argument("--trades", metavar="TRADES.csv",
                         help="trades to value (columns kind,start,end,rate,notional,side): value and DV01 in "
                         "the notional's currency, par rate")
    trading.add_argument("--risk", action="store_true",
                         help="print how zero rates (bp) and discount factors move per +1bp of each quote; with "
                         "--trades, each trade's value (currency) too")
    trading.add_argument("--risk-dates", type=_dates, metavar="DATES",
                         help="comma-separated dates whose discount factors --risk includes (default: none)")
    batch = p.add_argument_group("history", "one curve per date of a quote history")
    batch.add_argument("--history", metavar="FILE.csv", help="CSV with columns date,kind,maturity,rate")
    batch.add_argument("--jobs", type=_positive, metavar="N",
                       help="workers (processes for a file in date order, else threads), at most one per core "
                       "and per chunk of dates (default: none for a short history, else one per core)")
    batch.add_argument("--skip-failed", action="store_true",
                       help="go on past dates whose curve fails, list them at the end and exit with status 1")
    batch.add_argument("--progress", action=argparse.BooleanOptionalAction, default=None,
                       help="a progress bar, with the time left, on standard error (default: if a terminal)")
    return p


def _positive(text: str) -> int:
    try:
        number = int(text)
    except ValueError:
        number = 0
    if number < 1:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number of at least 1")
    return number


def _dates(text: str) -> list[dt.date]:
    return [_date(part.strip()) for part in text.split(",") if part.strip()]


def _date_list(text: str) -> list[dt.date]:
    """Dates separated by commas, or a file of them, one per line or in a `date` column.
    A value that reads as dates is dates, whatever files lie in the working directory."""
    try:
        return _dates(text)
    except argparse.ArgumentTypeError:
        if not (text.endswith((".csv", ".txt")) or os.path.exists(text)):
            raise
    try:
        content = csv_files.read_text(text, ValueError)
        if content.partition("\n")[0].split(",")[0].strip() == "date":  # a header
            return [field("date", parse_date) for field in csv_files.rows(content, text, ("date",), ValueError)]
        return [parse_date(line.split(",")[0].strip()) for line in content.splitlines() if line.strip()]
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def _payment_lag(text: str) -> int:
    try:
        lag = int(text)
        check_payment_lag(lag)
    except ValueError:
        raise argparse.ArgumentTypeError(f"a whole number of business days from 0 to {MAX_PAYMENT_LAG}, "
                                         f"not {text!r}") from None
    return lag


# Option: CurveSettings field, for the options that override a market preset's field.
CONVENTION_OPTIONS = {
    "market": "market", "calendar": "calendar", "business_day": "business_day", "end_of_month": "end_of_month",
    "spot_lag": "spot_lag", "spot_lag_unit": "spot_lag_unit", "fixed_tenor": "fixed_tenor",
    "fixed_frequency": "fixed_frequency", "fixed_day_count": "fixed_day_count",
    "deposit_day_count": "deposit_day_count", "schedule": "schedule", "interpolation": "interpolation",
    "payment_lag": "payment_lag", "float_tenor": "float_tenor", "float_day_count": "float_day_count",
    "jump": "jumps",
}


def _jump(text: str) -> tuple[dt.date, float]:
    try:
        return parse_jump(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


class _EndOfMonthRule(argparse.Action):
    """--end-of-month [RULE]: never, always or start; alone, always, as it
    was before rules had names."""

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace, values: object,
                 option_string: Optional[str] = None) -> None:
        setattr(namespace, self.dest, True if values is None else END_OF_MONTH_VALUES[str(values)])


def add_convention_options(p: argparse.ArgumentParser) -> None:
    """The market, the options that override its fields, and the curve's own
    settings; each override is None unless given."""
    group = p.add_argument_group(
        "market conventions",
        "A --market preset sets the conventions below; an option given overrides its field. A default in "
        "brackets is the plain market's. Every DAYCOUNT is one of " + ", ".join(DAY_COUNTS) + ".")
    group.add_argument("--market", choices=_Choices(list(markets.PRESETS)), metavar="MARKET",
                       help=f"%(choices)s (default: {DEFAULTS['market']}: unadjusted calendar days, no holidays)")
    group.add_argument("--calendar", metavar="NAME",
                       help=f"holidays: {CALENDAR_NAMES}, a country or market code, a .csv file with a date "
                       f"column, or several joined by + [{DEFAULTS['calendar']}]")
    group.add_argument("--business-day", choices=_Choices(BUSINESS_DAY_CONVENTIONS), metavar="RULE",
                       help=f"how a date on a holiday moves: %(choices)s [{DEFAULTS['business_day']}]")
    group.add_argument("--end-of-month", action=_EndOfMonthRule, nargs="?", choices=_Choices(list(END_OF_MONTH_VALUES)),
                       metavar="RULE", help="start (the presets': a schedule starting on its month's last "
                       "business day rolls on month ends), always (the option alone: every date at a month end) or "
                       f"never [{end_of_month_rule(DEFAULTS['end_of_month'])}]")
    group.add_argument("--no-end-of-month", dest="end_of_month", action="store_const", const=False,
                       help="--end-of-month never")
    group.add_argument("--spot-lag", type=int, metavar="DAYS",
                       help=f"days from today to spot, counted in --spot-lag-unit [{DEFAULTS['spot_lag']}]")
    group.add_argument("--spot-lag-unit", choices=_Choices(markets.SPOT_LAG_UNITS), metavar="UNIT",
                       help=f"what --spot-lag counts: %(choices)s days [{DEFAULTS['spot_lag_unit']}]")
    group.add_argument("--fixed-tenor", metavar="TENOR",
                       help=f"between swap fixed payments, such as 6M or 1Y [{DEFAULTS['fixed_tenor']}]")
    group.add_argument("--fixed-frequency", type=int, choices=_Choices(FIXED_FREQUENCIES), metavar="MONTHS",
                       help="%(choices)s: --fixed-tenor in months, its older spelling")
    group.add_argument("--fixed-day-count", choices=_Choices(DAY_COUNTS), metavar="DAYCOUNT",
                       help=f"of swaps' fixed legs [{DEFAULTS['fixed_day_count']}]")
    group.add_argument("--deposit-day-count", choices=_Choices(DAY_COUNTS), metavar="DAYCOUNT",
                       help=f"of deposits and FRAs [{DEFAULTS['deposit_day_count']}]")
    group.add_argument("--schedule", choices=_Choices(SCHEDULES), metavar="WAY",
                       help=f"swap schedules from the maturity (backward) or from spot (forward) "
                       f"[{DEFAULTS['schedule']}]")
    group.add_argument("--payment-lag", type=_payment_lag, metavar="DAYS",
                       help=f"business days, 0 to {MAX_PAYMENT_LAG}, after each period's end that both legs of "
                       f"a swap or OIS pay [{DEFAULTS['payment_lag']}]")
    group.add_argument("--float-tenor", metavar="TENOR",
                       help="a forecast curve's index tenor, its floating leg's period, such as 6M or 3M "
                       f"[{DEFAULTS['float_tenor']}]")
    group.add_argument("--float-day-count", choices=_Choices(DAY_COUNTS), metavar="DAYCOUNT",
                       help=f"of the forecast curve's index [{DEFAULTS['float_day_count']}]")
    compounding = DEFAULTS["compounding"].name
    group.add_argument("--compounding", choices=_Choices([c.name for c in Compounding]), default=compounding,
                       metavar="RULE", help="of the curve's zero rates: %(choices)s [%(default)s]")
    group.add_argument("--time-basis", choices=_Choices(DAY_COUNTS), default=DEFAULTS["time_basis"], metavar="DAYCOUNT",
                       help="of the curve's times from today [%(default)s]")
    group.add_argument("--interpolation", choices=_Choices(INTERPOLATIONS), metavar="METHOD",
                       help=f"between pillars: %(choices)s [{DEFAULTS['interpolation']}]")
    group.add_argument("--jump", type=_jump, action="append", metavar="DATE=FACTOR",
                       help="multiply the discount factor of every date after DATE by FACTOR (above 0), as for a "
                       "year-end premium; repeatable [none]")


def refuse_ignored_options(p: argparse.ArgumentParser, args: argparse.Namespace) -> None:
    """A usage error for the first option given that the chosen mode would ignore."""
    for option, path in (("quotes", args.quotes), ("--plot", args.plot), ("--history", args.history),
                         ("--trades", args.trades), ("--output", args.output)):
        if path == "":  # as from an unset shell variable: never the default in disguise
            p.error(f"argument {option}: an empty path")
    history = args.history is not None
    ignored = [
        ("quotes", args.quotes is not None and history, "with --history: the history file holds the quotes"),
        ("--risk", args.risk and history, "with --history"),
        ("--today", args.today is not None and history, "with --history: each date is its curve's today"),
        ("--format table", args.format == "table" and history, "with --history: use csv or json"),
        ("--plot", args.plot is not None and history, "with --history"),
        ("--trades", args.trades is not None and history, "with --history"),
        ("--plot", args.plot is not None and args.risk, "with --risk"),
        ("--risk-dates", args.risk_dates is not None and not args.risk, "without --risk"),
        ("--dates", args.dates is not None and args.risk, "with --risk"),
        ("--jobs", args.jobs is not None and not history, "without --history"),
        ("--skip-failed", args.skip_failed and not history, "without --history"),
        ("--progress/--no-progress", args.progress is not None and not history, "without --history"),
        ("--discount-curve", args.discount_curve is not None and history, "with --history"),
        ("--basis-curve", args.basis_curve is not None and history, "with --history"),
        ("--basis-curve", args.basis_curve is not None and args.discount_curve is None, "without --discount-curve"),
    ]
    for option, given, mode in ignored:
        if given:
            p.error(f"argument {option}: not allowed {mode}")


def settings_from(args: argparse.Namespace, default_today: Optional[dt.date] = None) -> CurveSettings:
    """The curve settings of the options; a ValueError names the options at fault."""
    try:
        given = {field: getattr(args, option) for option, field in CONVENTION_OPTIONS.items()
                 if getattr(args, option) is not None}
        return CurveSettings(today=args.today or default_today or dt.date.today(),
                             compounding=Compounding[args.compounding],
                             time_basis=args.time_basis, **given)
    except ValueError as error:
        # Every other option is one of its choices; with --history each date is a today.
        options = "--spot-lag" if args.history else "--today and --spot-lag"
        if "spot_lag" not in str(error):
            options = "conventions"
        raise ValueError(f"{options}: {error}") from None


WRITE_PIECE = 1 << 16  # characters of a history's JSON written at a time


def run_history(args: argparse.Namespace, out: IO[str]) -> int:
    settings = settings_from(args)
    # A file in date order is read as the workers take its dates, so that a
    # history of any length runs in bounded memory; any other is read whole,
    # and sorted, as ever.
    scan = scan_history(args.history)
    csv_output = (args.format or "csv") == "csv"
    given = args.jobs and capped_jobs(args.jobs)
    if given and given < args.jobs:
        print(f"ostrel-curve: --jobs {args.jobs} capped at {given}, the cores available", file=sys.stderr)
    jobs = given or (file_ranges.default_jobs(scan.dates) if scan is not None and csv_output else None)
    if scan is not None and csv_output and jobs is not None and jobs > 1:
        # Reading the file costs far more than building its curves: each worker reads its own part.
        failures = file_ranges.write_history_ranges(out, args.history, scan, settings, args.dates, jobs,
                                                    args.skip_failed, args.progress)
    else:
        failures = _history_in_chunks(args, out, settings, scan, jobs)
    if failures:
        print(f"ostrel-curve: {len(failures)} date(s) failed:", file=sys.stderr)
        for failure in failures:
            cause = f" ({failure.cause})" if failure.cause else ""
            # a row whose date cannot be read is named by its file and line alone
            where = f"{failure.today}: " if failure.today else ""
            print(f"  {where}{failure.message}{cause}", file=sys.stderr)
        return 1
    return 0


def _history_in_chunks(args: argparse.Namespace, out: IO[str], settings: CurveSettings,
                       scan: Optional[HistoryScan], jobs: Optional[int]) -> list[Failure]:
    """The history, read by this process and built by iter_history, written
    out; the failures met."""
    history: Union[QuoteHistory, Iterator[HistoryItem]]
    if scan is None:
        history = read_history(args.history)
        dates = len(history)
        futures = any(isinstance(quotes, list) and any(q.kind in CONVEXITY_KINDS for q in quotes)
                      for quotes in history.values())
    else:
        history, dates, futures = stream_history(args.history), scan.dates, scan.futures
    jobs = jobs or default_jobs(dates)
    # The scan counted a stream's dates: its progress bar has a total too.
    items = iter_history(history, settings, jobs=jobs, chunk_size=default_chunk_size(dates, jobs),
                         skip_failed=args.skip_failed, progress=args.progress, total=dates)
    try:
        if (args.format or "csv") == "csv":
            # Written as the chunks finish, in date order: a long history is never held whole.
            return write_history_csv(out, items, args.dates, convexity=futures)
        # JSON is one document, written once every curve is built: its curves are held whole.
        result = BatchResult({}, [])
        for item in items:
            if isinstance(item, Failure):
                result.failures.append(item)
            else:
                result.curves[item.today] = item
        document = render_history(result, settings, args.format, args.dates)
        # In pieces: a document of megabytes written at once to a pipe that
        # closed part way through was reported as written, and the run as a
        # success; a piece's write meets the closed pipe as an error.
        for start in range(0, len(document), WRITE_PIECE):
            out.write(document[start:start + WRITE_PIECE])
        return result.failures
    finally:
        items.close()  # the workers and their files go now, however this ends (SIGTERM too)


def refuse_output_that_is_no_file(p: argparse.ArgumentParser, args: argparse.Namespace) -> None:
    """A usage error when --output cannot name a file to write: a name that
    ends in a slash names a directory (the file before the slash would be
    written instead), and a loop of links leads to no file (the link itself
    would be replaced)."""
    path = args.output
    if path is None:
        return
    if path.endswith(os.sep) or (os.altsep is not None and path.endswith(os.altsep)):
        p.error(f"argument --output: {path} ends in a slash: it names a directory, not a file")
    try:
        os.stat(path)
    except OSError as error:
        if error.errno == errno.ELOOP:
            p.error(f"argument --output: {path}: a loop of symbolic links, which leads to no file")


def refuse_output_over_an_input(p: argparse.ArgumentParser, args: argparse.Namespace) -> None:
    """A usage error when --output names a file the run reads: it would be replaced by the output."""
    if args.output is None or not os.path.exists(args.output):
        return
    for option, path in (("--history", args.history), ("quotes", args.quotes), ("--trades", args.trades),
                         ("--discount-curve", args.discount_curve), ("--basis-curve", args.basis_curve)):
        with contextlib.suppress(OSError):
            if path is not None and os.path.samefile(args.output, path):
                p.error(f"argument --output: {args.output} is the {option} file")


def saved_curve(option: str, path: Optional[str]) -> Optional[BuiltCurve]:
    """The curve saved at `path` by --format json, None without one; ValueError names the option and file."""
    if path is None:
        return None
    try:
        return BuiltCurve.from_json(csv_files.read_text(path, ValueError))
    except ValueError as error:
        message = str(error)
        raise ValueError(f"{option}: {message if message.startswith(path) else f'{path}: {message}'}") from None


def check_chain(settings: CurveSettings, args: argparse.Namespace, discount_curve: Optional[BuiltCurve],
                basis_curve: Optional[BuiltCurve]) -> None:
    """Refuses saved curves that make no chain for a forecast curve of `settings`,
    naming the option and file at fault: the discount curve first, alone."""
    for option, path, fixed in (("--discount-curve", args.discount_curve, (discount_curve, None)),
                                ("--basis-curve", args.basis_curve, (discount_curve, basis_curve))):
        if path is None:
            continue
        try:
            forecast_arguments(settings, *fixed)
        except ValueError as error:
            against = f" (the --discount-curve is {args.discount_curve})" if option == "--basis-curve" else ""
            raise ValueError(f"{option}: {path}: {error}{against}") from None


def run_curve(args: argparse.Namespace, out: IO[str]) -> int:
    try:
        return _run_curve(args, out)
    except CurveBuildError as error:
        # A quote whose dates pass the calendar's holidays is named where its file gives it.
        line = quote_line(args.quotes, error.quote) if args.quotes and error.quote is not None else None
        if line is None:
            raise
        raise CurveBuildError(f"{args.quotes}, line {line}, field 'maturity': {error}") from error.__cause__


def _run_curve(args: argparse.Namespace, out: IO[str]) -> int:
    image_format = plot_format(args.plot) if args.plot else ""
    discount_curve = saved_curve("--discount-curve", args.discount_curve)
    basis_curve = saved_curve("--basis-curve", args.basis_curve)
    instruments = read_quotes(args.quotes) if args.quotes else sample_quotes()
    settings = settings_from(args, discount_curve.settings.today if discount_curve else None)
    check_chain(settings, args, discount_curve, basis_curve)
    trade_rows = read_trade_rows(args.trades) if args.trades else []
    traded = [trade for _, trade in trade_rows] or None
    places = [place for place, _ in trade_rows]
    # An ordinary build is called as ever, without the keywords.
    fixed = {name: curve for name, curve in (("discount_curve", discount_curve), ("basis_curve", basis_curve))
             if curve is not None}
    output_format = args.format or "table"
    if args.risk:
        table = quote_risk(instruments, settings, args.risk_dates or [], **fixed)
        if traded:
            built = build_curve(instruments, settings, None, **fixed)
            output = render_risk(table, output_format, trade_delta_records(built, traded, places),
                                 trade_records(built, traded, places))
        else:
            output = render_risk(table, output_format)
    else:
        built = build_curve(instruments, settings, None, **fixed)
        if args.plot:
            plot(built, args.plot, image_format)
        output = render(built, output_format, args.dates, traded, places)
    out.write(output)
    return 0


def _fail(message: str, status: int) -> int:
    print(f"ostrel-curve: {message}", file=sys.stderr)
    return status


class _Terminated(BaseException):
    """SIGTERM or SIGHUP, raised where the main thread is so that the cleanup runs."""


def _terminate(signal_number: int, frame: object) -> None:
    raise _Terminated(signal_number)


# A history's workers, their temporary directory and --output's partial file
# go on the way out when the process is told to end or loses its terminal.
ENDING_SIGNALS = (signal.SIGTERM, signal.SIGHUP)


def main(argv: Optional[list[str]] = None) -> int:
    p = parser()
    args = p.parse_args(argv)
    refuse_ignored_options(p, args)
    refuse_output_that_is_no_file(p, args)
    refuse_output_over_an_input(p, args)
    # The process then ends by the signal, as it would have without the cleanup.
    own_signals = (bool(args.history) or args.output is not None) \
        and threading.current_thread() is threading.main_thread()
    previous = {number: signal.signal(number, _terminate) for number in ENDING_SIGNALS} if own_signals else {}
    try:
        return _main(p, args)
    except _Terminated as ended:
        number = ended.args[0]
        signal.signal(number, signal.SIG_DFL)
        os.kill(os.getpid(), number)
        raise  # not reached: the signal ends the process
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)


def _main(p: argparse.ArgumentParser, args: argparse.Namespace) -> int:
    unwritten = f"; {args.output} not written" if args.output is not None else ""
    try:
        with output_file(args.output) as out:
            status = run_history(args, out) if args.history else run_curve(args, out)
            out.flush()  # a full disk or a closed pipe shows here, not at exit
        return status
    except OutputError as error:
        return _fail(f"error: {error}", 1)
    except OSError as error:  # the output cannot be written
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())  # nothing more to flush at exit
        return _fail(f"error: cannot write the output: {error.strerror or error}", 1)
    except BrokenProcessPool as error:
        return _fail(f"error: a worker process ended abruptly, so the history is incomplete ({error}){unwritten}", 1)
    except (QuoteError, CurveBuildError, PlotError, ValueError) as error:
        message = f"error: {error}"
        if error.__cause__ is not None:
            message += f" ({error.__cause__})"
        return _fail(message + unwritten, 1)
    except KeyboardInterrupt:
        return _fail("interrupted", 130)  # 128 + SIGINT, as shells report it


if __name__ == "__main__":
    sys.exit(main())
