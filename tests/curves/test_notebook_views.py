"""What a notebook shows: compact escaped HTML tables of a curve, a history and
a risk table, and BuiltCurve.plot's figure, which ostrel-curve --plot saves."""
import dataclasses
import datetime as dt
import gc
import pickle
import struct
import weakref
import xml.etree.ElementTree as ElementTree

import matplotlib
import numpy as np
import pytest
from matplotlib.figure import Figure

from ostrel_curves import Compounding, CurveSettings, Instrument, build_curve, build_history, cli, quote_risk
from ostrel_curves import sample_history, sample_quotes
from ostrel_curves.dates import Tenor
from ostrel_curves.model import notebook

matplotlib.use("Agg")
TODAY = dt.date(2024, 1, 2)


@pytest.fixture(scope="module")
def built():
    return build_curve(sample_quotes(), CurveSettings(today=TODAY))


def parsed(text):
    """The table as XML: it fails on markup that an unescaped text would break."""
    return ElementTree.fromstring(text)


def cells(table):
    return [["".join(cell.itertext()) for cell in row] for row in table.iter("tr")]


def test_a_curve_shows_its_pillars_with_its_repr_and_units_as_caption(built):
    table = parsed(built._repr_html_())
    assert table.find("caption").text == \
        f"{built!r}; zero rates in % (continuous on ACT365), discount factors as numbers"
    rows = cells(table)
    assert rows[0] == ["kind", "maturity", "quote", "date", "zero rate", "discount factor"]
    first = built.pillars[0]
    assert rows[1] == ["deposit", "1W", repr(first.instrument.rate), first.date.isoformat(),
                       f"{first.zero_rate * 100:.4f}%", f"{first.discount_factor:.10f}"]
    # 30 pillars: the first ten and the last five, the rest elided in a row that counts them.
    assert len(rows) == 1 + 10 + 1 + 5
    assert rows[11] == ["… 15 rows …"]
    assert rows[-1][:2] == ["swap", "40Y"]


def test_the_units_are_the_curves_own():
    settings = CurveSettings(today=TODAY, compounding=Compounding.SIMPLE, time_basis="ACT360")
    curve = build_curve(sample_quotes()[:4], settings)
    assert parsed(curve._repr_html_()).find("caption").text.endswith(
        "; zero rates in % (simple on ACT360), discount factors as numbers")


def test_text_from_outside_is_escaped(built, tmp_path):
    path = tmp_path / "<b>desk & co<b>.csv"
    path.write_text("date\n2024-01-04\n")
    curve = build_curve(sample_quotes()[:6], CurveSettings(today=TODAY, calendar=str(path)))
    text = curve._repr_html_()
    assert "<b>" not in text and "&lt;b&gt;desk &amp; co&lt;b&gt;" in text
    assert parsed(text).find("caption").text.startswith(f"{curve!r}; zero rates in %")


def test_a_short_table_is_whole():
    curve = build_curve(sample_quotes()[:4], CurveSettings(today=TODAY))
    rows = cells(parsed(curve._repr_html_()))
    assert [row[1] for row in rows[1:]] == [str(p.instrument.maturity) for p in curve.pillars]


def test_a_history_shows_a_row_per_date_and_its_failures():
    history = sample_history(TODAY, 3)
    bad_day = sorted(history)[1]
    history[bad_day] = [Instrument("deposit", Tenor(3, "M"), 0.05), Instrument("swap", Tenor(2, "Y"), 9.0)]
    result = build_history(history, CurveSettings(today=TODAY), skip_failed=True)
    table = parsed(result._repr_html_())
    assert table.find("caption").text == "history of 2 curves, 1 failed"
    rows = cells(table)
    assert rows[0] == ["date", "pillars", "first pillar", "zero rate", "last pillar", "zero rate"]
    assert [row[0] for row in rows[1:]] == [d.isoformat() for d in result.curves] + [bad_day.isoformat()]
    curve = next(iter(result.curves.values()))
    first, last = curve.pillars[0], curve.pillars[-1]
    assert rows[1] == [TODAY.isoformat(), str(len(curve.pillars)), str(first.instrument),
                       f"{first.zero_rate * 100:.4f}%", str(last.instrument), f"{last.zero_rate * 100:.4f}%"]
    # The message across the row, where it may wrap, rather than a column that widens every row.
    assert rows[-1] == [bad_day.isoformat(), result.failures[0].message] and "rates are decimals" in rows[-1][1]
    failure = list(table.iter("tr"))[-1][1]
    assert failure.get("colspan") == "5" and "white-space:normal" in failure[0].get("style")
    one = parsed(curve._repr_html_())
    assert one.find("caption").text == f"curve of {curve.today}"
    assert len(cells(one)) == 1 + min(len(curve.pillars), 16)


def alignments(table):
    """Each body cell's alignment, row by row."""
    return [[cell.get("style").split(";")[0] for cell in row] for row in table.find("tbody").iter("tr")]


def test_labels_align_left_and_numbers_right_without_wrapping(built):
    table = parsed(built._repr_html_())
    assert "white-space:nowrap" in table.get("style")
    left, right = "text-align:left", "text-align:right"
    assert alignments(table)[0] == [left, left, right, left, right, right]


def risk_rows(risk):
    """The risk table's heading rows and body rows as texts, and the table."""
    wrapper = parsed(risk._repr_html_())
    assert wrapper.tag == "div" and "overflow-x:auto" in wrapper.get("style")  # a wide matrix scrolls in its box
    (table,) = wrapper
    return cells(table.find("thead")), cells(table.find("tbody")), table


def test_a_risk_table_has_a_column_per_quote_and_a_row_per_output():
    quotes = sample_quotes()[:14] + sample_quotes()[-3:]
    risk = quote_risk(quotes, CurveSettings(today=TODAY), [dt.date(2024, 3, 1), dt.date(2060, 1, 5)])
    headings, rows, table = risk_rows(risk)
    # Quotes across, as the narrower way (the outputs are as many and more with dates), under short headings:
    # the kind once over its run of columns, the maturity over each.
    assert headings == [["", "deposit", "swap"], [str(q.maturity) for q in risk.quotes]]
    assert [th.get("colspan") for th in table.find("thead").find("tr")][1:] == ["14", "3"]
    assert rows[0] == ["zero rate at each pillar, bp per bp"]
    assert [row[:2] for row in rows[1:11]] == [[str(q), d.isoformat()] for q, d in
                                               zip(risk.quotes[:10], risk.pillar_dates[:10])]
    assert rows[11] == ["… 2 rows …"]
    assert rows[-3] == ["discount factor at each date, millionths (10⁻⁶) per bp"]
    assert rows[1][2:] == [f"{v:.4f}" if v else "0" for v in risk.zero_rate_sensitivities[0]]
    assert [row[0] for row in rows[-2:]] == ["2024-03-01", "2060-01-05"]
    assert rows[-1][1:] == [f"{v * 1e6:.2f}" if v else "0" for v in risk.discount_factor_sensitivities[1]]
    assert "caption" in [child.tag for child in table] and "discount factors in millionths" in \
        table.find("caption").text
    assert all(style == "text-align:right" for row in alignments(table)[1:] for style in row[2:] if row != [])


def test_a_forecast_risk_table_groups_the_quotes_by_curve(built):
    settings = CurveSettings(today=TODAY, float_tenor="6M")
    forecast = sample_quotes()[14:20]
    risk = quote_risk(forecast, settings, discount_curve=built)
    headings, rows, _ = risk_rows(risk)
    assert headings[0] == ["", "curves it is built on", "this curve"]
    assert headings[1] == ["", "deposit", "swap", "swap"]  # a kind's run ends where its curve's does
    assert headings[2] == [str(q.maturity) for q in risk.quotes]
    assert len(risk.quotes) == len(built.pillars) + len(forecast)
    # Each row is one of this curve's pillars, beside its own quote.
    assert [row[0] for row in rows[1:]] == [str(q) for q in risk.quotes[-len(forecast):]]


@pytest.mark.parametrize("value, places, text", [
    (0.0, 4, "0"),  # an exact zero, as a bootstrap's later quotes give its earlier pillars
    (-0.0, 4, "0"),
    (-0.00001, 4, "0.0000"),  # rounds to zero: no sign
    (-0.00006, 4, "-0.0001"),
    (1.01284, 4, "1.0128"),
    (-923.456, 2, "-923.46"),
])
def test_fixed_precision(value, places, text):
    assert notebook.fixed(value, places) == text


def test_plot_returns_a_figure_with_the_repricing_panel(built):
    figure = built.plot()
    assert isinstance(figure, Figure)
    zeros, forwards, discounts, fit = figure.axes
    assert [a.get_ylabel() for a in figure.axes] == [
        "zero rate, % (continuous)", "forward rate, % (continuous)", "discount factor", "repriced − quote, bp"]
    # The repricing panel holds every quote's difference, in pillar order by kind, in basis points.
    plotted = np.concatenate([line.get_ydata() for line in fit.get_lines()[1:]])
    expected = [r["rate_difference"] * 1e4 for r in built.repricing().to_dict("records")]
    assert sorted(plotted.tolist()) == sorted(expected)
    assert max(abs(v) for v in expected) < 1e-6
    # A third of the discount factors' panel went to the repricing errors.
    heights = [a.get_position().height for a in (zeros, discounts, fit)]
    assert heights[1] / heights[0] == pytest.approx(2 / 3, rel=0.05)
    assert heights[2] / heights[0] == pytest.approx(1 / 3, rel=0.05)
    zero_line = zeros.get_lines()[0]
    assert zero_line.get_ydata()[-1] == pytest.approx(built.pillars[-1].zero_rate * 100)


def test_the_figure_draws_itself_as_a_png_outside_pyplot(built):
    """What a fresh notebook kernel, which has no printer for figures until
    pyplot loads, shows of plot(): its own PNG."""
    figure = built.plot()
    image = figure._repr_png_()
    assert image[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", image[16:24])
    assert (width, height) == tuple(round(inches * figure.dpi) for inches in figure.get_size_inches())
    assert figure.canvas.manager is None  # not a pyplot figure: no window, no display, nothing held


def test_figures_are_not_kept_alive(built):
    import matplotlib.pyplot as pyplot

    open_before = pyplot.get_fignums()
    figure = built.plot()
    figure._repr_png_()
    assert pyplot.get_fignums() == open_before
    gone = weakref.ref(figure)
    del figure
    gc.collect()
    assert gone() is None


def test_a_figure_pickles(built):
    figure = pickle.loads(pickle.dumps(built.plot()))
    assert isinstance(figure, Figure) and figure._repr_png_()[:4] == b"\x89PNG"
    assert [a.get_ylabel() for a in figure.axes][-1] == "repriced − quote, bp"


def test_the_command_saves_the_figure_of_plot(tmp_path, monkeypatch, built):
    drawn = []
    original = type(built).plot

    def recorded(self):
        drawn.append(original(self))
        return drawn[-1]

    monkeypatch.setattr(type(built), "plot", recorded)
    path = tmp_path / "curve.svg"
    assert cli.main(["--today", TODAY.isoformat(), "--plot", str(path)]) == 0
    assert len(drawn) == 1 and len(drawn[0].axes) == 4
    assert path.read_text().lstrip().startswith("<?xml")
