"""Market quotes: one instrument per CSV row, with columns kind, maturity, rate.

kind is ``deposit`` or ``swap``; maturity a tenor (``1W``, ``3M``, ``10Y``)
counted from the spot date, or an end date (``2030-01-04``); rate a decimal
(``0.0425`` for 4.25%).
"""
import csv
import datetime as dt
import io
import math
from dataclasses import dataclass
from importlib import resources
from pathlib import Path
from typing import Callable, TypeVar, Union

from ostrel_curves.dates import Tenor

KINDS = ("deposit", "swap")
COLUMNS = ("kind", "maturity", "rate")
T = TypeVar("T")


class QuoteError(ValueError):
    """A quote file that cannot be read; the message names file, line and field."""


@dataclass(frozen=True)
class Instrument:
    kind: str
    maturity: Union[Tenor, dt.date]
    rate: float

    def end_date(self, spot: dt.date) -> dt.date:
        return self.maturity.after(spot) if isinstance(self.maturity, Tenor) else self.maturity

    def __str__(self) -> str:
        return f"{self.kind} {self.maturity}"


def parse_maturity(text: str) -> Union[Tenor, dt.date]:
    if text[:1].isdigit() and "-" in text:
        try:
            return dt.date.fromisoformat(text.strip())
        except ValueError:
            raise ValueError(f"{text!r} is not a date in the form YYYY-MM-DD") from None
    return Tenor.parse(text)


def parse_rate(text: str) -> float:
    try:
        rate = float(text)
    except ValueError:
        raise ValueError(f"{text!r} is not a number") from None
    if not math.isfinite(rate):
        raise ValueError(f"{text!r} is not a finite rate")
    return rate


def parse_quotes(text: str, source: str) -> list[Instrument]:
    """Instruments from CSV text; `source` names the text in error messages."""
    reader = csv.DictReader(io.StringIO(text))
    missing = [c for c in COLUMNS if c not in (reader.fieldnames or [])]
    if missing:
        raise QuoteError(f"{source}, line 1: missing column(s) {', '.join(missing)}; expected {', '.join(COLUMNS)}")
    instruments = []
    for row in reader:
        line = reader.line_num

        def field(name: str, parse: Callable[[str], T]) -> T:
            raw = row.get(name)
            if raw is None or not raw.strip():
                raise QuoteError(f"{source}, line {line}, field '{name}': empty")
            try:
                return parse(raw.strip())
            except ValueError as error:
                raise QuoteError(f"{source}, line {line}, field '{name}': {error}") from None

        instruments.append(Instrument(field("kind", _parse_kind), field("maturity", parse_maturity),
                                      field("rate", parse_rate)))
    if not instruments:
        raise QuoteError(f"{source}: no quotes")
    return instruments


def _parse_kind(text: str) -> str:
    kind = text.lower()
    if kind not in KINDS:
        raise ValueError(f"{text!r} is not one of {', '.join(KINDS)}")
    return kind


def read_quotes(path: Union[str, Path]) -> list[Instrument]:
    try:
        text = Path(path).read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError) as error:
        raise QuoteError(f"{path}: cannot be read: {error}") from None
    return parse_quotes(text, str(path))


def sample_quotes() -> list[Instrument]:
    """Thirty built-in quotes: deposits from 1W to 11M and swaps from 1Y to 40Y."""
    text = resources.files("ostrel_curves").joinpath("sample_quotes.csv").read_text(encoding="utf-8")
    return parse_quotes(text, "sample_quotes.csv")
