"""Quote risk: how each pillar's zero rate and the discount factors at chosen
dates move when one quote is bumped by a basis point, by rebuilding the curve."""
import dataclasses
import datetime as dt
from dataclasses import dataclass
from typing import Sequence

from ostrel_curves.builder import BuiltCurve, CurveBuildError, CurveSettings, build_curve
from ostrel_curves.quotes import Instrument

BASIS_POINT = 1e-4


@dataclass(frozen=True)
class RiskTable:
    """matrix[i][j]: the change of outputs[i] per +1bp of quotes[j], from a central
    difference of two rebuilt curves. Zero-rate rows are in basis points, discount
    factor rows in discount factor units."""

    outputs: list[str]
    quotes: list[str]
    matrix: list[list[float]]


def _outputs(built: BuiltCurve, dates: Sequence[dt.date]) -> list[float]:
    zero_rates = built.engine_curve.pillar_zero_rates / BASIS_POINT
    return [*zero_rates.tolist(), *built.discount_factors(dates).tolist()]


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
    columns = []
    for index, instrument in enumerate(ordered):
        up = _outputs(_bumped(ordered, index, BASIS_POINT, settings), dates)
        down = _outputs(_bumped(ordered, index, -BASIS_POINT, settings), dates)
        columns.append([(u - d) / 2 for u, d in zip(up, down)])
    outputs = [f"zero {p.date}" for p in base.pillars] + [f"df {d}" for d in dates]
    return RiskTable(outputs, [str(i) for i in ordered], [list(row) for row in zip(*columns)])
