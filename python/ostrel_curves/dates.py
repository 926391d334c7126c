"""Dates and maturities as quote files and settings write them: ISO dates,
tenors (1W, 3M, 10Y), ON and TN, FRA periods (3x6), and the unadjusted end of a
tenor (`Tenor.after`), the plain market's date arithmetic."""
import calendar
import datetime as dt
import re
from dataclasses import dataclass

from ostrel_curves.names import check_choice


def parse_date(text: object) -> dt.date:
    """The date of an ISO text such as 2024-01-02; ValueError otherwise."""
    if isinstance(text, str):
        try:
            return dt.date.fromisoformat(text)
        except ValueError:
            pass
    raise ValueError(f"{text!r} is not a date in the form YYYY-MM-DD")


UNITS = "DWMY"
_TENOR = re.compile(rf"^\s*(\d+)\s*([{UNITS}])\s*$", re.IGNORECASE)
# More digits than this overflow every unit (the calendar spans 3,652,058 days),
# and int() refuses strings of thousands of digits with a message about itself.
_MOST_COUNT_DIGITS = 9


def _longer_than_the_calendar(tenor: str) -> str:
    return f"{tenor} is longer than the whole calendar ({dt.date.min} to {dt.date.max})"


@dataclass(frozen=True)
class Tenor:
    count: int
    unit: str  # one of D, W, M, Y

    def __post_init__(self) -> None:
        if isinstance(self.count, bool) or not isinstance(self.count, int) or self.count < 1:
            raise ValueError(f"a tenor's count must be a whole number >= 1, not {self.count!r}")
        check_choice(self.unit, UNITS, "a tenor's unit")
        # Refused here rather than when a curve's end date overflows: no start date
        # makes room for such a tenor, so it is a bad quote wherever it appears.
        try:
            self.after(dt.date.min)
        except (OverflowError, ValueError):
            raise ValueError(_longer_than_the_calendar(str(self))) from None

    @classmethod
    def parse(cls, text: str) -> "Tenor":
        match = _TENOR.match(text)
        digits = match.group(1).lstrip("0") if match else ""
        if not match or not digits:
            raise ValueError(f"{text!r} is not a tenor such as 1W, 3M or 10Y")
        unit = match.group(2).upper()
        if len(digits) > _MOST_COUNT_DIGITS:
            raise ValueError(_longer_than_the_calendar(f"{digits}{unit}"))
        return cls(int(digits), unit)

    def __str__(self) -> str:
        return f"{self.count}{self.unit}"

    def after(self, start: dt.date) -> dt.date:
        if self.unit == "D":
            return start + dt.timedelta(days=self.count)
        if self.unit == "W":
            return start + dt.timedelta(weeks=self.count)
        return add_months(start, self.count * (12 if self.unit == "Y" else 1))


OVERNIGHT = ("ON", "TN")  # index: business days from today to the start
FORWARD_PERIOD = re.compile(r"^\s*(\d{1,4})\s*[xX]\s*(\d{1,4})\s*$")
MOST_FORWARD_MONTHS = 1200


@dataclass(frozen=True)
class Overnight:
    """A deposit over one business day from today (ON) or from the next business day (TN)."""

    name: str

    def __post_init__(self) -> None:
        if self.name not in OVERNIGHT:
            raise ValueError(f"an overnight maturity is ON or TN, not {self.name!r}")

    @classmethod
    def parse(cls, text: str) -> "Overnight":
        return cls(text.strip().upper())

    def __str__(self) -> str:
        return self.name


@dataclass(frozen=True)
class ForwardMonths:
    """A FRA's period AxB: it starts A months after spot and ends B months after spot."""

    start: int
    end: int

    def __post_init__(self) -> None:
        for value in (self.start, self.end):
            if isinstance(value, bool) or not isinstance(value, int):
                raise ValueError(f"a FRA's months are whole numbers, not {value!r}")
        if not 0 <= self.start < self.end <= MOST_FORWARD_MONTHS:
            raise ValueError(f"a FRA {self} must start before it ends, within {MOST_FORWARD_MONTHS} months of spot")

    @classmethod
    def parse(cls, text: str) -> "ForwardMonths":
        match = FORWARD_PERIOD.match(text)
        if not match:
            raise ValueError(f"{text!r} is not a FRA period such as 3x6")
        return cls(int(match.group(1)), int(match.group(2)))

    def __str__(self) -> str:
        return f"{self.start}x{self.end}"


_MONTH_LENGTHS = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)


def add_months(day: dt.date, months: int) -> dt.date:
    """The same day `months` later (or earlier), clipped to the end of a shorter month."""
    year, month = divmod(day.year * 12 + day.month - 1 + months, 12)
    last = 29 if month == 1 and calendar.isleap(year) else _MONTH_LENGTHS[month]
    return dt.date(year, month + 1, day.day if day.day <= last else last)

