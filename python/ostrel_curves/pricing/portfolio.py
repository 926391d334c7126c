"""Books of trades: their value and delta, each curve's quote risk computed
once for the whole book."""
import math
from typing import Sequence

import numpy as np
import numpy.typing as npt

from ostrel_curves.model.quotes import Instrument
from ostrel_curves.pricing.delta import quote_delta, summed_by_day
from ostrel_curves.pricing.flows import Curves, as_dates
from ostrel_curves.pricing.trades import Trade, TradeError


def portfolio_value_and_delta(trades: Sequence[Trade], curves: Curves
                              ) -> tuple[float, tuple[Instrument, ...], npt.NDArray[np.float64]]:
    """The value of `trades` and the quotes behind the curves with the value's
    change per +1bp of each: every trade is valued once, and the book's
    derivatives in the discount factors are added date by date first, so that
    each curve's quote risk is computed once for the whole book rather than
    once per trade.

    Units: the value in the notional's currency; the delta in currency per
    +1bp of each quote.

    Args:
        trades: The book's trades.
        curves: The curve they are priced on, as Trade.npv takes it.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, Tenor, Trade
        >>> from ostrel_curves import build_curve, sample_quotes
        >>> from ostrel_curves import portfolio_value_and_delta
        >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
        >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
        >>> book = [trade, Trade("swap", Tenor(10, "Y"), 0.04, 1_000_000)]
        >>> value, quotes, sensitivities = portfolio_value_and_delta(book, built)
        >>> total = trade.npv(built) + book[1].npv(built)
        >>> round(value, 2) == round(total, 2), len(sensitivities)
        (True, 30)
    """
    values = []
    reads: dict[int, list[tuple[npt.NDArray[np.int64], npt.NDArray[np.float64]]]] = {}
    for trade in trades:
        value, trade_reads = trade.discount_factor_reads(curves)
        values.append(value)
        for key, parts in trade_reads.items():
            reads.setdefault(key, []).extend(parts)
    quotes, delta = quote_delta({key: (as_dates(days), derivatives)
                                  for key, (days, derivatives) in summed_by_day(reads).items()}, curves)
    try:
        value = math.fsum(values)
    except OverflowError:
        value = math.inf
    if not (math.isfinite(value) and np.isfinite(delta).all()):
        raise TradeError(f"the value or delta of these {len(values)} trades overflows a float: their notionals "
                         "are too large")
    return value, quotes, delta


def portfolio_delta(trades: Sequence[Trade], curves: Curves
                    ) -> tuple[tuple[Instrument, ...], npt.NDArray[np.float64]]:
    """The quotes behind the curves and the summed value change of `trades` per
    +1bp of each (portfolio_value_and_delta, without the value).

    Units: currency per +1bp of each quote.

    Args:
        trades: The book's trades.
        curves: The curve they are priced on, as Trade.npv takes it.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, Tenor, Trade
        >>> from ostrel_curves import build_curve, sample_quotes
        >>> from ostrel_curves import portfolio_delta
        >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
        >>> trade = Trade("swap", Tenor(5, "Y"), 0.04, 1_000_000, "pay")
        >>> book = [trade, Trade("swap", Tenor(10, "Y"), 0.04, 1_000_000)]
        >>> quotes, sensitivities = portfolio_delta(book, built)
        >>> len(quotes) == len(sensitivities) == 30
        True
    """
    _, quotes, delta = portfolio_value_and_delta(trades, curves)
    return quotes, delta
