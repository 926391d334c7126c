"""Trade files: one trade per CSV row, read into Trades (errors naming file,
line and column), and a trade's record in the file's columns."""
import datetime as dt
from pathlib import Path
from typing import Any, Optional, Union

from ostrel_curves.model import csv_files, markets
from ostrel_curves.model.kinds import KIND_TABLE
from ostrel_curves.model.names import check_choice
from ostrel_curves.model.quotes import parse_convexity, parse_kind, parse_price, parse_rate
from ostrel_curves.pricing.flows import Curves
from ostrel_curves.pricing.trades import SIDES, TRADE_CONVENTIONS, Trade, TradeError, parse_end, parse_start


# A trade file: one trade per CSV row. The optional columns: `fixing`, the
# rate fixed since a seasoned period began, `convexity`, a future's, `market`,
# a preset whose conventions the trade takes, and the convention columns,
# settings fields that differ from the curve's (or the market's).
TRADE_COLUMNS = ("kind", "start", "end", "rate", "notional", "side")
OPTIONAL_TRADE_COLUMNS = ("fixing", "convexity", "market", *TRADE_CONVENTIONS)


def _parse_market(text: str) -> str:
    markets.preset(text)
    return text


def _parse_notional(text: str) -> float:
    notional = parse_rate(text)
    if not notional > 0:
        raise ValueError(f"a notional is a positive amount, not {text!r} (side says which way)")
    return notional


def _parse_side(text: str) -> str:
    side = text.lower()
    check_choice(side, SIDES)
    return side


def _trade(field: csv_files.Field[Any]) -> Trade:
    kind = field("kind", parse_kind)
    start = field("start", parse_start, optional=None)
    rate = field("rate", parse_price if KIND_TABLE[kind].by_price else parse_rate)
    notional = field("notional", _parse_notional)
    side = field("side", _parse_side)
    fixing = field("fixing", parse_rate, optional=None)
    convexity = field("convexity", parse_convexity, optional=0.0)
    market = field("market", _parse_market, optional=None)
    conventions = tuple((name, value) for name, parse in TRADE_CONVENTIONS.items()
                        if (value := field(name, parse, optional=None)) is not None)
    # Checked as a whole where the end is read: what does not fit is the end's kind or start.
    trade: Trade = field("end", lambda text: Trade(kind, parse_end(text), rate, notional, side, start, market,
                                                   fixing=fixing, convexity=convexity, conventions=conventions))
    return trade


def parse_trade_rows(text: str, source: str) -> list[tuple[str, Trade]]:
    """Trades from CSV text, each with its place ("SOURCE, line N"), which a
    failure to price it names; `source` names the text in error messages
    (file, line and field)."""
    rows = [(f"{source}, line {field.line}", _trade(field))
            for field in csv_files.rows(text, source, TRADE_COLUMNS, TradeError)]
    if not rows:
        raise TradeError(f"{source}: no trades")
    return rows


def parse_trades(text: str, source: str) -> list[Trade]:
    """Trades from CSV text; `source` names it in error messages (file, line and field)."""
    return [trade for _, trade in parse_trade_rows(text, source)]


def read_trade_rows(path: Union[str, Path]) -> list[tuple[str, Trade]]:
    """read_trades' trades, each with its place in the file ("PATH, line N")."""
    return parse_trade_rows(csv_files.read_text(path, TradeError), str(path))


def read_trades(path: Union[str, Path]) -> list[Trade]:
    """The trades of a CSV file with columns kind,start,end,rate,notional,side
    (and optionally fixing, convexity, market and the convention columns,
    OPTIONAL_TRADE_COLUMNS).

    Args:
        path: The CSV file's path (columns kind, start, end, rate, notional, side, and the optional ones).

    Example:
        >>> from pathlib import Path
        >>> from ostrel_curves import read_trades
        >>> [str(t) for t in read_trades(Path("examples") / "sofr_trades.csv")][:1]
        ['receive ois 5Y at 0.041']
    """
    return [trade for _, trade in read_trade_rows(path)]


def _text(value: object) -> Optional[str]:
    return None if value is None else value.isoformat() if isinstance(value, dt.date) else str(value)


def trade_record(trade: Trade, curves: Curves) -> dict[str, Any]:
    """The trade as its file gives it, with its value, par rate and DV01 on the curves."""
    record: dict[str, Any] = {"kind": trade.kind, "start": _text(trade.start), "end": _text(trade.end),
                              "rate": trade.rate, "notional": trade.notional, "side": trade.side}
    if trade.fixing is not None:
        record["fixing"] = trade.fixing
    if trade.convexity:
        record["convexity"] = trade.convexity
    if isinstance(trade.settings, str):
        record["market"] = trade.settings
    record.update(trade.conventions)
    return {**record, "npv": trade.npv(curves), "par_rate": trade.par_rate(curves), "dv01": trade.dv01(curves)}
