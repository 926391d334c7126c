"""Dates and maturities as quote files and settings write them: ISO dates,
tenors (1W, 3M, 10Y), ON and TN, FRA periods (3x6), a start and end
(1Y/2Y), and the unadjusted end of a tenor (`Tenor.after`, by the engine's
date arithmetic, ostrel_curves.model.arithmetic)."""
import datetime as dt
import re
from dataclasses import dataclass
from typing import Any, Union

import numpy as np

from ostrel_curves.model import arithmetic
from ostrel_curves.model.names import check_choice


def parse_date(text: object) -> dt.date:
    """The date of an ISO text such as 2024-01-02; ValueError otherwise.

    Args:
        text: ISO text such as ``2024-01-02``.

    Example:
        >>> from ostrel_curves.dates import parse_date
        >>> parse_date("2024-01-02")
        datetime.date(2024, 1, 2)
    """
    if isinstance(text, str):
        try:
            return dt.date.fromisoformat(text)
        except ValueError:
            pass
    raise ValueError(f"{text!r} is not a date in the form YYYY-MM-DD")


_ORDINAL_OF_1970 = dt.date(1970, 1, 1).toordinal()
# What as_date takes (a datetime and a pandas Timestamp are dates).
DateLike = Union[dt.date, np.datetime64, str]
DATE_FORMS = "a datetime.date, a datetime, a pandas Timestamp, a numpy datetime64 or ISO text such as 2024-01-02"


def as_date(value: Union[DateLike, Any], name: str) -> dt.date:
    """The date of `value`, a date as a desk passes one: a ``datetime.date``, a
    ``datetime`` or pandas ``Timestamp`` (its date: the time of day is dropped,
    and an aware one's date is taken in its own time zone, as given), a numpy
    ``datetime64`` or ISO text (2024-01-02, as a quote file writes it). Always a
    plain ``datetime.date``, never a datetime, so that what it makes compares,
    hashes and saves as a date. ValueError for NaT or text that is no date,
    TypeError for anything else; both name the argument `name`.

    Args:
        value: The date, in any of the forms above.
        name: The argument's name, which an error names.

    Example:
        >>> import datetime as dt
        >>> import numpy as np
        >>> from ostrel_curves.dates import as_date
        >>> as_date(dt.datetime(2024, 1, 2, 17, 30), "today")
        datetime.date(2024, 1, 2)
        >>> as_date(np.datetime64("2024-01-02"), "today")
        datetime.date(2024, 1, 2)
        >>> as_date("2024-13-01", "today")
        Traceback (most recent call last):
        ...
        ValueError: today: '2024-13-01' is not a date in the form YYYY-MM-DD
    """
    if type(value) is dt.date:
        return value
    if isinstance(value, dt.datetime):
        if value != value:  # pandas' NaT, a datetime unequal to itself
            raise ValueError(f"{name}: NaT is not a date")
        return dt.date(value.year, value.month, value.day)
    if isinstance(value, dt.date):  # a subclass of date: the plain date it holds
        return dt.date(value.year, value.month, value.day)
    if isinstance(value, str):
        try:
            return parse_date(value.strip())
        except ValueError as error:
            raise ValueError(f"{name}: {error}") from None
    if isinstance(value, np.datetime64):
        if np.isnat(value):
            raise ValueError(f"{name}: NaT is not a date")
        ordinal = int(value.astype("datetime64[D]").astype(np.int64)) + _ORDINAL_OF_1970
        try:
            return dt.date.fromordinal(ordinal)
        except (ValueError, OverflowError):
            raise ValueError(f"{name}: {value!r} is outside the years {dt.MINYEAR} to {dt.MAXYEAR}") from None
    raise TypeError(f"{name} must be a date ({DATE_FORMS}), not {value!r}")


UNITS = "DWMY"
_TENOR = re.compile(rf"^\s*(\d+)\s*([{UNITS}])\s*$", re.IGNORECASE)
# More digits than this overflow every unit (the calendar spans 3,652,058 days),
# and int() refuses strings of thousands of digits with a message about itself.
_MOST_COUNT_DIGITS = 9


def _longer_than_the_calendar(tenor: str) -> str:
    return f"{tenor} is longer than the whole calendar ({dt.date.min} to {dt.date.max})"


@dataclass(frozen=True)
class Tenor:
    """A period of `count` days, weeks, months or years (`unit` D, W, M or Y),
    as quote files write it: 1W, 3M, 10Y. A tenor that no start date makes
    room for (longer than the whole calendar) is refused.

    Args:
        count: How many units, a non-negative integer.
        unit: ``D`` (calendar days), ``W`` (weeks), ``M`` (months) or ``Y`` (years).

    Example:
        >>> from ostrel_curves import Tenor
        >>> Tenor.parse("10Y") == Tenor(10, "Y"), str(Tenor(3, "M"))
        (True, '3M')
    """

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
        """The tenor of text such as 1W, 3M or 10Y (any case, spaces around); ValueError otherwise.

        Args:
            text: The tenor as quote files write it, such as ``1W``, ``3M`` or ``10Y``.

        Example:
            >>> from ostrel_curves import Tenor
            >>> Tenor.parse(" 6m ")
            Tenor(count=6, unit='M')
        """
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
        """The unadjusted end of the tenor from `start`, every day counted (the
        plain market's): months and years keep the day of the month, clipped to
        the end of a shorter month. Past the calendar's ends it raises as
        date arithmetic does: ValueError naming the year for months and years,
        OverflowError for days and weeks.

        Args:
            start: The date the tenor counts from.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import Tenor
            >>> Tenor(3, "M").after(dt.date(2024, 1, 31))
            datetime.date(2024, 4, 30)
        """
        end = arithmetic.ENGINE.tenor_end(start.toordinal(), self.count, self.unit)
        if end is not None:
            return dt.date.fromordinal(end)
        if self.unit in "MY":
            months = start.month - 1 + self.count * (12 if self.unit == "Y" else 1)
            raise ValueError(f"year {start.year + months // 12} is out of range")
        raise OverflowError("date value out of range")


OVERNIGHT = ("ON", "TN")  # index: business days from today to the start
FORWARD_PERIOD = re.compile(r"^\s*(\d{1,4})\s*[xX]\s*(\d{1,4})\s*$")
MOST_FORWARD_MONTHS = 1200


@dataclass(frozen=True)
class Overnight:
    """A deposit over one business day from today (ON) or from the next business day (TN).

    Args:
        name: ``ON`` (from today) or ``TN`` (from the next business day).

    Example:
        >>> from ostrel_curves import Instrument
        >>> from ostrel_curves.dates import Overnight
        >>> Instrument("deposit", "TN", 0.0531).maturity == Overnight("TN")
        True
    """

    name: str

    def __post_init__(self) -> None:
        if self.name not in OVERNIGHT:
            raise ValueError(f"an overnight maturity is ON or TN, not {self.name!r}")

    @classmethod
    def parse(cls, text: str) -> "Overnight":
        """The overnight maturity of text ON or TN (any case); ValueError otherwise.

        Args:
            text: ``ON`` or ``TN`` (any case).

        Example:
            >>> from ostrel_curves.dates import Overnight
            >>> Overnight.parse("on")
            Overnight(name='ON')
        """
        return cls(text.strip().upper())

    def __str__(self) -> str:
        return self.name


@dataclass(frozen=True)
class ForwardMonths:
    """A FRA's period AxB: it starts A months after spot and ends B months after spot.

    Args:
        start: Months from spot to the FRA's start.
        end: Months from spot to its end, after `start`.

    Example:
        >>> from ostrel_curves.dates import ForwardMonths
        >>> str(ForwardMonths(3, 6))
        '3x6'
    """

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
        """The period of text such as 3x6 (an x or X between the months); ValueError otherwise.

        Args:
            text: The period as quote files write it, such as ``3x6``.

        Example:
            >>> from ostrel_curves.dates import ForwardMonths
            >>> ForwardMonths.parse("3X6")
            ForwardMonths(start=3, end=6)
        """
        match = FORWARD_PERIOD.match(text)
        if not match:
            raise ValueError(f"{text!r} is not a FRA period such as 3x6")
        return cls(int(match.group(1)), int(match.group(2)))

    def __str__(self) -> str:
        return f"{self.start}x{self.end}"


CONTRACT_LENGTHS = (1, 3)  # months: a one-month contract over the calendar month, a three-month one between IMM dates
CONTRACT_MONTH = re.compile(r"^\s*(\d)\s*[mM]\s*:\s*(\d{4})-(\d{2})\s*$")


@dataclass(frozen=True)
class ContractMonth:
    """A future's contract: 3M:2025-03 runs from the IMM date (third Wednesday)
    of March 2025 to the IMM date of June 2025; 1M:2025-02 over February 2025,
    to the first of March. Neither end is adjusted.

    Args:
        months: The contract's length in months, 1 or 3 (``CONTRACT_LENGTHS``).
        year: The contract month's year, such as 2025.
        month: The contract month, 1 to 12 (3 for a March contract).

    Example:
        >>> from ostrel_curves import ContractMonth
        >>> str(ContractMonth(1, 2025, 2))
        '1M:2025-02'
    """

    months: int  # 1 or 3
    year: int
    month: int

    def __post_init__(self) -> None:
        for value in (self.months, self.year, self.month):
            if isinstance(value, bool) or not isinstance(value, int):
                raise ValueError(f"a future's contract months, year and month are whole numbers, not {value!r}")
        check_choice(self.months, CONTRACT_LENGTHS, "a future's contract length in months")
        # The reference period ends months later: that month's first day must still be a date.
        if not (1 <= self.month <= 12 and 1 <= self.year and self.year * 12 + self.month - 1 + self.months < 10000 * 12):
            raise ValueError(f"a future's contract month must be a month from 0001-01 whose contract ends by "
                             f"{dt.date.max}, not {self.year:04d}-{self.month:02d}")

    @classmethod
    def parse(cls, text: str) -> "ContractMonth":
        """The contract of text such as 3M:2025-03 or 1M:2025-02; ValueError otherwise.

        Args:
            text: The contract as quote files write it, such as ``3M:2025-03`` or ``1M:2025-02``.

        Example:
            >>> from ostrel_curves import ContractMonth
            >>> ContractMonth.parse("3M:2025-03")
            ContractMonth(months=3, year=2025, month=3)
        """
        match = CONTRACT_MONTH.match(text)
        if not match:
            raise ValueError(f"{text!r} is not a future's contract such as 3M:2025-03 or 1M:2025-02")
        return cls(int(match.group(1)), int(match.group(2)), int(match.group(3)))

    def __str__(self) -> str:
        return f"{self.months}M:{self.year:04d}-{self.month:02d}"

    @property
    def code(self) -> int:
        """The month as the engine counts it, ``year * 12 + month - 1``.

        Example:
            >>> from ostrel_curves import ContractMonth
            >>> ContractMonth(3, 2025, 3).code
            24302
        """
        return self.year * 12 + self.month - 1


DATED_SEPARATOR = "/"


def parse_date_or_tenor(text: str) -> Union[Tenor, dt.date]:
    """An ISO date (2030-01-04) or a tenor (10Y), as a quote file writes an end.

    Args:
        text: An ISO date such as ``2030-01-04`` or a tenor such as ``10Y``.

    Example:
        >>> from ostrel_curves.dates import parse_date_or_tenor
        >>> parse_date_or_tenor("2030-01-04"), str(parse_date_or_tenor("10y"))
        (datetime.date(2030, 1, 4), '10Y')
    """
    return parse_date(text.strip()) if text.strip()[:1].isdigit() and "-" in text else Tenor.parse(text)


@dataclass(frozen=True)
class Dated:
    """A swap's or OIS's explicit start and end, START/END: each an ISO date or a
    tenor counted from spot, rolled by the business-day rule as the end of a
    spot-starting instrument is (2027-01-28/2027-03-18, 1Y/2Y).

    Args:
        start: The start, an ISO date or a :class:`Tenor` counted from spot.
        end: The end, an ISO date or a :class:`Tenor` counted from spot, after `start`.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import Dated
        >>> str(Dated(dt.date(2027, 1, 28), "2027-03-18"))
        '2027-01-28/2027-03-18'
    """

    start: Union[Tenor, dt.date]
    end: Union[Tenor, dt.date]

    def __post_init__(self) -> None:
        for side, value in (("start", self.start), ("end", self.end)):
            # Text as a quote file writes a side; a datetime or datetime64 as its date.
            if isinstance(value, str):
                try:
                    value = parse_date_or_tenor(value)
                except ValueError as error:
                    raise ValueError(f"a dated maturity's {side}: {error}") from None
            elif isinstance(value, (dt.date, np.datetime64)):
                value = as_date(value, f"a dated maturity's {side}")
            if not isinstance(value, (Tenor, dt.date)):
                raise ValueError(f"a dated maturity's {side} is a Tenor or a date, not {value!r}")
            object.__setattr__(self, side, value)

    @classmethod
    def parse(cls, text: str) -> "Dated":
        """The start and end of text START/END, each an ISO date or a tenor from spot; ValueError otherwise.

        Args:
            text: ``START/END`` as quote files write it, such as ``1Y/2Y`` or ``2027-01-28/2027-03-18``.

        Example:
            >>> from ostrel_curves import Dated, Tenor
            >>> Dated.parse("1Y/2Y") == Dated(Tenor(1, "Y"), Tenor(2, "Y"))
            True
        """
        sides = text.split(DATED_SEPARATOR)
        if len(sides) != 2 or not all(side.strip() for side in sides):
            raise ValueError(f"{text!r} is not a start and end such as 2027-01-28/2027-03-18 or 1Y/2Y")
        return cls(*(parse_date_or_tenor(side) for side in sides))

    def __str__(self) -> str:
        return f"{self.start}{DATED_SEPARATOR}{self.end}"
