"""Reading CSV files of quotes, histories, holidays and dates: the text of a
file with or without a byte-order mark, and its rows, each field parsed with
its file, line and column named when it cannot be."""
import csv
import io
import os
import re
import stat
from pathlib import Path
from typing import Any, Callable, Generator, Iterable, Iterator, Optional, Protocol, Sequence, TypeVar, Union, cast

import numpy as np

T = TypeVar("T")
T_co = TypeVar("T_co", covariant=True)
_REQUIRED: Any = object()


class Field(Protocol[T_co]):
    """Parses the named field of one row with the given function; a field
    given `optional` may be absent or empty, and then reads as that value.
    `line` is the row's line in its file."""

    line: int
    # Why the row's line cannot be read as it is (too long, say), or None: a
    # field kept from its line may still be read, as a row's date to fail.
    unreadable: Optional[ValueError]

    def __call__(self, name: str, parse: Callable[[str], Any], *, optional: Any = _REQUIRED) -> Any: ...

# Far beyond any quote file, history or calendar (a history of 10,000 dates of
# 30 quotes is about 12 MB), yet bounded: a file is read whole into memory.
MAX_FILE_BYTES = 256 << 20
# Far beyond any row the files hold, and above the csv module's field limit,
# whose own error names the field.
MAX_LINE_BYTES = 1 << 20

_KINDS = {stat.S_IFDIR: "a directory", stat.S_IFCHR: "a character device", stat.S_IFBLK: "a block device",
          stat.S_IFIFO: "a FIFO", stat.S_IFSOCK: "a socket"}


def _refuse_unless_regular(path: Union[str, "os.PathLike[str]"], info: os.stat_result,
                           error: type[ValueError]) -> None:
    # A device reads without end and a FIFO waits for a writer: neither is a file of quotes or dates.
    if not stat.S_ISREG(info.st_mode):
        kind = _KINDS.get(stat.S_IFMT(info.st_mode), "a special file")
        raise error(f"{path}: cannot be read: not a regular file ({kind})")


class UnreadableLine(str):
    """A stand-in for a line of a file that cannot be read as it is: the short
    fields of its start, so that a field such as a row's date can still be read
    and the row fail alone; `reason` says why, after the line's number
    (": longer than ..." or ", field 'rate': ...")."""

    reason: str

    def __new__(cls, fields: str, reason: str) -> "UnreadableLine":
        line = super().__new__(cls, fields)
        line.reason = reason
        return line


# A field of an unreadable line longer than this is left out of its stand-in:
# a date, kind, maturity or rate is far shorter.
_STAND_IN_FIELD = 1024


def _stand_in(text: str, cut: bool, reason: str) -> UnreadableLine:
    """The UnreadableLine of `text`, a line's text or its start (`cut`: the
    last field then is part of one, and left out). Quotes go, so that the
    stand-in is one row whatever its line held."""
    fields = text.rstrip("\r\n").replace('"', "").split(",")
    if cut:
        fields[-1] = ""
    # Never blank: a blank line is no row, and its reason would be another row's.
    return UnreadableLine((",".join(f if len(f) <= _STAND_IN_FIELD else "" for f in fields) or ",") + "\n", reason)


def regular_file_stat(path: Union[str, "os.PathLike[str]"], error: type[ValueError]) -> os.stat_result:
    """The status of the regular file at `path` (after links); `error` names it
    when there is none, or it is a device, a FIFO or a directory."""
    try:
        info = os.stat(path)
    except OSError as cause:
        raise error(f"{path}: cannot be read: {cause}") from None
    _refuse_unless_regular(path, info, error)
    return info


# What shows that a file changed: its device, inode, size, modification time
# and status change time. The last catches an edit in place that keeps the
# size and sets the modification time back (as `touch -r`, a copy keeping
# times, or a tool restoring them does): no one can set it back.
FileIdentity = tuple[int, int, int, int, int]


def file_identity(path: Union[str, "os.PathLike[str]"], error: type[ValueError]) -> FileIdentity:
    """The FileIdentity of the regular file at `path`; `error` names it as
    regular_file_stat does."""
    info = regular_file_stat(path, error)
    return info.st_dev, info.st_ino, info.st_size, info.st_mtime_ns, info.st_ctime_ns


def _open_regular(path: Union[str, "os.PathLike[str]"], error: type[ValueError]) -> int:
    """A descriptor of the regular file at `path`; `error` names it when it
    cannot be opened or is not a regular file."""
    try:
        # Non-blocking: opening a FIFO waits for a writer otherwise. No effect on a regular file.
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as cause:
        raise error(f"{path}: cannot be read: {cause}") from None
    try:
        _refuse_unless_regular(path, os.fstat(descriptor), error)  # of the file opened: it cannot be swapped after
    except BaseException:
        os.close(descriptor)
        raise
    return descriptor


class _CutLine(bytes):
    """The first MAX_LINE_BYTES + 1 bytes of a longer line, the rest unread."""


def file_lines(path: Union[str, "os.PathLike[str]"], error: type[ValueError], start: int = 0,
               stop: Optional[int] = None, first_line: int = 1, long_lines: bool = False
               ) -> Generator[bytes, None, None]:
    """The lines of the regular file at `path` one at a time, as bytes with their
    ends (split at LF), whatever the file's size: those from byte `start` (the
    start of line `first_line`) to byte `stop` (the start of a line, or the
    end); `error` names the file and line of one longer than MAX_LINE_BYTES
    (given `long_lines`, such a line comes as its start alone, a _CutLine, and
    the next line follows), or the file when it cannot be read."""
    descriptor = _open_regular(path, error)
    with open(descriptor, "rb") as file:
        number = first_line - 1
        try:
            file.seek(start)
            position = start
            while (stop is None or position < stop) and (line := file.readline(MAX_LINE_BYTES + 1)):
                number += 1
                position += len(line)
                if len(line) > MAX_LINE_BYTES:
                    if not long_lines:
                        raise error(f"{path}, line {number}: longer than {MAX_LINE_BYTES} bytes")
                    rest = line
                    while rest and not rest.endswith(b"\n"):  # its rest read in pieces, never held
                        rest = file.readline(MAX_LINE_BYTES + 1)
                        position += len(rest)
                    line = _CutLine(line)
                yield line
        except OSError as cause:
            raise error(f"{path}: cannot be read: {cause}") from None


def text_lines(path: Union[str, "os.PathLike[str]"], error: type[ValueError], start: int = 0,
               stop: Optional[int] = None, first_line: int = 1) -> Iterator[str]:
    """file_lines decoded as UTF-8, without the file's byte-order mark, each
    row readable on its own: a byte that is not UTF-8 is kept as a surrogate
    escape (rows() refuses the field that holds one), and a line longer than
    MAX_LINE_BYTES comes as an UnreadableLine."""
    for number, line in enumerate(file_lines(path, error, start, stop, first_line, long_lines=True), first_line):
        text = line.decode("utf-8-sig" if start == 0 and number == first_line else "utf-8", "surrogateescape")
        yield _stand_in(text, True, f": {_too_long()}") if isinstance(line, _CutLine) else text


def _too_long() -> str:
    return f"longer than {MAX_LINE_BYTES} bytes"


def _read_bytes(path: Union[str, Path], error: type[ValueError]) -> bytes:
    """The bytes of the regular file at `path`; `error` names it when it cannot
    be read, is not a regular file or is larger than MAX_FILE_BYTES."""
    descriptor = _open_regular(path, error)
    try:
        if os.fstat(descriptor).st_size > MAX_FILE_BYTES:
            raise error(f"{path}: cannot be read: larger than {MAX_FILE_BYTES} bytes")
        with os.fdopen(descriptor, "rb", closefd=False) as file:
            data = file.read(MAX_FILE_BYTES + 1)  # a file that grows meanwhile is still bounded
    except OSError as cause:
        raise error(f"{path}: cannot be read: {cause}") from None
    finally:
        os.close(descriptor)
    if len(data) > MAX_FILE_BYTES:
        raise error(f"{path}: cannot be read: larger than {MAX_FILE_BYTES} bytes")
    return data


def read_text(path: Union[str, Path], error: type[ValueError]) -> str:
    """The text of the regular file at `path`, with universal newlines; `error`
    names it when it cannot be read, is not a regular file, is larger than
    MAX_FILE_BYTES or has a line longer than MAX_LINE_BYTES."""
    data = _read_bytes(path, error)
    line = _first_long_line(data)
    if line:
        raise error(f"{path}, line {line}: {_too_long()}")
    try:
        # utf-8-sig: spreadsheet programs start their UTF-8 files with a byte-order mark.
        return io.TextIOWrapper(io.BytesIO(data), encoding="utf-8-sig").read()
    except UnicodeDecodeError as cause:
        raise error(f"{path}: cannot be read: {cause}") from None


def read_lines(path: Union[str, Path], error: type[ValueError]) -> Iterator[str]:
    """The lines of the regular file at `path`, read whole as read_text reads
    it, for rows() to read each row on its own: a byte that is not UTF-8 is
    kept as a surrogate escape, which rows() refuses in the field that holds
    it, and a line longer than MAX_LINE_BYTES fails its row there."""
    text = io.TextIOWrapper(io.BytesIO(_read_bytes(path, error)), encoding="utf-8-sig",
                            errors="surrogateescape").read()
    return iter(io.StringIO(text))


def _first_long_line(data: bytes) -> int:
    """The number of the first line of `data` longer than MAX_LINE_BYTES, or 0.
    Lines end as universal newlines read them: at LF, CRLF or a lone CR."""
    if len(data) <= MAX_LINE_BYTES:
        return 0
    array = np.frombuffer(data, dtype=np.uint8)
    lone_cr = (array == 13) & np.append(array[1:] != 10, True)
    ends = np.flatnonzero((array == 10) | lone_cr)
    starts = np.concatenate(([0], ends + 1))
    lengths = np.append(ends, len(data)) - starts
    long = np.flatnonzero(lengths > MAX_LINE_BYTES)
    return int(long[0]) + 1 if long.size else 0


def rows(text: Union[str, Iterable[str]], source: str, columns: Sequence[str], error: type[ValueError],
         row_errors: Optional[list[ValueError]] = None, line_offset: int = 0) -> Iterator[Field[Any]]:
    """For each CSV row of `text` (or of its lines, read as they come), a
    function that parses one of its fields, naming the source, line and field
    when it cannot (as `error`); a row's line is `line_offset` more than its
    place in `text` (for the text of a file's header and a part of its rows). The header must name
    each of `columns` once; other columns are ignored. A row that cannot be
    read as a whole (more fields than the header names, a line longer than
    MAX_LINE_BYTES or a field beyond the csv module's limit) raises, or, given
    `row_errors`, is still yielded (the fields it keeps read as the header
    places them), with its error appended there and as the field function's
    `unreadable` for a line that cannot be read. A field holding a byte that
    is not UTF-8 (a surrogate escape) cannot be read."""
    header: Sequence[str] = ()
    lines = io.StringIO(text) if isinstance(text, str) else iter(text)
    reasons: dict[int, str] = {}  # by line read so far, of lines that cannot be read as they are
    reader = csv.DictReader(_guarded(lines, reasons, lambda: header, lambda reason: error(f"{source}, line 1{reason}")))
    try:
        header = reader.fieldnames or ()
        missing = [c for c in columns if c not in header]
        if missing:
            raise error(f"{source}, line 1: missing column(s) {', '.join(missing)}; expected {', '.join(columns)}")
        twice = sorted({c for c in header if header.count(c) > 1})
        if twice:
            raise error(f"{source}, line 1: column(s) {', '.join(twice)} named more than once")
        for row in reader:
            line = reader.line_num + line_offset
            unreadable: Optional[ValueError] = None
            read = reader.reader.line_num  # the lines of this row: those read since the row before
            for number in [n for n in reasons if n <= read]:
                reason = reasons.pop(number)
                unreadable = unreadable or error(f"{source}, line {number + line_offset}{reason}")
            if unreadable is not None:
                if row_errors is None:
                    raise unreadable
                row_errors.append(unreadable)
            elif None in row:  # more fields than the header names, as from a decimal comma
                too_many = error(f"{source}, line {line}: {len(header) + len(row[None])} fields where the header "
                                 f"names {len(header)} (rates take a decimal point: 0.0535)")
                if row_errors is None:
                    raise too_many
                row_errors.append(too_many)

            def field(name: str, parse: Callable[[str], T], row: dict[str, Optional[str]] = row,
                      line: int = line, *, optional: Any = _REQUIRED) -> T:
                raw = row.get(name)
                if raw is None or not raw.strip():
                    if optional is not _REQUIRED:
                        result: T = optional
                        return result
                    raise error(f"{source}, line {line}, field '{name}': empty")
                escaped = _first_escaped_byte(raw)
                if escaped is not None:
                    raise error(f"{source}, line {line}, field '{name}': cannot be read: the byte 0x{escaped:02x} "
                                "is not UTF-8 text")
                try:
                    return parse(raw.strip())
                except ValueError as cause:
                    raise error(f"{source}, line {line}, field '{name}': {cause}") from None

            field.line = line  # type: ignore[attr-defined]
            field.unreadable = unreadable  # type: ignore[attr-defined]
            yield cast("Field[Any]", field)
    except csv.Error as cause:  # such as a field beyond csv.field_size_limit() in a quoted field or the header
        line = reader.reader.line_num  # the DictReader's counts only the rows it returned
        named = _field_over_the_limit(text, line, header) if isinstance(text, str) else ""
        line += line_offset
        raise error(f"{source}, line {line}{named}: {cause}") from None


def _guarded(lines: Iterator[str], reasons: dict[int, str], header: Callable[[], Sequence[str]],
             header_error: Callable[[str], ValueError]) -> Iterator[str]:
    """`lines` for the csv module, each line after the header that cannot be
    read as it is (an UnreadableLine, or one the csv module would refuse) as
    its stand-in, its reason noted under its number. A header that cannot
    be read is the file's error: no row can be read without it."""
    limit = csv.field_size_limit()
    for number, line in enumerate(lines, 1):
        if number == 1 and isinstance(line, UnreadableLine):
            raise header_error(line.reason)
        if number > 1 and not isinstance(line, UnreadableLine) and len(line) > limit:
            line = _checked(line, header())
        if number > 1 and isinstance(line, UnreadableLine):
            reasons[number] = line.reason
        yield line


def _checked(line: str, header: Sequence[str]) -> str:
    """A line too long for the csv module to read, or for the files read here, as an
    UnreadableLine; else the line."""
    if len(line.encode("utf-8", "surrogateescape")) > MAX_LINE_BYTES:
        return _stand_in(line, False, f": {_too_long()}")
    try:
        next(csv.reader([line]), None)
    except csv.Error as cause:
        return _stand_in(line, False, f"{_field_over_the_limit(line, 1, header)}: {cause}")
    return line


_ESCAPES = re.compile("[\udc80-\udcff]")


def _first_escaped_byte(raw: str) -> Optional[int]:
    """The byte of the first surrogate escape in `raw` (a byte that was not UTF-8), or None."""
    if raw.isascii():
        return None
    found = _ESCAPES.search(raw)
    return ord(found.group()) - 0xDC00 if found else None


def _field_over_the_limit(text: str, line: int, header: Sequence[str]) -> str:
    """", field 'NAME'" for the first field of `line` longer than the csv module
    takes, as its error names none (the files read here hold no quoted commas)."""
    lines = text.split("\n")
    parts = lines[line - 1].split(",") if 0 < line <= len(lines) else []
    limit = csv.field_size_limit()
    column = next((i for i, part in enumerate(parts) if len(part) > limit), len(header))
    return f", field '{header[column]}'" if column < len(header) else ""
