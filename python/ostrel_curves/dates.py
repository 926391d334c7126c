"""Unadjusted date arithmetic: tenors, month steps and payment schedules."""
import calendar
import datetime as dt
import re
from dataclasses import dataclass

_TENOR = re.compile(r"^\s*(\d+)\s*([DWMY])\s*$", re.IGNORECASE)


@dataclass(frozen=True)
class Tenor:
    count: int
    unit: str  # one of D, W, M, Y

    @classmethod
    def parse(cls, text: str) -> "Tenor":
        match = _TENOR.match(text)
        if not match or int(match.group(1)) == 0:
            raise ValueError(f"{text!r} is not a tenor such as 1W, 3M or 10Y")
        return cls(int(match.group(1)), match.group(2).upper())

    def __str__(self) -> str:
        return f"{self.count}{self.unit}"

    def after(self, start: dt.date) -> dt.date:
        if self.unit == "D":
            return start + dt.timedelta(days=self.count)
        if self.unit == "W":
            return start + dt.timedelta(weeks=self.count)
        return add_months(start, self.count * (12 if self.unit == "Y" else 1))


_MONTH_LENGTHS = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)


def add_months(day: dt.date, months: int) -> dt.date:
    """The same day `months` later (or earlier), clipped to the end of a shorter month."""
    year, month = divmod(day.year * 12 + day.month - 1 + months, 12)
    last = 29 if month == 1 and calendar.isleap(year) else _MONTH_LENGTHS[month]
    return dt.date(year, month + 1, day.day if day.day <= last else last)


def payment_dates(start: dt.date, end: dt.date, months: int) -> list[dt.date]:
    """Period end dates of a leg from `start` to `end`, generated backward from
    `end` every `months` months; an irregular period, if any, comes first."""
    dates = [end]
    step = 1
    while (earlier := add_months(end, -months * step)) > start:
        dates.append(earlier)
        step += 1
    return dates[::-1]
