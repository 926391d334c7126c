"""A built curve's quotes repriced off it as par trades (BuiltCurve.repricing,
and the repricing of a saved curve)."""
from typing import Any

from ostrel_curves.curve import EXTENSIONS, BuiltCurve
from ostrel_curves.model.kinds import KIND_TABLE
from ostrel_curves.pricing.trades import Trade


def repricing_records(curve: BuiltCurve) -> list[dict[str, Any]]:
    """Each quote of the curve repriced off it, in pillar order (as a saved
    curve keeps its quotes): its quote and repriced quote (a future's as
    prices) and their difference, and the same as rates (a future's futures
    rate)."""
    rows = []
    for quote in (pillar.instrument for pillar in curve.pillars):
        trade = Trade.from_quote(quote)
        repriced_rate = trade.par_rate(curve)
        if KIND_TABLE[quote.kind].by_price:
            rate = (100.0 - quote.rate) / 100.0
            repriced = 100.0 * (1.0 - repriced_rate)
        else:
            rate, repriced = quote.rate, repriced_rate
        rows.append({"kind": quote.kind, "maturity": str(quote.maturity), "quote": quote.rate, "repriced": repriced,
                     "difference": repriced - quote.rate, "rate": rate, "repriced_rate": repriced_rate,
                     "rate_difference": repriced_rate - rate})
    return rows


EXTENSIONS.repricing = repricing_records
