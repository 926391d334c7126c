"""A trade's flows and their values: its schedule, its flows leg by leg (as
arrays, kept by trade and settings), their amounts, discount factors and
present values with the derivatives in the curves' discount factors, and the
engine conventions that a trade's dates are found with."""
import datetime as dt
import math
from dataclasses import dataclass
from typing import Any, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

from ostrel_curves.curve import BuiltCurve
from ostrel_curves.engine import Conventions, engine_conventions
from ostrel_curves.model import calendars
from ostrel_curves.model.kinds import DISCOUNT_CURVE, KIND_TABLE
from ostrel_curves.model.settings import CurveSettings

# The curves a trade is priced on: a curve, or a forecast curve with the curves it was built on.
Curves = BuiltCurve


def forecasting_curve(curves: Curves, kind: str = "") -> BuiltCurve:
    """The curve a trade of `kind` reads its forecast rate from: the discount
    curve beneath `curves` for a kind that reads the discount curve's (an OIS
    forecasts the overnight rate), else `curves` themselves."""
    return discounting_curve(curves) if kind and KIND_TABLE[kind].curve == DISCOUNT_CURVE else curves


def discounting_curve(curves: Curves) -> BuiltCurve:
    """The curve that discounts a trade's flows: the discount curve beneath `curves`, or `curves` themselves."""
    discount: Optional[BuiltCurve] = getattr(curves, "discount_curve", None)
    return discount or curves


def as_dates(ordinals: npt.NDArray[np.integer[Any]]) -> tuple[dt.date, ...]:
    """Day ordinals as dates."""
    return tuple(dt.date.fromordinal(day) for day in ordinals.tolist())


@dataclass(frozen=True)
class Schedule:
    """A trade's dates: its spot, start and end (a future's reference period),
    its periods (start first), each period's payment date, a future's
    overnight fixing days and, for each rate from one fixing day to the next,
    the calendar days of the reference period it counts for."""

    settings: CurveSettings
    spot: dt.date
    start: dt.date
    end: dt.date
    periods: tuple[dt.date, ...]
    payments: tuple[dt.date, ...]
    fixings: tuple[dt.date, ...]
    counted: tuple[int, ...] = ()


# A flow's leg: the fixed rate's, the floating index's, or a basis swap's other index.
LEGS = ("fixed", "floating", "basis")
FIXED, FLOATING = 0, 1
# Flows kept by trade and settings (Trade._flows); more are dropped all at once.
FLOWS: dict[tuple[Any, ...], "Flows"] = {}
FLOWS_KEPT = 10_000


def unpaid(schedule: Schedule, today: dt.date) -> tuple[list[dt.date], list[dt.date], list[dt.date]]:
    """The starts, ends and payment dates of the schedule's periods paid after today."""
    kept = [(start, end, pay) for start, end, pay in zip(schedule.periods, schedule.periods[1:], schedule.payments)
            if pay > today]
    return [k[0] for k in kept], [k[1] for k in kept], [k[2] for k in kept]


@dataclass(frozen=True, eq=False)
class Flows:
    """A trade's unpaid cash flows as arrays, in date order (a period's fixed
    flow first). Days are ordinals; `pay` is 0 for a flow not discounted (a
    future's). `rate` is a fixed flow's; `amount` a fixed flow's amount or a
    floating one's multiple of DF(start) / DF(end) - 1; `past` a seasoned
    period's growth from its start to today, fixed (NaN: none)."""

    today: int
    leg: npt.NDArray[np.int64]
    start: npt.NDArray[np.int64]
    end: npt.NDArray[np.int64]
    pay: npt.NDArray[np.int64]
    accrual: npt.NDArray[np.float64]
    rate: npt.NDArray[np.float64]
    amount: npt.NDArray[np.float64]
    past: npt.NDArray[np.float64]
    fixed_at_start: bool  # a term rate: a seasoned period's growth is fixed to its end


class FlowRows:
    """Flows gathered leg by leg."""

    def __init__(self) -> None:
        self.columns: list[list[npt.NDArray[Any]]] = [[] for _ in range(8)]
        self.count = 0

    def add(self, leg: int, starts: Sequence[dt.date], ends: Sequence[dt.date], pays: Sequence[Optional[dt.date]],
            accruals: npt.NDArray[np.float64], amounts: Union[float, npt.NDArray[np.float64]], rate: float = math.nan,
            past: Optional[npt.NDArray[np.float64]] = None) -> None:
        size = len(starts)
        values = [np.full(size, leg), [d.toordinal() for d in starts], [d.toordinal() for d in ends],
                  [0 if d is None else d.toordinal() for d in pays], accruals, np.broadcast_to(amounts, (size,)),
                  np.full(size, rate), np.full(size, np.nan) if past is None else past]
        for column, value in zip(self.columns, values):
            column.append(np.asarray(value))
        self.count += size

    def arrays(self, today: dt.date, fixed_at_start: bool) -> Flows:
        leg, start, end, pay = (np.concatenate(c).astype(np.int64) for c in self.columns[:4])
        accrual, amount, rate, past = (np.concatenate(c).astype(np.float64) for c in self.columns[4:])
        order = np.lexsort((leg, end))  # stable: each leg's flows stay in date order
        return Flows(today.toordinal(), leg[order], start[order], end[order], pay[order], accrual[order],
                      rate[order], amount[order], past[order], fixed_at_start)


@dataclass(frozen=True, eq=False)
class Valued:
    flows: Flows
    rate: npt.NDArray[np.float64]
    amount: npt.NDArray[np.float64]
    discount_factor: npt.NDArray[np.float64]
    present_value: npt.NDArray[np.float64]
    reads_start: npt.NDArray[np.bool_]  # the flows that read their forecasting curve at their start
    reads_end: npt.NDArray[np.bool_]  # ... and at their end
    at_start: npt.NDArray[np.float64]  # dPV/dDF of the forecasting curve at the start
    at_end: npt.NDArray[np.float64]  # ... at the end
    # The amounts, values and derivatives above are per the notional's
    # mantissa (math.frexp): times 2 ** exponent, the notional's.
    exponent: int


def trade_conventions(settings: CurveSettings, first_year: int, final_year: int, curves: Curves) -> Conventions:
    """The engine's conventions of a trade's `settings` over these years: with the holidays that its
    curves kept when they are of its calendar and cover the years, else its calendar's own."""
    for curve in (curves, discounting_curve(curves)):
        holidays = curve.file_holidays
        if (holidays is not None and curve.settings.calendar == settings.calendar
                and holidays.first_year <= first_year and final_year <= holidays.last_year):
            return engine_conventions(settings, first_year, final_year, holidays)
    if calendars.names_a_file(settings.calendar):
        return engine_conventions(settings, first_year, final_year,
                                  calendars.holiday_calendar(settings.calendar, first_year, final_year))
    return engine_conventions(settings, first_year, final_year)
