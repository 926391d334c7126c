"""A history's CSV, written as its curves come, and a curve's values at dates:
the rows that the command writes and that a history cut into file ranges
writes part by part."""
import csv
import datetime as dt
import math
from typing import IO, Any, Iterable, Optional, Sequence, Union

from ostrel_curves.batch.history import CurveResult, Failure
from ostrel_curves.curve import BuiltCurve
from ostrel_curves.model import records

DATE_COLUMNS = ("date", "discount_factor", "zero_rate", "forward_rate")
# A history's values at dates, one row per curve and date.
HISTORY_DATE_COLUMNS = ("curve_date", *DATE_COLUMNS)


def date_records(built: Union[BuiltCurve, CurveResult], dates: Sequence[dt.date]) -> list[dict[str, Any]]:
    """Each date's discount factor, zero rate and forward rate from the date before
    it (today for the first). ValueError names the first value that is not a
    finite number, which no format could show."""
    rows = [
        {"date": day, "discount_factor": d, "zero_rate": z, "forward_rate": f}
        for day, d, z, f in zip(dates, built.discount_factors(dates).tolist(), built.zero_rates(dates).tolist(),
                                built.forward_rates(dates).tolist())
    ]
    for row in rows:
        for column in DATE_COLUMNS[1:]:
            if not math.isfinite(row[column]):
                raise ValueError(f"the {column.replace('_', ' ')} at {row['date']} is {row[column]}, "
                                 "not a finite number")
    return rows


def curve_dates(today: dt.date, dates: Sequence[dt.date]) -> list[dt.date]:
    """The dates a history's curve of `today` is read at: those after its today
    (a forward rate needs a period, and the curve has no rates before it)."""
    return [day for day in dates if day > today]


def write_history_csv(out: IO[str], items: Iterable[Union[CurveResult, Failure]],
                      dates: Optional[Sequence[dt.date]] = None, convexity: Optional[bool] = None) -> list[Failure]:
    """A history's CSV written as its curves come (build_history's items, or
    iter_history's as chunks finish), each curve's rows at once: its pillars
    with records.HISTORY_COLUMNS, or with `dates` its values at each of them
    from its own date on (HISTORY_DATE_COLUMNS). The convexity column is there
    when `convexity` says so (when None: when a pillar of the first curve with
    pillars has one, which suits a history already built). The failures met."""
    failures: list[Failure] = []
    writer: Optional[csv.DictWriter[str]] = None
    for item in items:
        if isinstance(item, Failure):
            failures.append(item)
            continue
        rows = history_rows(item, dates)
        if writer is None:
            if convexity is None:
                convexity = any(records.CONVEXITY_COLUMN in r for r in rows)
            writer = history_csv_writer(out, dates, convexity)
            writer.writeheader()
        writer.writerows(rows)
    if writer is None:  # no curve: the header alone
        history_csv_writer(out, dates, False).writeheader()
    return failures


def history_csv_writer(out: IO[str], dates: Optional[Sequence[dt.date]], convexity: bool) -> "csv.DictWriter[str]":
    """A writer of a history's CSV rows (history_rows) to `out`, its header not yet written."""
    fields: Sequence[str] = HISTORY_DATE_COLUMNS if dates else records.HISTORY_COLUMNS
    if not dates and convexity:
        fields = (*fields, records.CONVEXITY_COLUMN)
    return csv.DictWriter(out, fieldnames=fields, lineterminator="\n")


def history_rows(item: CurveResult, dates: Optional[Sequence[dt.date]]) -> list[dict[str, Any]]:
    """A curve's rows of a history's CSV, as written: its pillars, or with
    `dates` its values at each of them after its own date."""
    if dates:
        rows = [{"curve_date": item.today, **row} for row in date_records(item, curve_dates(item.today, dates))]
    else:
        rows = [records.history_record(item.today, pillar) for pillar in item.pillars]
    return [{k: records.plain(v) for k, v in row.items()} for row in rows]
