"""BuiltCurve.plot and ostrel-curve --plot: zero rates, forward rates,
discount factors and the quotes' repricing errors of a curve in four panels.
matplotlib is imported only when a plot is asked for, so that it costs the
command nothing otherwise."""
import datetime as dt
import functools
import io
import os
from pathlib import Path
from typing import Any

import numpy as np

from ostrel_curves.curve import EXTENSIONS, BuiltCurve
from ostrel_curves.model.dates import Tenor
from ostrel_curves.model.kinds import KIND_TABLE
from ostrel_curves.model.records import plain
from ostrel_curves.model.settings import CurveSettings
from ostrel_curves.pricing.repricing import repricing_records

# Time-axis ticks. On a square-root scale of years, the pillars of the first year
# sit far enough apart to be told from one another, and 40 years still fit.
TICKS = tuple(Tenor.parse(t) for t in ("1M", "3M", "6M", "1Y", "2Y", "3Y", "5Y", "7Y", "10Y", "15Y", "20Y",
                                       "30Y", "40Y", "50Y", "60Y"))
DAYS_PER_YEAR = 365.25  # for placing dates on the time axis only
BASIS_POINT = 1e-4
# One per kind of quote, from the kinds table: no kind can lack one.
MARKERS = {kind.name: kind.marker for kind in KIND_TABLE.values()}


class PlotError(Exception):
    """A plot that cannot be drawn or saved where asked."""


def plot_format(path: str) -> str:
    """The format to save the plot at `path` in, checked before any curve is built:
    the extension's, or PNG without one. Raises PlotError when matplotlib is
    missing, the format is unknown or `path` cannot be written."""
    try:
        import matplotlib

        matplotlib.use("Agg")
        from matplotlib.backend_bases import FigureCanvasBase
    except ImportError:
        raise PlotError("--plot needs matplotlib: pip install 'ostrel[plot]'") from None
    extension = Path(path).suffix[1:].lower()
    supported = FigureCanvasBase.get_supported_filetypes()
    if extension and extension not in supported:
        raise PlotError(f"--plot {path}: no format has the extension .{extension}; "
                        f"use one of {', '.join('.' + e for e in sorted(supported))}, or none for PNG")
    image_format = extension or "png"
    _probe(path, image_format)
    existed = os.path.exists(path)
    try:
        with open(path, "ab"):
            pass
    except OSError as error:
        raise PlotError(f"--plot {path}: cannot be written: {error.strerror}") from None
    if not existed:
        os.remove(path)
    return image_format


def _probe(path: str, image_format: str) -> None:
    """Draws a small figure with text in `image_format` to memory: a format whose
    backend needs what this machine lacks (PGF needs LaTeX to set text) fails
    here, before the build, rather than after it."""
    from matplotlib.figure import Figure

    figure = Figure(figsize=(1, 1))
    figure.text(0.5, 0.5, "1Y 5.0%")
    try:
        figure.savefig(io.BytesIO(), format=image_format)
    except Exception as error:  # whatever the backend raises: the format cannot be written here
        reason = (str(error).strip().splitlines() or [type(error).__name__])[0]
        raise PlotError(f"--plot {path}: cannot be written as {image_format} here: {reason}") from None


def _years(today: dt.date, days: Any) -> Any:
    return np.array([(day - today).days for day in days], dtype=float) / DAYS_PER_YEAR


def _tick_dates(today: dt.date, last: dt.date) -> list[tuple[Tenor, dt.date]]:
    ticks = []
    for tenor in TICKS:
        try:
            day = tenor.after(today)
        except (OverflowError, ValueError):  # past the calendar's end, so past the last pillar
            break
        if day > last:
            break
        ticks.append((tenor, day))
    return ticks


def title(settings: CurveSettings) -> str:
    """The market, today and the interpolation."""
    market = plain(settings.market)
    interpolation = plain(settings.interpolation)
    return (f"market {market}  ·  today {settings.today}  ·  {interpolation} interpolation  ·  "
            f"{settings.compounding.name.lower()} zero rates on {settings.time_basis}")


@functools.cache
def _shown_figure_class() -> Any:
    """matplotlib's Figure, drawing itself as a PNG when IPython displays it.

    The figure is made outside pyplot, so that a notebook or a server that makes
    many keeps none of them open in pyplot's registry and no window or display
    is needed. Such a figure is shown only through its repr, and IPython has a
    PNG printer for figures only once pyplot has loaded its inline backend; in a
    fresh kernel it would show as text. `_repr_png_` fills that gap. Where the
    inline backend is loaded, its printer for Figure takes precedence over this
    method, and pyplot's end-of-cell display never sees a figure it does not
    hold, so the figure shows once either way."""
    from matplotlib.figure import Figure

    class ShownFigure(Figure):
        __doc__ = Figure.__doc__

        def _repr_png_(self) -> bytes:
            buffer = io.BytesIO()
            # At the figure's size and dpi: its layout already fits the panels to it.
            self.savefig(buffer, format="png")
            return buffer.getvalue()

    ShownFigure.__module__ = __name__
    ShownFigure.__qualname__ = "ShownFigure"
    return ShownFigure


def __getattr__(name: str) -> Any:
    # The class is made on the first plot, since matplotlib is imported only
    # then; naming it here lets a figure be pickled and loaded again.
    if name == "ShownFigure":
        return _shown_figure_class()
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def figure(built: BuiltCurve) -> Any:
    """The curve's figure (BuiltCurve.plot): zero and forward rates, discount
    factors, and each quote's repricing error in basis points, as a matplotlib
    Figure that a notebook shows as a picture (see _shown_figure_class)."""
    Figure = _shown_figure_class()

    settings = built.settings
    today = settings.today
    last = built.pillars[-1].date
    # Daily: each day's forward rate is as near the instantaneous one as dates allow.
    days = [dt.date.fromordinal(o) for o in range(today.toordinal() + 1, last.toordinal() + 1)]
    years = _years(today, days)
    compounding = settings.compounding.name.lower().replace("_", "-")
    drawn = Figure(figsize=(9, 11), layout="constrained")
    # The repricing panel takes a third of the discount factors': they change
    # smoothly and read well smaller, while a quote off the curve shows only there.
    zeros, forwards, discounts, fit = drawn.subplots(4, 1, sharex=True, height_ratios=[3, 3, 2, 1])
    zeros.plot(years, built.zero_rates(days) * 100, color="C0", linewidth=1.2, label="zero rate")
    forwards.plot(years, built.forward_rates(days) * 100, color="C1", linewidth=1.0, label="1-day forward rate")
    discounts.plot(years, built.discount_factors(days), color="C2", linewidth=1.2, label="discount factor")
    # A jump's premium shows as one day's forward: mark where, so it reads as a jump, not noise.
    jumps = [day for day, _ in settings.jumps if today < day < last]
    for i, position in enumerate(_years(today, jumps) if jumps else ()):
        forwards.axvline(position, color="0.5", linestyle=":", linewidth=0.8, label="jump" if i == 0 else None)
    repriced = repricing_records(built)  # in pillar order
    fit.axhline(0.0, color="0.6", linewidth=0.8)
    for kind, marker in MARKERS.items():
        chosen = [(p, r) for p, r in zip(built.pillars, repriced) if p.instrument.kind == kind]
        if not chosen:
            continue
        pillar_years = _years(today, [p.date for p, _ in chosen])
        zeros.plot(pillar_years, [p.zero_rate * 100 for p, _ in chosen], marker, color="black", markersize=4,
                   fillstyle="none", label=f"{kind} pillars")
        discounts.plot(pillar_years, [p.discount_factor for p, _ in chosen], marker, color="black", markersize=4,
                       fillstyle="none", label=f"{kind} pillars")
        fit.plot(pillar_years, [r["rate_difference"] / BASIS_POINT for _, r in chosen], marker, color="black",
                 markersize=4, fillstyle="none", label=f"{kind} quotes")
    zeros.set_ylabel(f"zero rate, % ({compounding})")
    forwards.set_ylabel(f"forward rate, % ({compounding})")
    discounts.set_ylabel("discount factor")
    fit.set_ylabel("repriced − quote, bp")
    fit.set_xlabel("time from today: tenor, on a square-root scale of years")
    ticks = [(str(tenor), _years(today, [day])[0]) for tenor, day in _tick_dates(today, last)]
    for axes in (zeros, forwards, discounts, fit):
        axes.set_xscale("function", functions=(np.sqrt, np.square))
        axes.set_xlim(0, years[-1] * 1.02)
        axes.set_xticks([position for _, position in ticks], [label for label, _ in ticks])
        axes.grid(True, color="0.85", linewidth=0.6)
        axes.legend(loc="best", fontsize="small")
    zeros.set_title(title(settings), fontsize="medium")
    return drawn


def plot(built: BuiltCurve, path: str, image_format: str) -> None:
    """ostrel-curve --plot: the curve's figure saved at `path` in `image_format`."""
    drawn = built.plot()
    try:
        # The path as given: an explicit format keeps matplotlib from adding an extension.
        drawn.savefig(path, format=image_format, dpi=120)
    except OSError as error:
        raise PlotError(f"--plot {path}: cannot be written: {error.strerror or error}") from None


EXTENSIONS.figure = figure
