"""Holiday calendars for business-day arithmetic, resolved once per year range.

A calendar is named by a string; names are case-insensitive, except file paths:

- ``sifma``: the US bond market, as SIFMA recommends it (market code ``XSIF``), for US dollar rates;
- ``target`` or ``target2``: the TARGET2 closing days of the euro system (``XECB``), for euro rates;
- ``london``: the London Stock Exchange (``XLON``), for sterling rates;
- ``weekends``: Saturdays and Sundays only;
- ``none``: no weekend and no holiday: every day counts, as for unadjusted calendar days;
- a market code of the ``holidays`` package, such as ``XNYS``, ``XSIF``, ``XECB`` or ``XLON``;
- a country code of the ``holidays`` package, with a subdivision after a dash: ``US``, ``DE``, ``GB-ENG``;
- a path ending in ``.csv``: a file of holidays with a ``date`` column of ISO dates (``2024-12-24``);
  other columns are ignored.

Every calendar but ``none`` has Saturday and Sunday as its weekend. Names joined
with ``+`` (``sifma+GB-ENG``), or given as a list, make a joint calendar: a day
is a holiday when it is one in any of them, and a weekend day when it is one in
any of them. A list's items are single names, so a file path holding ``+``
goes in a list. A calendar named again (``sifma+SIFMA``, or ``sifma+XSIF``)
adds nothing and is resolved once; the joint calendar's name keeps each
name's first spelling, in order.

The ``holidays`` package knows each market's or country's holidays over a span
of years (the euro system's from 1999, most to 2100): a calendar asked for
years outside that span is refused, never taken for one without holidays.
"""
import contextlib
import contextvars
import datetime as dt
import functools
import os
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Iterable, Iterator, Mapping, Sequence, Union

import holidays
import numpy as np
import numpy.typing as npt

from ostrel_curves.model import arithmetic, csv_files
from ostrel_curves.model.dates import parse_date

# Weekend days as a bit mask over `date.toordinal() % 7`, where Monday is 1 and
# Sunday is 0, the numbering the native business-day code uses too.
SATURDAY_SUNDAY = 1 << 6 | 1 << 0

MARKET_ALIASES = {"sifma": "XSIF", "target": "XECB", "target2": "XECB", "london": "XLON"}
NO_HOLIDAYS = {"weekends": SATURDAY_SUNDAY, "none": 0}  # name: weekend mask
FIRST_YEAR, LAST_YEAR = 1, 9999  # the years of datetime.date

CalendarName = Union[str, "os.PathLike[str]"]


class HolidayFileError(ValueError):
    """A holiday file that cannot be read; the message names file, line and field."""


@dataclass(frozen=True, eq=False)
class HolidayCalendar:
    """A calendar's holidays in `first_year` to `last_year`, for business-day arithmetic.

    `holidays` holds the ordinals (``date.toordinal()``) of the holidays that do
    not fall on a weekend day, sorted and read-only; `weekend_mask` has bit
    ``k`` set when the days with ``toordinal() % 7 == k`` are weekend days.
    `every_year` is set when the calendar has no holidays to resolve (weekends
    alone, or none), so that its business days are known in every year.
    """

    name: str
    first_year: int
    last_year: int
    holidays: npt.NDArray[np.int32]
    weekend_mask: int
    every_year: bool = False

    @property
    def known_years(self) -> tuple[int, int]:
        """The years whose business days the calendar knows."""
        return (FIRST_YEAR, LAST_YEAR) if self.every_year else (self.first_year, self.last_year)

    def has_business_day(self) -> bool:
        """Whether any day of its years is a business day."""
        first, last = dt.date(self.first_year, 1, 1).toordinal(), dt.date(self.last_year, 12, 31).toordinal()
        weeks, rest = divmod(last - first + 1, 7)
        open_weekdays = 7 - bin(self.weekend_mask & 0x7F).count("1")
        open_days = weeks * open_weekdays + sum(
            1 for day in range(last - rest + 1, last + 1) if not self.weekend_mask >> (day % 7) & 1)
        return len(self.holidays) < open_days  # the holidays are distinct days off no weekend

    def is_business_day(self, day: dt.date) -> bool:
        if not self.first_year <= day.year <= self.last_year:
            raise ValueError(f"{day} is outside the years {self.first_year} to {self.last_year} "
                             f"of the calendar {self.name!r}")
        return arithmetic.ENGINE.is_business_day(day.toordinal(), self.holidays, self.weekend_mask)


def holiday_calendar(names: Union[CalendarName, Sequence[CalendarName]], first_year: int,
                     last_year: int) -> HolidayCalendar:
    """The calendar of `names` (see the module's description) over the years
    `first_year` to `last_year`. Raises ValueError for an unknown name or a bad
    year range, and HolidayFileError for a holiday file that cannot be read."""
    for label, year in (("first_year", first_year), ("last_year", last_year)):
        if isinstance(year, bool) or not isinstance(year, int) or not FIRST_YEAR <= year <= LAST_YEAR:
            raise ValueError(f"{label} must be a year from {FIRST_YEAR} to {LAST_YEAR}, not {year!r}")
    if first_year > last_year:
        raise ValueError(f"the years {first_year} to {last_year} are empty")
    components = _components(names)
    # Two names of one calendar (sifma, XSIF) are resolved once.
    sources = tuple(dict.fromkeys(_source(component) for component in components))
    if not _READ_FILES.get() and any(source[0] == "file" for source in sources):
        raise ValueError(f"the holidays of the calendar {'+'.join(str(c) for c in components)!r} are in a file, "
                         "and no file is read here")
    return _resolved("+".join(str(c) for c in components), sources, first_year, last_year)


# False while a saved curve is loaded: it carries its holidays, and a file that
# its document names is never opened (nor even looked at).
_READ_FILES = contextvars.ContextVar("read_holiday_files", default=True)


@contextlib.contextmanager
def files_not_read() -> Iterator[None]:
    """Within it, a holiday file's name is checked for its form only, and
    holiday_calendar refuses a calendar that names a file."""
    token = _READ_FILES.set(False)
    try:
        yield
    finally:
        _READ_FILES.reset(token)


def names_a_file(names: Union[CalendarName, Sequence[CalendarName]]) -> bool:
    """Whether any calendar of `names` is a holiday file."""
    return any(_is_file(component) for component in _components(names))


def file_key(names: Union[CalendarName, Sequence[CalendarName]]) -> "tuple[Source, ...]":
    """The place, modification time and size of each holiday file that `names`
    names, for caches of what is made from its holidays: () without files."""
    if isinstance(names, str) and ".csv" not in names.lower():  # the common case, without a look at the disk
        return ()
    return tuple(_source(component) for component in _components(names) if _is_file(component))


def holidays_record(calendar: HolidayCalendar) -> dict[str, Any]:
    """A resolved calendar's years and holidays as plain values, as saved curves carry them."""
    return {"first_year": calendar.first_year, "last_year": calendar.last_year,
            "dates": [dt.date.fromordinal(int(o)).isoformat() for o in calendar.holidays]}


def calendar_from_record(name: str, record: Any) -> HolidayCalendar:
    """The calendar `name` with the holidays of a holidays_record, checked, with
    Saturday and Sunday as its weekend (as every calendar that names a file
    has). ValueError names what is wrong."""
    if not isinstance(record, Mapping) or set(record) != {"first_year", "last_year", "dates"}:
        raise ValueError("holidays must be an object with first_year, last_year and dates")
    first_year, last_year, days = record["first_year"], record["last_year"], record["dates"]
    for label, year in (("first_year", first_year), ("last_year", last_year)):
        if isinstance(year, bool) or not isinstance(year, int) or not FIRST_YEAR <= year <= LAST_YEAR:
            raise ValueError(f"holidays: {label} must be a year from {FIRST_YEAR} to {LAST_YEAR}, not {year!r}")
    if first_year > last_year:
        raise ValueError(f"holidays: the years {first_year} to {last_year} are empty")
    if not isinstance(days, list):
        raise ValueError("holidays: dates must be a list of dates")
    ordinals = set()
    for number, text in enumerate(days, 1):
        try:
            day = parse_date(text)
        except ValueError as error:
            raise ValueError(f"holidays: date {number}: {error}") from None
        if not first_year <= day.year <= last_year or SATURDAY_SUNDAY >> (day.toordinal() % 7) & 1:
            raise ValueError(f"holidays: date {number}, {day}, is not a weekday of the years {first_year} to "
                             f"{last_year}")
        ordinals.add(day.toordinal())
    array = np.array(sorted(ordinals), dtype=np.int32)
    array.flags.writeable = False
    return HolidayCalendar(name, first_year, last_year, array, SATURDAY_SUNDAY)


def check_calendar_name(names: Union[CalendarName, Sequence[CalendarName]]) -> None:
    """Raises ValueError for a name holiday_calendar would refuse, without
    resolving any holidays (a holiday file must exist)."""
    for component in _components(names):
        _source(component)


def _components(names: Union[CalendarName, Sequence[CalendarName]]) -> list[CalendarName]:
    """The names of a joint calendar, each once, in the order first named: a
    name given again adds no holiday, and is not resolved again."""
    if isinstance(names, os.PathLike):
        return [names]
    if isinstance(names, str):
        parts: list[CalendarName] = [part.strip() for part in names.split("+")]
    else:
        parts = [part.strip() if isinstance(part, str) else part for part in names]
    if not parts or any(part == "" for part in parts):
        raise ValueError(f"{names!r} has an empty calendar name")
    # Names are case-insensitive, file paths not.
    first: dict[CalendarName, CalendarName] = {}
    for part in parts:
        first.setdefault(part.lower() if isinstance(part, str) and not _is_file(part) else part, part)
    return list(first.values())


# How a name is resolved: ("market", code), ("country", code, subdivision),
# ("no holidays", weekend mask) or ("file", path as given, absolute path,
# modification time, size). A file's place, time and size are part of the
# cache key so that another or an edited file is read again.
Source = tuple[Union[str, int], ...]


def _is_file(name: CalendarName) -> bool:
    return isinstance(name, os.PathLike) or name.lower().endswith(".csv")


def _source(name: CalendarName) -> Source:
    if isinstance(name, os.PathLike) or name.lower().endswith(".csv"):  # as _is_file, spelled out for the types
        path = Path(name)
        if not _READ_FILES.get():
            return ("file", str(path))
        stat = csv_files.regular_file_stat(path, HolidayFileError)
        return ("file", str(path), str(path.resolve()), stat.st_mtime_ns, stat.st_size)
    key = name.lower()
    if key in NO_HOLIDAYS:
        return ("no holidays", NO_HOLIDAYS[key])
    code = MARKET_ALIASES.get(key, name.upper())
    if code in holidays.list_supported_financial():
        return ("market", code)
    country, dash, subdivision = code.partition("-")
    countries = holidays.list_supported_countries()
    if country not in countries:
        raise ValueError(f"unknown calendar {name!r}: expected {_accepted_names()}")
    if not dash:
        return ("country", country, "")
    spelled = {known.upper(): known for known in countries[country]}  # some have lower-case letters
    if subdivision not in spelled:
        raise ValueError(f"unknown calendar {name!r}: {country} has the subdivisions "
                         f"{', '.join(countries[country]) or '(none)'}")
    return ("country", country, spelled[subdivision])


def data_years(names: Union[CalendarName, Sequence[CalendarName]]) -> tuple[int, int]:
    """The years whose holidays the calendar of `names` knows: the span of the
    ``holidays`` package's data for its markets and countries (all of them,
    for a joint calendar), every year for a holiday file or no holidays."""
    return _named_data_years(names) if isinstance(names, str) else _data_years(names)


@functools.lru_cache(maxsize=64)
def _named_data_years(name: str) -> tuple[int, int]:  # a build asks once per today: keep it cheap
    return _data_years(name)


def _data_years(names: Union[CalendarName, Sequence[CalendarName]]) -> tuple[int, int]:
    first, last = FIRST_YEAR, LAST_YEAR
    for component in _components(names):
        if not _is_file(component):
            start, end = _source_years(_source(component))
            first, last = max(first, start), min(last, end)
    return first, last


@functools.lru_cache(maxsize=64)
def _source_years(source: Source) -> tuple[int, int]:
    if source[0] == "market":
        data = holidays.financial_holidays(str(source[1]))
    elif source[0] == "country":
        data = holidays.country_holidays(str(source[1]), subdiv=str(source[2]) or None)
    else:
        return FIRST_YEAR, LAST_YEAR
    return max(int(data.start_year), FIRST_YEAR), min(int(data.end_year), LAST_YEAR)


def _accepted_names() -> str:
    return (f"{', '.join([*MARKET_ALIASES, *NO_HOLIDAYS])}, a market code "
            f"({', '.join(sorted(holidays.list_supported_financial()))}), a country code with an optional "
            "subdivision after a dash (US, DE, GB-ENG), or a holiday file ending in .csv")


@functools.lru_cache(maxsize=64)
def _resolved(name: str, sources: tuple[Source, ...], first_year: int, last_year: int) -> HolidayCalendar:
    days: set[dt.date] = set()
    weekend_mask = 0
    for source in sources:
        source_days, source_mask = _dates(source, first_year, last_year)
        days.update(source_days)
        weekend_mask |= source_mask
    first, last = dt.date(first_year, 1, 1).toordinal(), dt.date(last_year, 12, 31).toordinal()
    ordinals = sorted(o for o in (day.toordinal() for day in days)
                      if first <= o <= last and not weekend_mask >> (o % 7) & 1)
    array = np.array(ordinals, dtype=np.int32)
    array.flags.writeable = False  # shared by every caller of the cache
    every_year = all(source[0] == "no holidays" for source in sources)
    return HolidayCalendar(name, first_year, last_year, array, weekend_mask, every_year)


def _dates(source: Source, first_year: int, last_year: int) -> tuple[Iterable[dt.date], int]:
    """A source's holidays (possibly beyond the years) and its weekend mask."""
    kind = source[0]
    if kind == "no holidays":
        return (), int(source[1])
    if kind == "file":
        return _file_dates(str(source[1])), SATURDAY_SUNDAY
    years = range(first_year, last_year + 1)
    if kind == "market":
        data = holidays.financial_holidays(str(source[1]), years=years)
    else:
        data = holidays.country_holidays(str(source[1]), subdiv=str(source[2]) or None, years=years)
    # Outside its years the package knows no holiday at all: refuse rather
    # than take every weekday there for a business day.
    if not data.start_year <= first_year <= last_year <= data.end_year:
        label = "-".join(str(part) for part in source[1:] if part)
        raise ValueError(f"the holiday data of {label} covers the years {data.start_year} to {data.end_year}, "
                         f"not {first_year} to {last_year}")
    return data.keys(), SATURDAY_SUNDAY


def _file_dates(path: str) -> list[dt.date]:
    text = csv_files.read_text(path, HolidayFileError)
    days = [field("date", parse_date) for field in csv_files.rows(text, path, ("date",), HolidayFileError)]
    if not days:
        raise HolidayFileError(f"{path}: no holiday dates")
    return days
