"""Market quotes: one instrument per CSV row, with columns kind, maturity, rate.

kind is ``deposit``, ``fra``, ``swap`` or ``ois``; maturity a tenor (``1W``,
``3M``, ``10Y``) counted from the spot date, an end date (``2030-01-04``),
``ON`` or ``TN`` for a deposit, or ``AxB`` for a FRA (``3x6``: from 3 to 6
months after spot); rate a decimal (``0.0425`` for 4.25%).
"""
import csv
import dataclasses
import datetime as dt
import io
import math
import numbers
import random
from dataclasses import dataclass
from importlib import resources
from pathlib import Path
from typing import Any, Callable, Iterable, Iterator, Optional, Sequence, TypeVar, Union

from ostrel_curves.dates import FORWARD_PERIOD, OVERNIGHT, ForwardMonths, Overnight, Tenor

KINDS = ("deposit", "swap", "fra", "ois")  # the engine codes them by place
COLUMNS = ("kind", "maturity", "rate")
T = TypeVar("T")


class QuoteError(ValueError):
    """A quote file that cannot be read; the message names file, line and field."""


@dataclass(frozen=True)
class Instrument:
    kind: str
    maturity: Union[Tenor, dt.date, Overnight, ForwardMonths]
    rate: float

    def __post_init__(self) -> None:
        # Anything but a known kind would be bootstrapped as a swap. The kind is
        # kept lower case, as a quote file's is read.
        if not isinstance(self.kind, str):
            raise ValueError(f"kind must be one of {', '.join(KINDS)}, not {self.kind!r}")
        try:
            object.__setattr__(self, "kind", _parse_kind(self.kind))
        except ValueError as error:
            raise ValueError(f"kind: {error}") from None
        # A datetime is a date, but it neither compares with dates nor converts to one.
        if isinstance(self.maturity, dt.datetime) or not isinstance(self.maturity,
                                                                    (Tenor, dt.date, Overnight, ForwardMonths)):
            raise ValueError(f"maturity must be a Tenor, a date, Overnight or ForwardMonths, not {self.maturity!r}")
        if (self.kind == "fra") != isinstance(self.maturity, ForwardMonths):
            raise ValueError(f"a FRA, and only a FRA, has a maturity AxB such as 3x6: not {self.kind} {self.maturity}")
        if isinstance(self.maturity, Overnight) and self.kind != "deposit":
            raise ValueError(f"only a deposit has the maturity {self.maturity}")
        if isinstance(self.rate, bool) or not isinstance(self.rate, numbers.Real):
            raise ValueError(f"rate must be a number, a decimal such as 0.0535 for 5.35%, not {self.rate!r}")
        try:
            rate = float(self.rate)
        except OverflowError:  # an int beyond the doubles
            rate = math.inf
        if not math.isfinite(rate):
            raise ValueError(f"rate must be finite, not {self.rate!r}")

    def end_date(self, spot: dt.date) -> dt.date:
        """The unadjusted end of a tenor or the end date as quoted (the plain market's)."""
        if isinstance(self.maturity, (Overnight, ForwardMonths)):
            raise ValueError(f"{self} has no end date without a calendar")
        return self.maturity.after(spot) if isinstance(self.maturity, Tenor) else self.maturity

    def __str__(self) -> str:
        return f"{self.kind} {self.maturity}"


def with_percent_hint(message: str, instruments: Iterable[Instrument]) -> str:
    """`message` of a build that failed, with a hint when a quote looks like a
    percentage, the likeliest reason for a rate that no curve reproduces."""
    percent = next((i for i in instruments if abs(i.rate) > 1), None)
    if percent is None:
        return message
    return f"{message}; {percent} is quoted at {percent.rate}, and rates are decimals (0.0535 for 5.35%)"


def parse_maturity(text: str) -> Union[Tenor, dt.date, Overnight, ForwardMonths]:
    if text.strip().upper() in OVERNIGHT:
        return Overnight.parse(text)
    if FORWARD_PERIOD.match(text):
        return ForwardMonths.parse(text)
    return _parse_date(text) if text[:1].isdigit() and "-" in text else Tenor.parse(text)


def parse_rate(text: str) -> float:
    try:
        rate = float(text)
    except ValueError:
        raise ValueError(f"{text!r} is not a number") from None
    if not math.isfinite(rate):
        raise ValueError(f"{text!r} is not a finite rate")
    return rate


Field = Callable[[str, Callable[[str], T]], T]


def _rows(text: str, source: str, columns: tuple[str, ...], error: type[ValueError] = QuoteError
          ) -> Iterator[Field[Any]]:
    """For each CSV row, a function that parses one of its fields, naming the
    source, line and field when it cannot (as `error`)."""
    reader = csv.DictReader(io.StringIO(text))
    header: Sequence[str] = ()
    try:
        header = reader.fieldnames or ()
        missing = [c for c in columns if c not in header]
        if missing:
            raise error(f"{source}, line 1: missing column(s) {', '.join(missing)}; expected {', '.join(columns)}")
        twice = sorted({c for c in header if header.count(c) > 1})
        if twice:
            raise error(f"{source}, line 1: column(s) {', '.join(twice)} named more than once")
        for row in reader:
            line = reader.line_num
            if None in row:  # more fields than the header names, as from a decimal comma
                raise error(f"{source}, line {line}: {len(header) + len(row[None])} fields where the header names "
                            f"{len(header)} (rates take a decimal point: 0.0535)")

            def field(name: str, parse: Callable[[str], T], row: dict[str, Optional[str]] = row,
                      line: int = line) -> T:
                raw = row.get(name)
                if raw is None or not raw.strip():
                    raise error(f"{source}, line {line}, field '{name}': empty")
                try:
                    return parse(raw.strip())
                except ValueError as cause:
                    raise error(f"{source}, line {line}, field '{name}': {cause}") from None

            yield field
    except csv.Error as cause:  # such as a field beyond csv.field_size_limit()
        line = reader.reader.line_num  # the DictReader's counts only the rows it returned
        raise error(f"{source}, line {line}{_field_over_the_limit(text, line, header)}: {cause}") from None


def _field_over_the_limit(text: str, line: int, header: Sequence[str]) -> str:
    """", field 'NAME'" for the first field of `line` longer than the csv module
    takes, as its error names none (quote fields hold no quoted commas)."""
    lines = text.split("\n")
    parts = lines[line - 1].split(",") if 0 < line <= len(lines) else []
    limit = csv.field_size_limit()
    column = next((i for i, part in enumerate(parts) if len(part) > limit), len(header))
    return f", field '{header[column]}'" if column < len(header) else ""


def _instrument(field: Field[Any]) -> Instrument:
    return Instrument(field("kind", _parse_kind), field("maturity", parse_maturity), field("rate", parse_rate))


def parse_quotes(text: str, source: str) -> list[Instrument]:
    """Instruments from CSV text; `source` names the text in error messages."""
    instruments = [_instrument(field) for field in _rows(text, source, COLUMNS)]
    if not instruments:
        raise QuoteError(f"{source}: no quotes")
    return instruments


def parse_history(text: str, source: str) -> dict[dt.date, Union[list[Instrument], QuoteError]]:
    """Instruments by curve date from CSV text with a date column before the quote
    columns. A row that cannot be read fails its date alone: the date holds the
    row's QuoteError in place of its quotes, and the other dates stay usable."""
    history: dict[dt.date, Union[list[Instrument], QuoteError]] = {}
    for field in _rows(text, source, ("date", *COLUMNS)):
        day = field("date", _parse_date)
        try:
            instrument = _instrument(field)
        except QuoteError as error:
            if not isinstance(history.get(day), QuoteError):  # a date's first bad row names its failure
                history[day] = error
            continue
        quotes = history.setdefault(day, [])
        if isinstance(quotes, list):
            quotes.append(instrument)
    if not history:
        raise QuoteError(f"{source}: no quotes")
    return history


def _parse_date(text: str) -> dt.date:
    try:
        return dt.date.fromisoformat(text)
    except ValueError:
        raise ValueError(f"{text!r} is not a date in the form YYYY-MM-DD") from None


def _parse_kind(text: str) -> str:
    kind = text.lower()
    if kind not in KINDS:
        raise ValueError(f"{text!r} is not one of {', '.join(KINDS)}")
    return kind


def _read_text(path: Union[str, Path], error: type[ValueError] = QuoteError) -> str:
    try:
        # utf-8-sig: spreadsheet programs start their UTF-8 files with a byte-order mark.
        return Path(path).read_text(encoding="utf-8-sig")
    except (OSError, UnicodeDecodeError) as cause:
        raise error(f"{path}: cannot be read: {cause}") from None


def read_quotes(path: Union[str, Path]) -> list[Instrument]:
    return parse_quotes(_read_text(path), str(path))


def read_history(path: Union[str, Path]) -> dict[dt.date, Union[list[Instrument], QuoteError]]:
    """Quotes by curve date from a CSV with columns date, kind, maturity, rate."""
    return parse_history(_read_text(path), str(path))


def sample_history(start: dt.date, days: int, seed: int = 1) -> dict[dt.date, list[Instrument]]:
    """The sample quotes on `days` consecutive weekdays from `start`, each date's
    rates moved from the last by a small random step (a seeded walk)."""
    generator = random.Random(seed)
    quotes = sample_quotes()
    history: dict[dt.date, list[Instrument]] = {}
    day = start
    while len(history) < days:
        if day.weekday() < 5:
            shift = generator.gauss(0.0, 0.0004)
            quotes = [dataclasses.replace(q, rate=round(q.rate + shift + generator.gauss(0.0, 0.0001), 6))
                      for q in quotes]
            history[day] = quotes
        day += dt.timedelta(days=1)
    return history


def sample_quotes() -> list[Instrument]:
    """Thirty built-in quotes: deposits from 1W to 11M and swaps from 1Y to 40Y."""
    text = resources.files("ostrel_curves").joinpath("sample_quotes.csv").read_text(encoding="utf-8")
    return parse_quotes(text, "sample_quotes.csv")
