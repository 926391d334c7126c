"""Market quotes: one instrument per CSV row, with columns kind, maturity, rate.

kind is ``deposit``, ``fra``, ``swap``, ``ois``, ``future`` or ``basis``; maturity a
tenor (``1W``, ``3M``, ``10Y``) counted from the spot date, an end date
(``2030-01-04``), ``ON`` or ``TN`` for a deposit, ``AxB`` for a FRA (``3x6``:
from 3 to 6 months after spot), ``START/END`` for a swap or OIS starting after
spot (``1Y/2Y``, ``2027-01-28/2027-03-18``), or a future's contract
(``3M:2025-03``, ``1M:2025-02``); rate a decimal (``0.0425`` for 4.25%), or a
future's price (``95.265`` for 4.735%). An optional column ``convexity`` holds
a future's convexity adjustment as a decimal rate, the futures rate less the
forward rate (0 when absent or empty; other kinds leave it empty).
"""
import csv
import dataclasses
import datetime as dt
import functools
import itertools
import math
import numbers
import random
from dataclasses import dataclass
from importlib import resources
from pathlib import Path
from typing import Any, Iterable, Iterator, NamedTuple, Optional, Union

import numpy as np

from ostrel_curves.model import csv_files
from ostrel_curves.model.dates import (DATED_SEPARATOR, FORWARD_PERIOD, OVERNIGHT, ContractMonth, Dated, ForwardMonths,
                                       Overnight, Tenor, as_date, parse_date)
from ostrel_curves.model.kinds import CONVEXITY_KINDS, KIND_TABLE, KINDS, PRICED_KINDS, kinds_with
from ostrel_curves.model.names import choice_error

COLUMNS = ("kind", "maturity", "rate")
CONVEXITY = "convexity"  # the optional column
# A future's price is 100 less its rate in percent: a price outside these
# bounds is no price, whatever the rate.
PRICE_BOUNDS = (0.0, 200.0)
Maturity = Union[Tenor, dt.date, Overnight, ForwardMonths, ContractMonth, Dated]


class QuoteError(ValueError):
    """A quote file that cannot be read, or a quote whose kind does not fit its
    maturity; from a file, the message names file, line and field.

    Example:
        >>> from ostrel_curves import read_quotes
        >>> read_quotes("no-such-quotes.csv")
        Traceback (most recent call last):
        ...
        ostrel_curves.model.quotes.QuoteError: no-such-quotes.csv: ...
    """


@dataclass(frozen=True)
class Instrument:
    """A quote: a future's rate is its price (95.265 for 4.735%) and its
    convexity the futures rate less the forward rate, so that the curve
    reproduces the forward rate (100 - price) / 100 - convexity.

    `maturity` may be given as the quote file writes it, text read by the
    file's own parser (``"5Y"``, ``"2030-01-04"``, ``"ON"``, ``"3x6"``,
    ``"3M:2025-03"``, ``"1Y/2Y"``), and an end date as dates.as_date takes one
    (a datetime or pandas Timestamp for its date, a numpy datetime64); it is
    kept as the parsed maturity.

    Units: `rate` is a decimal (0.0535 for 5.35%), a future's a price;
    `convexity` a decimal rate.

    Args:
        kind: The quote's kind as quote files write it, such as ``deposit``, ``swap`` or ``future``.
        maturity: Its maturity: a :class:`Tenor`, an end date, ``ON``/``TN``, a FRA's ``AxB``, a future's
            :class:`ContractMonth` or a :class:`Dated` START/END; text as a quote file writes it is parsed.
        rate: The quote, a decimal rate (0.0535 for 5.35%); a future's price (95.265 for 4.735%); a basis swap's
            spread as a decimal.
        convexity: A future's convexity adjustment, the futures rate less the forward rate, a decimal (0.0002 is
            2bp); 0 for every other kind.

    Example:
        >>> from ostrel_curves import Instrument, Tenor
        >>> Instrument("swap", Tenor(5, "Y"), 0.0411)
        Instrument(kind='swap', maturity=Tenor(count=5, unit='Y'), rate=0.0411, convexity=0.0)
        >>> Instrument("ois", "5Y", 0.0411) == Instrument("ois", Tenor(5, "Y"), 0.0411)
        True
    """

    kind: str
    maturity: Maturity
    rate: float
    convexity: float = 0.0

    def __post_init__(self) -> None:
        # Anything but a known kind would be bootstrapped as a swap. The kind is
        # kept lower case, as a quote file's is read.
        if not isinstance(self.kind, str):
            raise choice_error(self.kind, KINDS, "kind")
        try:
            object.__setattr__(self, "kind", parse_kind(self.kind))
        except ValueError as error:
            raise ValueError(f"kind: {error}") from None
        # Text as the quote file's maturity field is read (the one parser); a
        # datetime or datetime64 as its date, for a datetime neither compares nor
        # hashes as its date does.
        if isinstance(self.maturity, str):
            try:
                object.__setattr__(self, "maturity", parse_maturity(self.maturity))
            except ValueError as error:
                raise ValueError(f"maturity: {error}") from None
        elif isinstance(self.maturity, (dt.date, np.datetime64)):
            object.__setattr__(self, "maturity", as_date(self.maturity, "maturity"))
        if not isinstance(
                self.maturity, (Tenor, dt.date, Overnight, ForwardMonths, ContractMonth, Dated)):
            raise ValueError(f"maturity must be a Tenor, a date, Overnight or ForwardMonths, not {self.maturity!r} "
                             "(a future's: a ContractMonth; a swap's or an OIS's may be Dated too), or text as a "
                             "quote file writes it (5Y, 2030-01-04, ON, TN, 3x6, 3M:2025-03, 1Y/2Y)")
        check_fit(self.kind, self.maturity)
        if isinstance(self.rate, bool) or not isinstance(self.rate, numbers.Real):
            raise ValueError(f"rate must be a number, a decimal such as 0.0535 for 5.35%, not {self.rate!r}")
        rate = _as_float(self.rate)
        if not math.isfinite(rate):
            raise ValueError(f"rate must be finite, not {self.rate!r}")
        if self.kind in PRICED_KINDS and not PRICE_BOUNDS[0] < rate < PRICE_BOUNDS[1]:
            raise ValueError(f"rate: {_price_error(self.rate)}")
        if isinstance(self.convexity, bool) or not isinstance(self.convexity, numbers.Real) \
                or not math.isfinite(_as_float(self.convexity)):
            raise ValueError(f"convexity must be a finite number, a decimal rate such as 0.0002, "
                             f"not {self.convexity!r}")
        # Another kind of number (numpy's float32, a Decimal) is kept as the float the
        # engine reads, so that the quote saves, compares and hashes as a float does.
        for name in ("rate", "convexity"):
            if type(getattr(self, name)) not in (int, float):
                object.__setattr__(self, name, _as_float(getattr(self, name)))
        if self.convexity != 0 and self.kind not in CONVEXITY_KINDS:
            raise ValueError(f"convexity: only a future has a convexity adjustment, not {self.kind} {self.maturity}")

    @property
    def forward_rate(self) -> float:
        """The rate the curve reproduces, as a decimal.

        A future's forward rate (100 less its price, over 100, less its
        convexity adjustment); the quoted rate itself for every other kind.

        Example:
            >>> from ostrel_curves import ContractMonth, Instrument
            >>> june = ContractMonth(3, 2024, 6)
            >>> future = Instrument("future", june, 95.0, convexity=0.0002)
            >>> round(future.forward_rate, 10)
            0.0498
        """
        if not KIND_TABLE[self.kind].by_price:
            return self.rate
        return (100.0 - self.rate) / 100.0 - self.convexity

    def end_date(self, spot: dt.date) -> dt.date:
        """The unadjusted end of a tenor or the end date as quoted (the plain market's).

        Args:
            spot: The spot date that a tenor counts from.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import Instrument, Tenor
            >>> Instrument("swap", Tenor(5, "Y"), 0.04).end_date(dt.date(2024, 1, 4))
            datetime.date(2029, 1, 4)
        """
        if isinstance(self.maturity, (Overnight, ForwardMonths, ContractMonth)):
            raise ValueError(f"{self} has no end date without a calendar")
        end = self.maturity.end if isinstance(self.maturity, Dated) else self.maturity
        return end.after(spot) if isinstance(end, Tenor) else end

    def __str__(self) -> str:
        return f"{self.kind} {self.maturity}"


def _as_float(value: numbers.Real) -> float:
    try:
        return float(value)
    except OverflowError:  # an int beyond the doubles
        return math.inf


def check_fit(kind: str, maturity: Maturity) -> None:
    """QuoteError when a quote of `kind` (lower case) cannot have `maturity`,
    such as a swap with the maturity ON or a FRA with 2Y."""
    if (kind in kinds_with(ContractMonth)) != isinstance(maturity, ContractMonth):
        raise QuoteError(f"a future, and only a future, has a contract such as 3M:2025-03 or 1M:2025-02 for "
                         f"maturity: not {kind} {maturity}")
    if (kind in kinds_with(ForwardMonths)) != isinstance(maturity, ForwardMonths):
        raise QuoteError(f"a FRA, and only a FRA, has a maturity AxB such as 3x6: not {kind} {maturity}")
    if isinstance(maturity, Overnight) and kind not in kinds_with(Overnight):
        raise QuoteError(f"only a deposit has the maturity {maturity}: not {kind} {maturity}")
    if isinstance(maturity, Dated) and kind not in kinds_with(Dated):
        raise QuoteError(f"only a swap or an OIS has a start and end such as 1Y/2Y: not {kind} {maturity}")


def with_percent_hint(message: str, instruments: Iterable[Instrument]) -> str:
    """`message` of a build that failed, with a hint when a quote looks like a
    percentage, the likeliest reason for a rate that no curve reproduces."""
    percent = next((i for i in instruments if abs(i.rate) > 1 and i.kind not in PRICED_KINDS), None)
    if percent is None:
        return message
    hint = f"; {percent} is quoted at {percent.rate}, and rates are decimals (0.0535 for 5.35%)"
    # Once: the build's own error carries it already when a caller words it again.
    return message if message.endswith(hint) else message + hint


def parse_maturity(text: str) -> Maturity:
    if ":" in text:
        return ContractMonth.parse(text)
    if DATED_SEPARATOR in text:
        return Dated.parse(text)
    if text.strip().upper() in OVERNIGHT:
        return Overnight.parse(text)
    if FORWARD_PERIOD.match(text):
        return ForwardMonths.parse(text)
    return parse_date(text) if text[:1].isdigit() and "-" in text else Tenor.parse(text)


def parse_finite(text: str, what: str) -> float:
    """`text` as a finite number; ValueError says it is not a number, or not a finite `what`."""
    try:
        value = float(text)
    except ValueError:
        raise ValueError(f"{text!r} is not a number") from None
    if not math.isfinite(value):
        raise ValueError(f"{text!r} is not a finite {what}")
    return value


def parse_rate(text: str) -> float:
    return parse_finite(text, "rate")


def _price_error(price: object) -> str:
    return (f"a future's rate is its price, a finite number between {PRICE_BOUNDS[0]:g} and {PRICE_BOUNDS[1]:g} "
            f"exclusive (95.265 for 4.735%), not {price!r}")


def parse_price(text: str) -> float:
    try:
        price = float(text)
    except ValueError:
        raise ValueError(_price_error(text)) from None
    if not (math.isfinite(price) and PRICE_BOUNDS[0] < price < PRICE_BOUNDS[1]):
        raise ValueError(_price_error(text))
    return price


def parse_convexity(text: str) -> float:
    return parse_finite(text, "convexity adjustment")


def _instrument(field: csv_files.Field[Any]) -> Instrument:
    kind = field("kind", parse_kind)
    convexity = field(CONVEXITY, parse_convexity if KIND_TABLE[kind].convexity else _no_convexity, optional=0.0)
    maturity = field("maturity", functools.partial(_fitting_maturity, kind))
    return Instrument(kind, maturity, field("rate", parse_price if KIND_TABLE[kind].by_price else parse_rate),
                      convexity)


def _fitting_maturity(kind: str, text: str) -> Maturity:
    maturity = parse_maturity(text)
    check_fit(kind, maturity)
    return maturity


def _no_convexity(text: str) -> float:
    raise ValueError(f"only a future has a convexity adjustment: leave it empty, not {text!r}")


def parse_quotes(text: Union[str, Iterable[str]], source: str) -> list[Instrument]:
    """Instruments from CSV text (or its lines); `source` names the text in error messages."""
    instruments = [_instrument(field) for field in csv_files.rows(text, source, COLUMNS, QuoteError)]
    if not instruments:
        raise QuoteError(f"{source}: no quotes")
    return instruments


class QuoteHistory(dict[dt.date, Union[list[Instrument], QuoteError]]):
    """Quotes by curve date as read from a history file: a date with a row that
    cannot be read holds that row's QuoteError in place of its quotes, and
    `unreadable` holds the errors of rows whose date itself cannot be read."""

    def __init__(self, *args: Any, **kwargs: Any):
        super().__init__(*args, **kwargs)
        self.unreadable: list[QuoteError] = []


def parse_history(text: Union[str, Iterable[str]], source: str) -> QuoteHistory:
    """Instruments by curve date from CSV text (or its lines) with a date column before the quote
    columns. A row that cannot be read fails its date alone: the date holds the
    row's QuoteError in place of its quotes, and the other dates stay usable. A
    row whose date cannot be read has no date to fail: its error goes to the
    history's `unreadable`."""
    history = QuoteHistory()
    for day, quote, _ in _dated_quotes(text, source):
        if day is None:
            assert isinstance(quote, QuoteError)
            history.unreadable.append(quote)
        elif isinstance(quote, QuoteError):
            if not isinstance(history.get(day), QuoteError):  # a date's first bad row names its failure
                history[day] = quote
        else:
            quotes = history.setdefault(day, [])
            if isinstance(quotes, list):
                quotes.append(quote)
    if not history and not history.unreadable:
        raise QuoteError(f"{source}: no quotes")
    return history


def _dated_quotes(text: Union[str, Iterable[str]], source: str, line_offset: int = 0
                  ) -> Iterator[tuple[Optional[dt.date], Union[Instrument, QuoteError], int]]:
    """Each row of a history's CSV (text, or lines read as they come) as its
    date (None when it cannot be read), its instrument or the row's error,
    and its line (`line_offset` more than its place in the text)."""
    row_errors: list[ValueError] = []
    for field in csv_files.rows(text, source, ("date", *COLUMNS), QuoteError, row_errors, line_offset):
        try:
            day = field("date", parse_date)
        except QuoteError as error:
            row_errors.clear()
            # A line that cannot be read says why better than the date it lost.
            yield None, field.unreadable if isinstance(field.unreadable, QuoteError) else error, field.line
            continue
        try:
            if row_errors:  # the row as a whole, such as one with a decimal comma
                raise row_errors.pop()
            yield day, _instrument(field), field.line
        except QuoteError as error:
            yield day, error, field.line
        except ValueError as error:  # whatever else refuses the row fails its date alone, named
            yield day, QuoteError(f"{source}, line {field.line}: {error}"), field.line


HistoryItem = tuple[Optional[dt.date], Union[list[Instrument], QuoteError]]


def stream_history(path: Union[str, Path]) -> Iterator[HistoryItem]:
    """The dates of a history file one at a time, as read_history would hold
    them, without holding the file: each date with its quotes (or the
    QuoteError of its first row that cannot be read), in the file's order, and
    each row whose date cannot be read as (None, its QuoteError), after the
    date whose rows it was met among. The file
    must hold its dates in increasing order, each date's rows together: a date
    that comes after a later one raises QuoteError naming its line
    (read_history reads any order). Any length of file is read; a line longer
    than 1 MiB, or a row that cannot be read otherwise, fails its date alone
    as read_history's do.

    Args:
        path: The CSV file's path (columns date, kind, maturity, rate), dates in increasing order.

    Example:
        >>> from pathlib import Path
        >>> from ostrel_curves import stream_history
        >>> stream = stream_history(Path("examples") / "quote_history.csv")
        >>> [(day.isoformat(), len(quotes)) for day, quotes in stream][:2]
        [('2024-01-02', 30), ('2024-01-03', 30)]
    """
    return _dates_of(csv_files.text_lines(path, QuoteError), str(path))


def stream_history_part(path: Union[str, Path], start: int, stop: Optional[int], first_line: int
                        ) -> Iterator[HistoryItem]:
    """stream_history of the rows of a history file from byte `start`, the
    start of line `first_line`, to byte `stop` (the start of a line, or None
    for the end), read with the file's header: each error names the file's
    own line."""
    header = next(csv_files.text_lines(path, QuoteError), "")
    rows = csv_files.text_lines(path, QuoteError, start, stop, first_line)
    return _dates_of(itertools.chain([header], rows), str(path), first_line - 2)


def _dates_of(lines: Iterable[str], source: str, line_offset: int = 0) -> Iterator[HistoryItem]:
    """stream_history's dates from the lines of a history file (its header
    first); a row's line is `line_offset` more than its place in them."""
    current: Optional[dt.date] = None
    quotes: Union[list[Instrument], QuoteError] = []
    unreadable: list[HistoryItem] = []  # met since the date being read began: they come after it
    read_any = False
    for day, quote, line in _dated_quotes(lines, source, line_offset):
        read_any = True
        if day is None:
            assert isinstance(quote, QuoteError)
            unreadable.append((None, quote))
            continue
        if day != current:
            if current is not None:
                if day < current:
                    raise QuoteError(f"{source}, line {line}: the date {day} comes after {current}: a history read "
                                     "as a stream must give its dates in increasing order, each date's rows together "
                                     "(read_history reads any order)")
                yield current, quotes
            yield from unreadable
            unreadable.clear()
            current, quotes = day, []
        if isinstance(quote, QuoteError):
            if isinstance(quotes, list):  # a date's first bad row names its failure
                quotes = quote
        elif isinstance(quotes, list):
            quotes.append(quote)
    if current is not None:
        yield current, quotes
    yield from unreadable
    if not read_any:
        raise QuoteError(f"{source}: no quotes")


class HistoryScan(NamedTuple):
    """What a history file in date order holds: its number of dates, whether
    it quotes a future (the CSV of its curves then has a convexity column),
    and where dates 0, stride, 2 * stride, ... begin: each its first row's
    byte offset and line. The stride doubles as the file grows, so that
    however many dates it has, at most MAX_DATE_STARTS are noted."""
    dates: int
    futures: bool
    starts: tuple[tuple[int, int], ...] = ()
    stride: int = 1
    identity: Optional[csv_files.FileIdentity] = None  # the file as scanned: a part read later must find it so


# The kinds whose quotes give a history's curves a convexity column, as a scan reads them.
_CONVEXITY_KINDS = tuple(kind.encode() for kind in CONVEXITY_KINDS)
# Enough places to cut any file into even parts of a few dates each, yet
# little memory whatever the file's length.
MAX_DATE_STARTS = 4096


def scan_history(path: Union[str, Path]) -> Optional[HistoryScan]:
    """A quick pass over a history file's lines, holding none of them: its
    HistoryScan when stream_history reads it exactly as read_history does (every
    date readable and in increasing order, each date's rows together, no quoted
    field, no field beyond the csv module's limit), else None, for a file to
    read whole (and any error of the file to come from read_history). A
    file that changes while it is scanned is read whole too."""
    lines = csv_files.file_lines(path, QuoteError)
    try:
        first = next(lines, b"")
        identity = csv_files.file_identity(path, QuoteError)
        header = first.decode("utf-8-sig").rstrip("\r\n").split(",")
        date_column, kind_column = header.index("date"), header.index("kind")
        widest = csv.field_size_limit()
        dates, futures = 0, False
        previous_text, previous = b"", None
        starts: list[tuple[int, int]] = []
        stride, offset = 1, len(first)
        for number, line in enumerate(lines, 2):
            start, offset = offset, offset + len(line)
            line = line.rstrip(b"\n").removesuffix(b"\r")
            if not line:
                continue  # as the csv module skips an empty line
            fields = line.split(b",")
            if b'"' in line or b"\r" in line or len(line) > widest or len(fields) <= date_column:
                return None
            if fields[date_column] != previous_text:
                day = parse_date(fields[date_column].decode().strip())
                if previous is not None and day <= previous:
                    return None
                previous_text, previous = fields[date_column], day
                if dates % stride == 0:
                    if len(starts) == MAX_DATE_STARTS:
                        starts, stride = starts[::2], stride * 2
                    if dates % stride == 0:
                        starts.append((start, number))
                dates += 1
            futures = futures or len(fields) > kind_column and fields[kind_column].strip().lower() in _CONVEXITY_KINDS
        if not dates or csv_files.file_identity(path, QuoteError) != identity or identity[2] != offset:
            return None
        return HistoryScan(dates, futures, tuple(starts), stride, identity)
    except (ValueError, UnicodeDecodeError):  # QuoteError and a date that cannot be read among them
        return None
    finally:
        lines.close()


def parse_kind(text: str) -> str:
    """The kind that `text` names, in any case; ValueError naming the kinds otherwise."""
    kind = text.lower()
    if kind not in KINDS:
        raise choice_error(text, KINDS)  # the kind as written
    return kind


def read_quotes(path: Union[str, Path]) -> list[Instrument]:
    """The quotes of a CSV file with columns kind, maturity, rate (and a future's
    convexity): rates as decimals (0.0535 for 5.35%), a future's as a price.
    QuoteError names the file, line and field of what cannot be read.

    Args:
        path: The CSV file's path (columns kind, maturity, rate, and optionally convexity).

    Example:
        >>> from pathlib import Path
        >>> from ostrel_curves import read_quotes
        >>> quotes = read_quotes(Path("examples") / "sofr_quotes.csv")
        >>> str(quotes[0])
        'deposit ON'
    """
    return parse_quotes(csv_files.read_lines(path, QuoteError), str(path))


def quote_line(path: Union[str, Path], quote: Instrument) -> Optional[int]:
    """The line of the file of quotes at `path` that gives `quote` (the first,
    if several do), or None when none does, for an error to name its line."""
    text = csv_files.read_text(path, QuoteError)
    for field in csv_files.rows(text, str(path), COLUMNS, QuoteError):
        if _instrument(field) == quote:
            return field.line
    return None


def read_history(path: Union[str, Path]) -> QuoteHistory:
    """Quotes by curve date from a CSV with columns date, kind, maturity, rate.
    A row that cannot be read (a kind that does not fit its maturity, a byte
    that is not UTF-8, a line longer than 1 MiB) fails its date alone, as
    parse_history says, its QuoteError naming file, line and field.

    Args:
        path: The CSV file's path (columns date, kind, maturity, rate).

    Example:
        >>> from pathlib import Path
        >>> from ostrel_curves import read_history
        >>> history = read_history(Path("examples") / "quote_history.csv")
        >>> len(history) > 1
        True
    """
    return parse_history(csv_files.read_lines(path, QuoteError), str(path))


def sample_history(start: dt.date, days: int, seed: int = 1) -> dict[dt.date, list[Instrument]]:
    """The sample quotes on `days` consecutive weekdays from `start`, each date's
    rates moved from the last by a small random step (a seeded walk).

    Args:
        start: The first date (moved to the next weekday when it falls on a weekend).
        days: How many weekdays, 1 or more.
        seed: The random walk's seed; the same seed gives the same history.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import sample_history
        >>> list(sample_history(dt.date(2024, 1, 5), 2))
        [datetime.date(2024, 1, 5), datetime.date(2024, 1, 8)]
    """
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
    """Thirty built-in quotes: deposits from 1W to 11M and swaps from 1Y to 40Y.

    Example:
        >>> from ostrel_curves import sample_quotes
        >>> quotes = sample_quotes()
        >>> len(quotes), str(quotes[0]), quotes[0].rate
        (30, 'deposit 1W', 0.0531)
    """
    text = resources.files("ostrel_curves").joinpath("sample_quotes.csv").read_text(encoding="utf-8")
    return parse_quotes(text, "sample_quotes.csv")
