"""A trade's or a book's delta by the chain rule: the value's derivatives in
the curves' discount factors, added day by day, times each curve's quote risk
of its discount factors there."""
import datetime as dt
from typing import Any, Optional

import numpy as np
import numpy.typing as npt

from ostrel_curves.model.quotes import Instrument
from ostrel_curves.pricing.flows import Curves, discounting_curve
from ostrel_curves.pricing.risk import quote_risk


def summed_by_day(reads: dict[int, list[tuple[npt.NDArray[np.int64], npt.NDArray[np.float64]]]]
                   ) -> dict[int, tuple[npt.NDArray[np.int64], npt.NDArray[np.float64]]]:
    """Each curve's derivatives added day by day, in day order."""
    summed: dict[int, tuple[npt.NDArray[np.int64], npt.NDArray[np.float64]]] = {}
    for key, parts in reads.items():
        days = np.concatenate([p[0] for p in parts]) if parts else np.zeros(0, dtype=np.int64)
        derivatives = np.concatenate([p[1] for p in parts]) if parts else np.zeros(0)
        unique, where = np.unique(days, return_inverse=True)
        by_day = np.asarray(np.bincount(where, weights=derivatives, minlength=len(unique)), dtype=np.float64)
        summed[key] = (unique.astype(np.int64), by_day)
    return summed


def quote_delta(sensitivities: dict[int, tuple[tuple[dt.date, ...], npt.NDArray[np.float64]]], curves: Curves
                 ) -> tuple[tuple[Instrument, ...], npt.NDArray[np.float64]]:
    """The chain rule: dV/dDF by curve (value_sensitivities) times each curve's
    quote risk of its discount factors at those dates."""
    discount = discounting_curve(curves)
    quotes: list[Instrument] = []
    total: Optional[npt.NDArray[np.float64]] = None
    # The discount curve first: a forecast curve's risk table has the
    # discount curve's quotes first, then its basis curve's own, then its
    # own; every trade on a forecast curve has all those columns (an OIS's
    # are zero past the discount curve's).
    for curve in dict.fromkeys([discount, getattr(curves, "basis_curve", None) or discount, curves]):
        dates, derivatives = sensitivities.get(id(curve), ((), np.zeros(0)))
        risk_arguments: dict[str, Any] = {}
        if curve is not discount:
            risk_arguments["discount_curve"] = discount
            risk_arguments["basis_curve"] = curve.basis_curve
        table = quote_risk(curve.quotes, curve.settings, dates, **risk_arguments)
        with np.errstate(over="ignore", invalid="ignore"):  # a book too large for a float: its callers say so
            bucketed = derivatives @ table.discount_factor_sensitivities if dates else np.zeros(len(table.quotes))
        if total is None:
            total, quotes = bucketed, list(table.quotes)
        else:
            padded = np.zeros(len(table.quotes))
            padded[:len(total)] = total
            total, quotes = padded + bucketed, list(table.quotes)
    assert total is not None
    return tuple(quotes), total
