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
from ostrel_curves.model.kinds import CONVEXITY_KINDS, KIND_TABLE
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
        f"{str(p.instrument):<{width}}{p.date.isoformat():<12}{_fixed(_percent(p.zero_rate), PERCENT_PLACES):>13}%"
        f"{_fixed(p.discount_factor, DISCOUNT_FACTOR_PLACES):>18}"
        for p in built.pillars
    ]
    if dates:
        lines += ["", f"{'date':<12}{'discount factor':>18}{'zero rate':>14}{'forward rate':>14}"]
        lines += [f"{r['date'].isoformat():<12}{_fixed(r['discount_factor'], DISCOUNT_FACTOR_PLACES):>18}"
                  f"{_fixed(_percent(r['zero_rate']), PERCENT_PLACES):>13}%"
                  f"{_fixed(_percent(r['forward_rate']), PERCENT_PLACES):>13}%" for r in dated]
    if traded:
        lines += ["", *_trade_lines(traded, valued)]
    return "\n".join(lines) + "\n"


def _trade_lines(traded: Sequence[trades.Trade], valued: Sequence[Mapping[str, Any]]) -> list[str]:
    names = [trade.label for trade in traded]
    width = max(len("trade"), *map(len, names)) + 2
    lines = [f"{'trade':<{width}}{'notional':>14}{'rate':>12}{'value':>18}{'par rate':>12}{'dv01':>14}"]
    lines += [f"{name:<{width}}{_fixed(r['notional'], MONEY_PLACES):>14}"
              f"{_fixed(_percent(_trade_rate(trade, r['rate'])), PERCENT_PLACES):>11}%"
              f"{_fixed(r['npv'], MONEY_PLACES):>18}{_fixed(_percent(r['par_rate']), PERCENT_PLACES):>11}%"
              f"{_fixed(r['dv01'], MONEY_PLACES):>14}" for name, trade, r in zip(names, traded, valued)]
    return lines


def _trade_rate(trade: trades.Trade, rate: float) -> float:
    """A trade's rate as a decimal, as its par rate is given: a future's
    price is the rate (100 - price) / 100."""
    return (100.0 - rate) / 100.0 if KIND_TABLE[trade.kind].by_price else rate


# The places a text table prints, fixed per unit so that each column lines up
# and a value that rounds to nothing prints as a plain zero: rates in percent
# to 0.000001% (a ten-thousandth of a basis point), discount factors to
# 1e-12, currency amounts to the cent. CSV and JSON keep every digit.
PERCENT_PLACES = 6
DISCOUNT_FACTOR_PLACES = 12
MONEY_PLACES = 2
# A risk row's sensitivity by its output: zero rates in bp per bp, discount
# factors per bp (a 10-year factor moves by some 5e-4, an overnight one by
# some 3e-7; none by 0.01, so the 13 characters of the column hold any),
# trades in currency per bp (MONEY_PLACES).
SENSITIVITY_PLACES = {"zero_rate": 6, "discount_factor": 10}


def _fixed(value: float, places: int) -> str:
    """`value` to `places` decimals, as a text table prints it: never in
    exponent form, and never -0 for what rounds to zero from below."""
    if not math.isfinite(value):
        return str(value)
    return f"{round(value, places) + 0.0:.{places}f}"


def _percent(rate: float) -> float:
    """`rate` in percent."""
    return rate * 100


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
    # dates) keeps one space before the sensitivity rather than two.
    longest = max(len("quote"), *(len(row["quote"]) for row in rows))
    quote_width = longest + (2 if longest <= _WIDEST_QUOTE_WITH_TWO_SPACES else 1)
    lines = [f"{'output':<17}{'date':<12}{'quote':<{quote_width}}{'sensitivity':>13}  unit"]
    lines += [f"{row['output']:<17}{row['date'].isoformat():<12}{row['quote']:<{quote_width}}"
              f"{_fixed(row['sensitivity'], SENSITIVITY_PLACES.get(row['output'], MONEY_PLACES)):>13}  {row['unit']}"
              for row in rows]
    return "\n".join(lines) + "\n"


def _json(document: Mapping[str, Any]) -> str:
    return records.json_text(document)


def _csv(rows: Iterable[Mapping[str, Any]], fields: Sequence[str]) -> str:
    out = io.StringIO()
    writer = csv.DictWriter(out, fieldnames=fields, lineterminator="\n")
    writer.writeheader()
    writer.writerows({k: records.plain(v) for k, v in row.items()} for row in rows)
    return out.getvalue()
