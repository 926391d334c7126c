"""Reading CSV files of quotes, histories, holidays and dates: the text of a
file with or without a byte-order mark, and its rows, each field parsed with
its file, line and column named when it cannot be."""
import csv
import io
from pathlib import Path
from typing import Any, Callable, Iterator, Optional, Sequence, TypeVar, Union

T = TypeVar("T")
# Parses the named field of one row with the given function.
Field = Callable[[str, Callable[[str], T]], T]


def read_text(path: Union[str, Path], error: type[ValueError]) -> str:
    """The text of the file at `path`; `error` names it when it cannot be read."""
    try:
        # utf-8-sig: spreadsheet programs start their UTF-8 files with a byte-order mark.
        return Path(path).read_text(encoding="utf-8-sig")
    except (OSError, UnicodeDecodeError) as cause:
        raise error(f"{path}: cannot be read: {cause}") from None


def rows(text: str, source: str, columns: Sequence[str], error: type[ValueError],
         row_errors: Optional[list[ValueError]] = None) -> Iterator[Field[Any]]:
    """For each CSV row, a function that parses one of its fields, naming the
    source, line and field when it cannot (as `error`). The header must name
    each of `columns` once; other columns are ignored. A row with more fields
    than the header names raises, or, given `row_errors`, is still yielded (its
    fields read as the header places them), with its error appended there."""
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
                too_many = error(f"{source}, line {line}: {len(header) + len(row[None])} fields where the header "
                                 f"names {len(header)} (rates take a decimal point: 0.0535)")
                if row_errors is None:
                    raise too_many
                row_errors.append(too_many)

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
    takes, as its error names none (the files read here hold no quoted commas)."""
    lines = text.split("\n")
    parts = lines[line - 1].split(",") if 0 < line <= len(lines) else []
    limit = csv.field_size_limit()
    column = next((i for i, part in enumerate(parts) if len(part) > limit), len(header))
    return f", field '{header[column]}'" if column < len(header) else ""
