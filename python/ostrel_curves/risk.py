"""Quote risk: how each pillar's zero rate and the discount factors at chosen
dates move with each quote, exactly, from the curve engine's derivatives through
the bootstrap (no bumped curves are built)."""
import datetime as dt
from dataclasses import dataclass
from typing import Any, Iterator, Sequence

import numpy as np
import numpy.typing as npt

from ostrel_curves import _engine
from ostrel_curves.curve import build_error
from ostrel_curves.engine import engine_inputs, ordinals, start_codes
from ostrel_curves.frames import data_frame
from ostrel_curves.quotes import Instrument
from ostrel_curves.settings import CurveSettings

BASIS_POINT = 1e-4
# The unit of each output's sensitivities, by output: a zero rate moves in basis
# points per basis point of a quote, a discount factor in its own units per
# basis point. A table never puts the two in one column without its unit beside.
# A future's basis point is one of its forward rate: a price 0.01 lower.
UNITS = {"zero_rate": "bp per bp", "discount_factor": "per bp"}
COLUMNS = ("output", "date", "quote", "sensitivity", "unit")
DATE_COLUMNS = ("date",)


@dataclass(frozen=True, eq=False)
class RiskTable:
    """Sensitivities of a curve to its quotes (in pillar order):
    zero_rate_sensitivities[i, j] is the change of pillar i's zero rate, in bp,
    per +1bp of quotes[j]; discount_factor_sensitivities[k, j] the change of the
    discount factor at dates[k]. `records()` and `to_pandas()` give the long form,
    one row per output and quote."""

    settings: CurveSettings
    quotes: tuple[Instrument, ...]
    pillar_dates: tuple[dt.date, ...]
    zero_rate_sensitivities: npt.NDArray[np.float64]  # pillars x quotes
    dates: tuple[dt.date, ...]
    discount_factor_sensitivities: npt.NDArray[np.float64]  # dates x quotes

    def records(self) -> list[dict[str, Any]]:
        return list(self._rows())

    def _rows(self) -> Iterator[dict[str, Any]]:
        for output, dates, matrix in (("zero_rate", self.pillar_dates, self.zero_rate_sensitivities),
                                      ("discount_factor", self.dates, self.discount_factor_sensitivities)):
            for day, row in zip(dates, matrix.tolist()):
                for quote, sensitivity in zip(self.quotes, row):
                    yield {"output": output, "date": day, "quote": str(quote), "sensitivity": sensitivity,
                           "unit": UNITS[output]}

    def to_pandas(self) -> Any:
        """A pandas DataFrame of `records()` (pandas is the optional extra ``ostrel[pandas]``)."""
        return data_frame(self.records(), COLUMNS, DATE_COLUMNS)


def quote_risk(instruments: Sequence[Instrument], settings: CurveSettings, dates: Sequence[dt.date] = ()
               ) -> RiskTable:
    quotes = instruments if isinstance(instruments, (list, tuple)) else list(instruments)
    dates = tuple(dates)
    starts = start_codes(quotes)
    outcome = _engine.sensitivities(*engine_inputs(quotes, settings, starts=starts), ordinals(dates), **starts)
    if isinstance(outcome, _engine.BuildFailure):
        raise build_error(outcome, quotes, settings)
    curve, zero_rates, _, discount_factors = outcome
    # Straight from the engine's arrays: the pillars as objects would cost as much as the derivatives.
    ordered = tuple(quotes[i] for i in curve.pillar_instruments.tolist())
    pillar_dates = tuple(map(dt.date.fromordinal, curve.pillar_dates.tolist()))
    # Per +1bp: a zero rate in bp moves by its derivative itself, a discount factor by a basis point of it.
    return RiskTable(settings, ordered, pillar_dates, zero_rates, dates, discount_factors * BASIS_POINT)
