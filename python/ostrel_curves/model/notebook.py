"""Compact HTML tables for notebooks: a built curve's pillars, a history's
curves and a risk table's sensitivities, each cell escaped. Long tables show
their first and last rows around a row that says how many are left out."""
import html
from typing import Any, Iterable, Sequence

HEAD_ROWS, TAIL_ROWS = 10, 5  # a longer table shows these and elides the rest
STYLE = "border-collapse:collapse;font-size:0.85em;text-align:right"


def table(caption: str, columns: Sequence[str], rows: Sequence[Sequence[Any]]) -> str:
    """A table of `rows` under `columns`, every text escaped."""
    shown: list[Sequence[Any]] = list(rows)
    elided = len(shown) - HEAD_ROWS - TAIL_ROWS
    if elided > 1:
        shown = [*shown[:HEAD_ROWS], None, *shown[-TAIL_ROWS:]]  # type: ignore[list-item]
    lines = [f'<table style="{STYLE}">', f"<caption style=\"text-align:left\">{html.escape(caption)}</caption>",
             "<thead><tr>" + "".join(f"<th>{html.escape(c)}</th>" for c in columns) + "</tr></thead>", "<tbody>"]
    for row in shown:
        if row is None:
            lines.append(f'<tr><td colspan="{len(columns)}" style="text-align:center">… {elided} rows …</td></tr>')
        else:
            lines.append("<tr>" + "".join(f"<td>{html.escape(cell_text(value))}</td>" for value in row) + "</tr>")
    lines += ["</tbody>", "</table>"]
    return "\n".join(lines)


def cell_text(value: Any) -> str:
    if isinstance(value, float):
        return f"{value:.10g}"
    return str(value)


def percent(rate: float) -> str:
    return f"{rate * 100:.4f}%"


def pillar_rows(pillars: Iterable[Any]) -> list[tuple[Any, ...]]:
    """A pillar's quote, date, zero rate (in percent) and discount factor."""
    return [(p.instrument.kind, str(p.instrument.maturity), p.instrument.rate, p.date.isoformat(),
             percent(p.zero_rate), f"{p.discount_factor:.10f}") for p in pillars]


PILLAR_HEADINGS = ("kind", "maturity", "quote", "date", "zero rate", "discount factor")


def curve_table(curve: Any) -> str:
    return table(repr(curve), PILLAR_HEADINGS, pillar_rows(curve.pillars))


def history_table(result: Any) -> str:
    """One row per date: its pillars and the first and last pillar's zero rates;
    then each failed date with its message."""
    rows: list[tuple[Any, ...]] = []
    for today, curve in result.curves.items():
        pillars = curve.pillars
        rows.append((today.isoformat(), len(pillars), f"{pillars[0].instrument} {percent(pillars[0].zero_rate)}",
                     f"{pillars[-1].instrument} {percent(pillars[-1].zero_rate)}", ""))
    rows += [(failure.today.isoformat() if failure.today else "", "", "", "", failure.message)
             for failure in result.failures]
    caption = f"history of {len(result.curves)} curves, {len(result.failures)} failed"
    return table(caption, ("date", "pillars", "first pillar's zero rate", "last pillar's zero rate", "failure"),
                 rows)


def risk_table(risk: Any) -> str:
    """The sensitivities as a matrix: a row per output (each pillar's zero rate,
    then each date's discount factor), a column per quote."""
    rows = [(f"zero rate {day.isoformat()}", "bp per bp", *row)
            for day, row in zip(risk.pillar_dates, risk.zero_rate_sensitivities.tolist())]
    rows += [(f"discount factor {day.isoformat()}", "per bp", *row)
             for day, row in zip(risk.dates, risk.discount_factor_sensitivities.tolist())]
    caption = f"quote risk of the curve of {risk.settings.today}: per +1bp of each quote"
    return table(caption, ("output", "unit", *(str(quote) for quote in risk.quotes)),
                 [(output, unit, *(f"{v:.4g}" for v in values)) for output, unit, *values in rows])
