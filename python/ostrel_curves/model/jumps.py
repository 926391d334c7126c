"""Jumps of a curve's discount factor, such as a year-end premium: each date's
factor multiplies the discount factor of every date strictly after it (the
date itself excludes it), the pillars holding the smooth part."""
import datetime as dt
import math
import numbers
from collections.abc import Mapping
from typing import Any

from ostrel_curves.model.dates import as_date, parse_date

Jumps = tuple[tuple[dt.date, float], ...]


def check_jumps(jumps: Any, today: dt.date) -> Jumps:
    """`jumps` (a mapping of date to factor, or a sequence of (date, factor)
    pairs; dates as dates.as_date takes them: dates, datetimes, Timestamps, datetime64 or ISO text) in date order. ValueError names a factor
    that is not a finite number above 0, a date before today or one given twice."""
    pairs = list(jumps.items()) if isinstance(jumps, Mapping) else jumps
    if isinstance(pairs, (str, bytes)) or not hasattr(pairs, "__iter__"):
        raise ValueError(f"jumps must be (date, factor) pairs, not {jumps!r}")
    checked: dict[dt.date, float] = {}
    for pair in pairs:
        if isinstance(pair, (str, bytes)) or not hasattr(pair, "__len__") or len(pair) != 2:
            raise ValueError(f"a jump is a (date, factor) pair, not {pair!r}")
        day, factor = pair
        try:
            day = as_date(day, "a jump's date")
        except TypeError as error:
            raise ValueError(str(error)) from None
        if (isinstance(factor, bool) or not isinstance(factor, numbers.Real) or not _finite(factor)
                or not float(factor) > 0):
            raise ValueError(f"the jump on {day} has factor {factor!r}: a jump factor must be a finite number above 0")
        if day < today:
            raise ValueError(f"the jump on {day} is before today {today}")
        if day in checked:
            raise ValueError(f"the jump on {day} is given twice")
        checked[day] = float(factor)
    return tuple(sorted(checked.items()))


def parse_jump(text: str) -> tuple[dt.date, float]:
    """DATE=FACTOR, as --jump takes it: 2024-12-31=0.9999."""
    day, sep, factor = text.partition("=")
    if not sep:
        raise ValueError(f"a jump is DATE=FACTOR, such as 2024-12-31=0.9999, not {text!r}")
    try:
        value = float(factor)
    except ValueError:
        raise ValueError(f"the jump {text!r} has factor {factor!r}: a jump factor must be a finite number above 0") \
            from None
    return parse_date(day.strip()), value


def _finite(value: numbers.Real) -> bool:
    try:
        return math.isfinite(value)
    except OverflowError:
        return False
