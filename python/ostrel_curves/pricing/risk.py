"""Quote risk: how each pillar's zero rate and the discount factors at chosen
dates move with each quote, exactly, from the curve engine's derivatives through
the bootstrap (no bumped curves are built); for a forecast curve, through the
curves it was built on too."""
import datetime as dt
from dataclasses import dataclass
from typing import Any, Iterator, NamedTuple, Optional, Sequence

import numpy as np
import numpy.typing as npt

from ostrel_curves.curve import BuiltCurve, days_from_today, forecast_arguments
from ostrel_curves.engine import Curve as EngineCurve
from ostrel_curves.engine import call
from ostrel_curves.model import calendars
from ostrel_curves.model import notebook
from ostrel_curves.model.frames import data_frame
from ostrel_curves.model.quotes import Instrument
from ostrel_curves.model.settings import CurveSettings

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
    one row per output and quote. For a forecast curve, `quotes` (the columns)
    are the discount curve's quotes in its pillar order, then the basis curve's
    own quotes in its pillar order (with a basis curve), then this curve's in
    its pillar order; the rows are this curve's pillars and dates.

    Units: a zero rate's sensitivity is in bp per bp of the quote, a discount
    factor's in its own units per bp.

    Args:
        settings: The settings of the curve whose risk the table holds.
        quotes: The quotes (the columns), in pillar order, as described above.
        pillar_dates: The curve's pillar dates (the rows of `zero_rate_sensitivities`).
        zero_rate_sensitivities: Change of each pillar's zero rate, in bp, per +1bp of each quote (rows pillars,
            columns quotes).
        dates: The dates whose discount factors' sensitivities the table holds.
        discount_factor_sensitivities: Change of the discount factor at each of `dates`, in its own units, per
            +1bp of each quote (rows dates, columns quotes).

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, quote_risk, sample_quotes
        >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
        >>> risk = quote_risk(sample_quotes()[:5], settings, [dt.date(2024, 6, 3)])
        >>> risk.zero_rate_sensitivities.shape, risk.discount_factor_sensitivities.shape
        ((5, 5), (1, 5))
    """

    settings: CurveSettings
    quotes: tuple[Instrument, ...]
    pillar_dates: tuple[dt.date, ...]
    zero_rate_sensitivities: npt.NDArray[np.float64]  # pillars x quotes
    dates: tuple[dt.date, ...]
    discount_factor_sensitivities: npt.NDArray[np.float64]  # dates x quotes

    def records(self) -> list[dict[str, Any]]:
        """The long form: one record per output (a pillar's zero rate or a date's
        discount factor) and quote, with its sensitivity and unit.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, quote_risk, sample_quotes
            >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
            >>> risk = quote_risk(sample_quotes()[:5], settings, [dt.date(2024, 6, 3)])
            >>> risk.records()[0]["quote"], risk.records()[0]["unit"]
            ('deposit 1W', 'bp per bp')
        """
        return list(self._rows())

    def _rows(self) -> Iterator[dict[str, Any]]:
        for output, dates, matrix in (("zero_rate", self.pillar_dates, self.zero_rate_sensitivities),
                                      ("discount_factor", self.dates, self.discount_factor_sensitivities)):
            for day, row in zip(dates, matrix.tolist()):
                for quote, sensitivity in zip(self.quotes, row):
                    yield {"output": output, "date": day, "quote": str(quote), "sensitivity": sensitivity,
                           "unit": UNITS[output]}

    def to_pandas(self) -> Any:
        """A pandas DataFrame of `records()` (pandas is the optional extra ``ostrel[pandas]``).

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, quote_risk, sample_quotes
            >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
            >>> risk = quote_risk(sample_quotes()[:5], settings, [dt.date(2024, 6, 3)])
            >>> risk.to_pandas().shape
            (30, 5)
        """
        return data_frame(self.records(), COLUMNS, DATE_COLUMNS)

    def _repr_html_(self) -> str:
        return notebook.risk_table(self)


def quote_risk(instruments: Sequence[Instrument], settings: CurveSettings, dates: Sequence[dt.date] = (),
               discount_curve: Optional[BuiltCurve] = None, basis_curve: Optional[BuiltCurve] = None) -> RiskTable:
    """The risk of the curve of `instruments` to its quotes: a RiskTable whose
    columns are the quotes in pillar order. With a `discount_curve` (and a
    `basis_curve`), as build_curve takes them, the curve is a forecast curve
    and the risk runs through the curves it was built on, exactly: a discount
    quote moves the discount curve, which moves this curve. The columns are
    then, in this order: the discount curve's quotes in its pillar order; with
    a basis curve, that curve's own quotes in its pillar order; then this
    curve's quotes in its pillar order. ValueError names the first of `dates`
    before today, as the curve's own queries do: it has no discount factor there.

    Args:
        instruments: The quotes of the curve, as build_curve takes them.
        settings: The curve's date and conventions.
        dates: Dates whose discount factors' sensitivities the table holds too; none before today.
        discount_curve: For a forecast curve, its discount curve, as build_curve takes it.
        basis_curve: For a forecast curve with basis quotes, the other index's forecast curve.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, quote_risk, sample_quotes
        >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
        >>> risk = quote_risk(sample_quotes()[:5], settings)
        >>> round(float(risk.zero_rate_sensitivities[0, 0]), 4)
        1.0128
    """
    quotes = instruments if isinstance(instruments, (list, tuple)) else list(instruments)
    days = days_from_today(dates, settings.today)
    dates = tuple(map(dt.date.fromordinal, days.tolist()))  # as plain dates, whatever form they came in
    if discount_curve is None and basis_curve is None:
        curve, zero_rates, _, discount_factors = call("sensitivities", quotes, settings, days)
        # Straight from the engine's arrays: the pillars as objects would cost as much as the derivatives.
        ordered = tuple(quotes[i] for i in curve.pillar_instruments.tolist())
    else:
        chained = _chained_risk(quotes, settings, days, discount_curve, basis_curve)
        curve, ordered, zero_rates, discount_factors = (chained.curve, chained.quotes, chained.pillar_zero_rates,
                                                        chained.discount_factors)
    pillar_dates = tuple(map(dt.date.fromordinal, curve.pillar_dates.tolist()))
    # Per +1bp: a zero rate in bp moves by its derivative itself, a discount factor by a basis point of it.
    return RiskTable(settings, ordered, pillar_dates, zero_rates, dates, discount_factors * BASIS_POINT)


class _ChainedRisk(NamedTuple):
    curve: EngineCurve
    quotes: tuple[Instrument, ...]  # every column: the fixed curves' quotes, then this curve's in pillar order
    pillar_zero_rates: npt.NDArray[np.float64]
    discount_factors: npt.NDArray[np.float64]
    node_rows: npt.NDArray[np.float64]  # the curve's node rates in every quote, for a curve built on it


def _chained_risk(quotes: Sequence[Instrument], settings: CurveSettings, dates: npt.NDArray[np.int64],
                  discount_curve: Optional[BuiltCurve], basis_curve: Optional[BuiltCurve],
                  file_holidays: Optional[calendars.HolidayCalendar] = None) -> _ChainedRisk:
    """The risk of a curve built on `discount_curve` and `basis_curve` (each
    None, or both, or the discount curve alone), with the risk of those curves,
    taken again from their quotes, chained in."""
    fixed = forecast_arguments(settings, discount_curve, basis_curve)
    before: tuple[Instrument, ...] = ()
    if discount_curve is not None:
        discount = _risk_of_curve(discount_curve)
        fixed["discount_rows"] = discount.node_rows
        before = discount.quotes
    if basis_curve is not None:
        basis = _risk_of_curve(basis_curve)
        fixed["basis_rows"] = basis.node_rows
        before = basis.quotes  # the discount curve's, then its own
    curve, pillar_zero_rates, _, discount_factors, node_rows = call("chained_sensitivities", quotes, settings, dates,
                                                                    file_holidays=file_holidays, **fixed)
    ordered = before + tuple(quotes[i] for i in curve.pillar_instruments.tolist())
    return _ChainedRisk(curve, ordered, pillar_zero_rates, discount_factors, node_rows)


def _risk_of_curve(built: BuiltCurve) -> _ChainedRisk:
    return _chained_risk(built.instruments, built.settings, np.zeros(0, dtype=np.int64), built.discount_curve,
                         built.basis_curve, built.file_holidays)
