"""ostrel-curve's output: a curve, a history or a risk table as an aligned
table, CSV or JSON, from the records that their DataFrames show too."""
import csv
import datetime as dt
import io
import math
from typing import Any, Iterable, Mapping, Optional, Sequence

from ostrel_curves.batch.history import BatchResult, CurveResult
from ostrel_curves.batch.history_csv import DATE_COLUMNS, curve_dates, date_records, write_history_csv
from ostrel_curves.curve import BuiltCurve
from ostrel_curves.model import records
from ostrel_curves.model.kinds import CONVEXITY_KINDS
from ostrel_curves.model.settings import CurveSettings
from ostrel_curves.pricing import risk, trade_files, trades

FORMATS = ("table", "csv", "json")


TRADE_OUTPUT_COLUMNS = (*trade_files.TRADE_COLUMNS, *trade_files.OPTIONAL_TRADE_COLUMNS, "npv", "par_rate", "dv01")


Places = Optional[Sequence[str]]


def trade_records(built: BuiltCurve, traded: Sequence[trades.Trade], places: Places = None) -> list[dict[str, Any]]:
    """Each trade as its file gives it, with its value, par rate and DV01 on
    the curve; `places` the trades' places in their file (read_trade_rows)."""
    return [_numbered(number, trade_files.trade_record, trade, built, places)
            for number, trade in enumerate(traded, 1)]


def _numbered(number: int, price: Any, trade: trades.Trade, built: BuiltCurve, places: Places = None) -> Any:
    """`price(trade, built)`, a failure naming the trade by its number in the
    file, and by its file, line and field where `places` gives them."""
    try:
        return price(trade, built)
    except trades.TradeError as error:
        place = f"{places[number - 1]}{'' if error.field is None else f', field {error.field!r}'}: " if places else ""
        raise trades.TradeError(f"{place}trade {number}: {error}", error.field) from None


def render(built: BuiltCurve, output_format: str, dates: Optional[Sequence[dt.date]] = None,
           traded: Optional[Sequence[trades.Trade]] = None, places: Places = None) -> str:
    dated = date_records(built, dates) if dates else []
    valued = trade_records(built, traded, places) if traded else []
    if output_format == "json":
        document = built.document()
        if dates:
            document["dates"] = dated
        if traded:
            document["trades"] = valued
        return _json(document)
    if output_format == "csv":
        rows = built.records()
        pillars = _csv(rows, records.columns_of(rows, records.PILLAR_COLUMNS))
        if dates:
            pillars += "\n" + _csv(dated, DATE_COLUMNS)
        if not traded:
            return pillars
        # The optional columns only when a trade has them.
        columns = [column for column in TRADE_OUTPUT_COLUMNS if any(column in row for row in valued)]
        return pillars + "\n" + _csv(valued, columns)
    # Instruments with an end date for maturity ("swap 2034-01-04") are the widest.
    width = max(14, *(len(str(p.instrument)) + 2 for p in built.pillars))
    lines = [f"{'instrument':<{width}}{'date':<12}{'zero rate':>14}{'discount factor':>18}"]
    lines += [
        f"{str(p.instrument):<{width}}{p.date.isoformat():<12}{_percent(p.zero_rate):>13.6f}%"
        f"{p.discount_factor:>18.12f}"
        for p in built.pillars
    ]
    if dates:
        lines += ["", f"{'date':<12}{'discount factor':>18}{'zero rate':>14}{'forward rate':>14}"]
        lines += [f"{r['date'].isoformat():<12}{r['discount_factor']:>18.12f}{_percent(r['zero_rate']):>13.6f}%"
                  f"{_percent(r['forward_rate']):>13.6f}%" for r in dated]
    if traded:
        lines += ["", *_trade_lines(traded, valued)]
    return "\n".join(lines) + "\n"


def _trade_lines(traded: Sequence[trades.Trade], valued: Sequence[Mapping[str, Any]]) -> list[str]:
    names = [trade.label for trade in traded]
    width = max(len("trade"), *map(len, names)) + 2
    lines = [f"{'trade':<{width}}{'notional':>14}{'rate':>12}{'value':>18}{'par rate':>12}{'dv01':>14}"]
    lines += [f"{name:<{width}}{r['notional']:>14.2f}{r['rate']:>12.6g}{r['npv']:>18.2f}"
              f"{_percent(r['par_rate']):>11.6f}%{r['dv01']:>14.2f}" for name, r in zip(names, valued)]
    return lines


def _percent(rate: float) -> float:
    """`rate` in percent as printed: a rate that rounds to zero from below would
    print as -0.000000, so it is rounded first and given the sign of +0."""
    return round(rate * 100, 6) + 0.0


def render_history(result: BatchResult, settings: CurveSettings, output_format: str,
                   dates: Optional[Sequence[dt.date]] = None) -> str:
    if output_format == "json":
        # Each date is its own curve's today: the settings' today means nothing here.
        shared = {name: value for name, value in records.settings_record(settings).items() if name != "today"}
        curves = [_history_curve(today, curve, dates) for today, curve in result.curves.items()]
        failed = [{"date": f.today.isoformat() if f.today else None, "error": f.message, "cause": f.cause} for f in result.failures]
        return _json({"settings": shared, "units": records.curve_units(settings), "curves": curves,
                      "failed": failed})
    out = io.StringIO()
    futures = any(p.instrument.kind in CONVEXITY_KINDS for curve in result.curves.values() for p in curve.pillars)
    write_history_csv(out, result.curves.values(), dates, convexity=futures)
    return out.getvalue()


def _history_curve(today: dt.date, curve: CurveResult, dates: Optional[Sequence[dt.date]]) -> dict[str, Any]:
    document: dict[str, Any] = {"date": today.isoformat(), "pillars": [records.pillar_record(p) for p in curve.pillars]}
    if dates:
        document["dates"] = date_records(curve, curve_dates(today, dates))
    return document


# 80 columns less output, date, two spaces, sensitivity and the longest unit.
_WIDEST_QUOTE_WITH_TWO_SPACES = 80 - 17 - 12 - 2 - 13 - 2 - len("bp per bp")


def trade_delta_records(built: BuiltCurve, traded: Sequence[trades.Trade], places: Places = None
                        ) -> list[dict[str, Any]]:
    """Each trade's bucketed delta in the risk table's long form: the output
    "trade N" (its place in the file), its end date, each quote and the
    value's change per +1bp of it; `places` as trade_records takes them."""
    rows = []
    for number, trade in enumerate(traded, 1):
        end = _numbered(number, lambda t, b: t.schedule(b).end, trade, built, places)
        delta = _numbered(number, trades.Trade.delta, trade, built, places)
        rows += [{"output": f"trade {number}", "date": end, **row} for row in delta.records()]
    return rows


def render_risk(table: risk.RiskTable, output_format: str, traded_rows: Sequence[Mapping[str, Any]] = (),
                valued: Sequence[Mapping[str, Any]] = ()) -> str:
    rows = [*table.records(), *traded_rows]
    for row in rows:
        if not math.isfinite(row["sensitivity"]):
            raise ValueError(f"the {row['output'].replace('_', ' ')} sensitivity at {row['date']} to "
                             f"{row['quote']} is {row['sensitivity']}, not a finite number")
    if output_format == "json":
        units = {**risk.UNITS, "trade": "per bp"} if traded_rows else risk.UNITS
        document = {**records.metadata(table.settings), "units": units, "sensitivities": rows}
        if valued:
            document["trades"] = list(valued)
        return _json(document)
    if output_format == "csv":
        return _csv(rows, risk.COLUMNS)
    # Long rather than wide: one line per output and quote fits 80 columns
    # however many quotes there are. The longest quote (a swap between two
    # dates) keeps one space before the sensitivity, whose column always
    # starts with one, rather than two.
    longest = max(len("quote"), *(len(row["quote"]) for row in rows))
    quote_width = longest + (2 if longest <= _WIDEST_QUOTE_WITH_TWO_SPACES else 1)
    lines = [f"{'output':<17}{'date':<12}{'quote':<{quote_width}}{'sensitivity':>13}  unit"]
    lines += [f"{row['output']:<17}{row['date'].isoformat():<12}{row['quote']:<{quote_width}}"
              f"{row['sensitivity']:>13.6g}  {row['unit']}" for row in rows]
    return "\n".join(lines) + "\n"


def _json(document: Mapping[str, Any]) -> str:
    return records.json_text(document)


def _csv(rows: Iterable[Mapping[str, Any]], fields: Sequence[str]) -> str:
    out = io.StringIO()
    writer = csv.DictWriter(out, fieldnames=fields, lineterminator="\n")
    writer.writeheader()
    writer.writerows({k: records.plain(v) for k, v in row.items()} for row in rows)
    return out.getvalue()
