"""What a notebook shows: compact escaped HTML tables of a curve, a history and
a risk table, and BuiltCurve.plot's figure, which ostrel-curve --plot saves."""
import dataclasses
import datetime as dt
import xml.etree.ElementTree as ElementTree

import matplotlib
import numpy as np
import pytest
from matplotlib.figure import Figure

from ostrel_curves import CurveSettings, Instrument, build_curve, build_history, cli, quote_risk, sample_history
from ostrel_curves import sample_quotes
from ostrel_curves.dates import Tenor

matplotlib.use("Agg")
TODAY = dt.date(2024, 1, 2)


@pytest.fixture(scope="module")
def built():
    return build_curve(sample_quotes(), CurveSettings(today=TODAY))


def parsed(text):
    """The table as XML: it fails on markup that an unescaped text would break."""
    return ElementTree.fromstring(text)


def cells(table):
    return [[cell.text for cell in row] for row in table.iter("tr")]


def test_a_curve_shows_its_pillars_with_its_repr_as_caption(built):
    table = parsed(built._repr_html_())
    assert table.find("caption").text == repr(built)
    rows = cells(table)
    assert rows[0] == ["kind", "maturity", "quote", "date", "zero rate", "discount factor"]
    first = built.pillars[0]
    assert rows[1] == ["deposit", "1W", repr(first.instrument.rate), first.date.isoformat(),
                       f"{first.zero_rate * 100:.4f}%", f"{first.discount_factor:.10f}"]
    # 30 pillars: the first ten and the last five, the rest elided in a row that counts them.
    assert len(rows) == 1 + 10 + 1 + 5
    assert rows[11] == ["… 15 rows …"]
    assert rows[-1][:2] == ["swap", "40Y"]


def test_text_from_outside_is_escaped(built, tmp_path):
    path = tmp_path / "<b>desk & co<b>.csv"
    path.write_text("date\n2024-01-04\n")
    curve = build_curve(sample_quotes()[:6], CurveSettings(today=TODAY, calendar=str(path)))
    text = curve._repr_html_()
    assert "<b>" not in text and "&lt;b&gt;desk &amp; co&lt;b&gt;" in text
    assert parsed(text).find("caption").text == repr(curve)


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
    rows = cells(table)[1:]
    assert [row[0] for row in rows] == [d.isoformat() for d in result.curves] + [bad_day.isoformat()]
    curve = next(iter(result.curves.values()))
    assert rows[0][1] == str(len(curve.pillars))
    assert rows[0][3] == f"{curve.pillars[-1].instrument} {curve.pillars[-1].zero_rate * 100:.4f}%"
    assert rows[-1][4] == result.failures[0].message and "rates are decimals" in rows[-1][4]
    one = parsed(curve._repr_html_())
    assert one.find("caption").text == f"curve of {curve.today}"
    assert len(cells(one)) == 1 + min(len(curve.pillars), 16)


def test_a_risk_table_is_a_matrix_of_outputs_by_quote():
    quotes = sample_quotes()[:5]
    risk = quote_risk(quotes, CurveSettings(today=TODAY), [dt.date(2024, 3, 1)])
    rows = cells(parsed(risk._repr_html_()))
    assert rows[0] == ["output", "unit", *(str(q) for q in risk.quotes)]
    assert [row[:2] for row in rows[1:]] == (
        [[f"zero rate {d}", "bp per bp"] for d in risk.pillar_dates] + [["discount factor 2024-03-01", "per bp"]])
    assert rows[1][2:] == [f"{v:.4g}" for v in risk.zero_rate_sensitivities[0]]
    assert rows[-1][2:] == [f"{v:.4g}" for v in risk.discount_factor_sensitivities[0]]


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
