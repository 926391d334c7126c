"""Quote risk: how each pillar's zero rate and the discount factors at chosen
dates move with each quote, exactly, from the curve engine's derivatives through
the bootstrap (no bumped curves are built)."""
import datetime as dt
from dataclasses import dataclass
from typing import Sequence

import numpy as np

from ostrel_curves import _engine, native
from ostrel_curves.builder import CurveSettings, build_error, engine_conventions, ordinals
from ostrel_curves.quotes import Instrument

BASIS_POINT = 1e-4
_ORDINAL_OF_1970 = dt.date(1970, 1, 1).toordinal()


@dataclass(frozen=True)
class RiskTable:
    """matrix[i][j]: the change of outputs[i] per +1bp of quotes[j] (the derivative
    times a basis point). Zero-rate rows are in basis points, discount factor rows
    in discount factor units; quotes are in pillar order."""

    outputs: list[str]
    quotes: list[str]
    matrix: list[list[float]]


def quote_risk(instruments: Sequence[Instrument], settings: CurveSettings, dates: Sequence[dt.date] = ()
               ) -> RiskTable:
    quotes = instruments if isinstance(instruments, (list, tuple)) else list(instruments)
    outcome = _engine.sensitivities(settings.today.toordinal(), *native.encode(quotes), engine_conventions(settings),
                                    ordinals(dates))
    if isinstance(outcome, _engine.BuildFailure):
        raise build_error(outcome, quotes, settings)
    curve, pillar_zero_rates, _, discount_factors = outcome
    # Labels in bulk: with the derivatives costing little more than one build,
    # formatting them one by one would cost as much again.
    pillar_dates = np.datetime_as_string((curve.pillar_dates - _ORDINAL_OF_1970).astype("datetime64[D]"))
    outputs = ["zero " + day for day in pillar_dates.tolist()] + [f"df {d}" for d in dates]
    labels = [str(quotes[i]) for i in curve.pillar_instruments.tolist()]
    # A zero rate in bp per bp of quote is the derivative itself.
    matrix = np.concatenate((pillar_zero_rates, discount_factors * BASIS_POINT))
    return RiskTable(outputs, labels, matrix.tolist())
