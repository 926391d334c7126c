"""Compact HTML tables for notebooks: a built curve's pillars, a history's
curves and a risk table's sensitivities, each cell escaped. Cells do not wrap:
labels are short, numbers are right-aligned at a fixed precision and the units
are in the caption or the headings; a table wider than the notebook scrolls in
its own box. Long tables show their first and last rows around a row that says
how many are left out."""
import html
from typing import Any, Iterable, Optional, Sequence

HEAD_ROWS, TAIL_ROWS = 10, 5  # a longer table shows these and elides the rest
STYLE = "border-collapse:collapse;font-size:0.85em;white-space:nowrap"
# Only the risk table grows sideways with its data: a box that scrolls keeps it
# from widening the notebook's page.
SCROLL = "overflow-x:auto;max-width:100%"
CAPTION = "caption-side:top;text-align:left;white-space:normal"
LEFT = "text-align:left;padding:1px 6px"
RIGHT = "text-align:right;padding:1px 6px;font-variant-numeric:tabular-nums"
CENTER = "text-align:center;padding:1px 6px"
SECTION = "text-align:left;padding:6px 6px 1px;font-style:italic"
PROSE = "text-align:left;padding:1px 6px"
# A message wraps within the width the other rows give the table rather than
# widening it: a block of no width of its own that fills its cell.
WRAPPED = "white-space:normal;width:0;min-width:100%"


def cell(value: Any, style: str = LEFT, tag: str = "td", span: int = 1, rows: int = 1) -> str:
    """One cell, its text escaped."""
    spans = (f' colspan="{span}"' if span > 1 else "") + (f' rowspan="{rows}"' if rows > 1 else "")
    return f'<{tag}{spans} style="{style}">{html.escape(cell_text(value))}</{tag}>'


def cell_text(value: Any) -> str:
    if isinstance(value, float):
        return f"{value:.10g}"
    return str(value)


def fixed(value: float, places: int) -> str:
    """`value` at `places` decimals; an exact zero as 0, and no minus sign on a
    value that rounds to zero."""
    if value == 0.0:
        return "0"
    text = f"{value:.{places}f}"
    return text[1:] if text.startswith("-") and not text.strip("-0.") else text


def elided(rows: Sequence[Any]) -> list[Optional[Any]]:
    """The rows to show: all, or the first and last around a None in place of the rest."""
    if len(rows) - HEAD_ROWS - TAIL_ROWS > 1:
        return [*rows[:HEAD_ROWS], None, *rows[-TAIL_ROWS:]]
    return list(rows)


def elision_row(left_out: int, width: int) -> str:
    return f"<tr>{cell(f'… {left_out} rows …', CENTER, span=width)}</tr>"


def framed(caption: str, headings: Sequence[str], sections: Sequence[tuple[str, Sequence[str]]], width: int) -> str:
    """A table: its escaped `caption`, the heading rows `headings` and each of
    `sections`, a title row (none if the title is empty) over its rows (each
    row's cells, elided if long), `width` columns wide."""
    lines = [f'<table style="{STYLE}">', f'<caption style="{CAPTION}">{html.escape(caption)}</caption>',
             "<thead>", *(f"<tr>{row}</tr>" for row in headings), "</thead>", "<tbody>"]
    for title, rows in sections:
        if title and rows:
            lines.append(f"<tr>{cell(title, SECTION, 'th', span=width)}</tr>")
        for row in elided(rows):
            lines.append(elision_row(len(rows) - HEAD_ROWS - TAIL_ROWS, width) if row is None else f"<tr>{row}</tr>")
    lines += ["</tbody>", "</table>"]
    return "\n".join(lines)


def table(caption: str, columns: Sequence[str], rows: Sequence[Sequence[Any]], numeric: Sequence[int] = ()) -> str:
    """A table of `rows` under `columns`, every text escaped: the columns at
    the indices `numeric` right-aligned, the others left-aligned."""
    styles = [RIGHT if i in numeric else LEFT for i in range(len(columns))]
    body = ["".join(cell(value, style) for value, style in zip(row, styles)) for row in rows]
    return framed(caption, ["".join(cell(c, style, "th") for c, style in zip(columns, styles))], [("", body)],
                  len(columns))


def percent(rate: float) -> str:
    return f"{rate * 100:.4f}%"


def pillar_rows(pillars: Iterable[Any]) -> list[tuple[Any, ...]]:
    """A pillar's quote, date, zero rate (in percent) and discount factor."""
    return [(p.instrument.kind, str(p.instrument.maturity), p.instrument.rate, p.date.isoformat(),
             percent(p.zero_rate), f"{p.discount_factor:.10f}") for p in pillars]


PILLAR_HEADINGS = ("kind", "maturity", "quote", "date", "zero rate", "discount factor")
PILLAR_NUMBERS = (2, 4, 5)


def pillar_table(caption: str, pillars: Sequence[Any]) -> str:
    return table(caption, PILLAR_HEADINGS, pillar_rows(pillars), PILLAR_NUMBERS)


def units(settings: Any) -> str:
    """What a pillar table's numbers are in."""
    return (f"zero rates in % ({settings.compounding.name.lower().replace('_', '-')} on {settings.time_basis}), "
            "discount factors as numbers")


def curve_table(curve: Any) -> str:
    return pillar_table(f"{curve!r}; {units(curve.settings)}", curve.pillars)


HISTORY_HEADINGS = ("date", "pillars", "first pillar", "zero rate", "last pillar", "zero rate")


def history_table(result: Any) -> str:
    """One row per date: its pillars and the first and last pillar's zero rates;
    then each failed date with its message across the row."""
    styles = (LEFT, RIGHT, LEFT, RIGHT, LEFT, RIGHT)
    rows: list[str] = []
    for today, curve in result.curves.items():
        first, last = curve.pillars[0], curve.pillars[-1]
        values = (today.isoformat(), len(curve.pillars), first.instrument, percent(first.zero_rate),
                  last.instrument, percent(last.zero_rate))
        rows.append("".join(cell(value, style) for value, style in zip(values, styles)))
    rows += [cell(failure.today.isoformat() if failure.today else "")
             + f'<td colspan="5" style="{PROSE}"><div style="{WRAPPED}">{html.escape(failure.message)}</div></td>'
             for failure in result.failures]
    caption = f"history of {len(result.curves)} curves, {len(result.failures)} failed"
    headings = "".join(cell(c, style, "th") for c, style in zip(HISTORY_HEADINGS, styles))
    return framed(caption, [headings], [("", rows)], len(styles))


# The risk table's precision and units. A discount factor moves by a few
# millionths per basis point at the short end and a few hundred at the long
# end: in millionths, both read at two decimals.
ZERO_RATE_PLACES = 4
DISCOUNT_FACTOR_SCALE, DISCOUNT_FACTOR_PLACES = 1e6, 2
ZERO_RATE_SECTION = "zero rate at each pillar, bp per bp"
DISCOUNT_FACTOR_SECTION = "discount factor at each date, millionths (10⁻⁶) per bp"
# A forecast curve's columns: the quotes of the curves it was built on, then its own.
CURVE_GROUPS = ("curves it is built on", "this curve")


def _groups(labels: Sequence[Any]) -> list[tuple[Any, int]]:
    """Runs of equal labels, each with its length."""
    runs: list[tuple[Any, int]] = []
    for label in labels:
        if runs and runs[-1][0] == label:
            runs[-1] = (label, runs[-1][1] + 1)
        else:
            runs.append((label, 1))
    return runs


def risk_table(risk: Any) -> str:
    """The sensitivities as a matrix: a column per quote, headed by its
    maturity under its kind (and, for a forecast curve, under the curve it
    belongs to); a row per output, each pillar's zero rate and then each date's
    discount factor. Quotes across are the narrower way: the outputs are as
    many as the quotes, and more with dates."""
    quotes = risk.quotes
    own = len(risk.pillar_dates)  # this curve's quotes come last, one per pillar, in pillar order
    heading_rows: list[str] = []
    if len(quotes) > own:
        # A forecast curve: its own quotes apart from those of the curves it was built on.
        owners = [CURVE_GROUPS[0]] * (len(quotes) - own) + [CURVE_GROUPS[1]] * own
        heading_rows.append(cell("", LEFT, "th", span=2)
                            + "".join(cell(label, CENTER, "th", span=n) for label, n in _groups(owners)))
        kinds = [(owner, quote.kind) for owner, quote in zip(owners, quotes)]
    else:
        kinds = [("", quote.kind) for quote in quotes]
    heading_rows.append(cell("", LEFT, "th", span=2, rows=2)
                        + "".join(cell(kind, CENTER, "th", span=n) for (_, kind), n in _groups(kinds)))
    heading_rows.append("".join(cell(str(quote.maturity), RIGHT, "th") for quote in quotes))
    zero_rows = [cell(quote, LEFT, "th") + cell(day.isoformat(), LEFT, "th")
                 + "".join(cell(fixed(v, ZERO_RATE_PLACES), RIGHT) for v in values)
                 for quote, day, values in zip(quotes[-own:] if own else (), risk.pillar_dates,
                                               risk.zero_rate_sensitivities.tolist())]
    discount_rows = [cell(day.isoformat(), LEFT, "th", span=2)
                     + "".join(cell(fixed(v * DISCOUNT_FACTOR_SCALE, DISCOUNT_FACTOR_PLACES), RIGHT) for v in values)
                     for day, values in zip(risk.dates, risk.discount_factor_sensitivities.tolist())]
    caption = (f"quote risk of the curve of {risk.settings.today}: the change of each output (a row) per +1bp of "
               "each quote (a column); zero rates in bp, discount factors in millionths")
    matrix = framed(caption, heading_rows, [(ZERO_RATE_SECTION, zero_rows), (DISCOUNT_FACTOR_SECTION, discount_rows)],
                    2 + len(quotes))
    return f'<div style="{SCROLL}">\n{matrix}\n</div>'
