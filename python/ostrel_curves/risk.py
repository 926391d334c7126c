"""Quote risk: how each pillar's zero rate and the discount factors at chosen
dates move when one quote is bumped by a basis point, by rebuilding the curve."""
import dataclasses
import datetime as dt
from dataclasses import dataclass
from typing import Any, Iterator, Sequence

import numpy as np
import numpy.typing as npt

from ostrel_curves import records
from ostrel_curves.builder import BuiltCurve, CurveBuildError, CurveSettings, build_curve
from ostrel_curves.frames import data_frame
from ostrel_curves.quotes import Instrument

BASIS_POINT = 1e-4
# The unit of each output's sensitivities, by output: a zero rate moves in basis
# points per basis point of a quote, a discount factor in its own units per
# basis point. A table never puts the two in one column without its unit beside.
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


def _outputs(built: BuiltCurve, dates: Sequence[dt.date]) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
    return built.engine_curve.pillar_zero_rates / BASIS_POINT, built.discount_factors(dates)


def _bumped(instruments: list[Instrument], index: int, shift: float, settings: CurveSettings) -> BuiltCurve:
    bumped = list(instruments)
    bumped[index] = dataclasses.replace(instruments[index], rate=instruments[index].rate + shift)
    try:
        return build_curve(bumped, settings)
    except CurveBuildError as error:
        raise CurveBuildError(f"{error} (with {instruments[index]} bumped by {shift / BASIS_POINT:+g}bp)") from error


def quote_risk(instruments: Sequence[Instrument], settings: CurveSettings, dates: Sequence[dt.date] = ()
               ) -> RiskTable:
    base = build_curve(instruments, settings)
    ordered = [p.instrument for p in base.pillars]  # quotes in pillar order
    zero_columns, discount_columns = [], []
    for index in range(len(ordered)):
        up_zeros, up_discounts = _outputs(_bumped(ordered, index, BASIS_POINT, settings), dates)
        down_zeros, down_discounts = _outputs(_bumped(ordered, index, -BASIS_POINT, settings), dates)
        zero_columns.append((up_zeros - down_zeros) / 2)
        discount_columns.append((up_discounts - down_discounts) / 2)
    return RiskTable(settings, tuple(ordered), tuple(p.date for p in base.pillars),
                     np.column_stack(zero_columns), tuple(dates), np.column_stack(discount_columns))
