"""A history row that cannot be used — its kind does not fit its maturity, a
byte is not UTF-8, the line is too long — fails its date alone, named by
file, line and field, whichever way the history is read: whole, streamed,
by the command in one process, by its worker processes, or as JSON."""
import json

import pytest
from sample_inputs import START, write_history

from ostrel_curves import (CurveSettings, Instrument, QuoteError, build_history, cli, read_history, read_quotes,
                           sample_history, stream_history)
from ostrel_curves.batch import file_ranges
from ostrel_curves.model.csv_files import MAX_LINE_BYTES
from ostrel_curves.dates import ContractMonth, Dated, ForwardMonths, Overnight, Tenor

HISTORY = sample_history(START, 3)
FIRST, MIDDLE, LAST = HISTORY
BAD_LINE = 2 + 30 + 1  # after the header, the first date's 30 rows and the middle date's first row

# The bad row of the middle date (its text after the date), and what its failure says after the line.
BAD_ROWS = {
    "swap ON": (b"swap,ON,0.04", ", field 'maturity': only a deposit has the maturity ON"),
    "fra 2Y": (b"fra,2Y,0.04", ", field 'maturity': a FRA, and only a FRA, has a maturity AxB"),
    "deposit 3x6": (b"deposit,3x6,0.04", ", field 'maturity': a FRA, and only a FRA, has a maturity AxB"),
    "swap 3M:2024-06": (b"swap,3M:2024-06,0.04", ", field 'maturity': a future, and only a future, has a contract"),
    "deposit START/END": (b"deposit,1Y/2Y,0.04", ", field 'maturity': only a swap or an OIS has a start and end"),
    "basis START/END": (b"basis,1Y/2Y,0.001", ", field 'maturity': only a swap or an OIS has a start and end"),
    "a byte that is not UTF-8": (b"swap,2Y\xff,0.04", ", field 'maturity': cannot be read: the byte 0xff is not UTF-8"),
    "a line over the limit": (b"swap,2Y,0." + b"1" * (MAX_LINE_BYTES + 10), f": longer than {MAX_LINE_BYTES} bytes"),
    "a field over the csv module's limit": (b"swap,2Y,0." + b"1" * 200_000,
                                            ", field 'rate': field larger than field limit"),
}


def history_with(tmp_path, row):
    """The three dates' file, the middle date's first row followed by `row`."""
    path = tmp_path / "history.csv"
    write_history(path, HISTORY)
    lines = path.read_bytes().split(b"\n")
    lines.insert(BAD_LINE - 1, MIDDLE.isoformat().encode() + b"," + row)
    path.write_bytes(b"\n".join(lines))
    return str(path)


def read_whole(path, capsys, monkeypatch):
    result = build_history(read_history(path), CurveSettings(today=START), skip_failed=True)
    return 1 if result.failures else 0, list(result.curves), [f.message for f in result.failures]


def streamed(path, capsys, monkeypatch):
    result = build_history(stream_history(path), CurveSettings(today=START), skip_failed=True)
    return 1 if result.failures else 0, list(result.curves), [f.message for f in result.failures]


def command(*options):
    def run(path, capsys, monkeypatch):
        if "--jobs" in options:  # a range of each date, so that two worker processes read the file
            monkeypatch.setattr(file_ranges, "range_dates", lambda dates, workers: 1)
        status = cli.main(["--history", path, "--skip-failed", "--no-progress", *options])
        captured = capsys.readouterr()
        if "json" in options:
            document = json.loads(captured.out)
            days = [curve["date"] for curve in document["curves"]]
            messages = [failure["error"] for failure in document["failed"]]
        else:
            days = list(dict.fromkeys(line.split(",")[0] for line in captured.out.splitlines()[1:]))
            messages = [line.split(": ", 1)[1] for line in captured.err.splitlines()[1:]]
        return status, [type(FIRST).fromisoformat(day) for day in days], messages
    return run


PATHS = {
    "read whole": read_whole,
    "streamed": streamed,
    "command": command(),
    "command, worker processes": command("--jobs", "2"),
    "command, JSON": command("--format", "json"),
}


@pytest.mark.parametrize("path_name", list(PATHS))
@pytest.mark.parametrize("bad", list(BAD_ROWS))
def test_a_bad_row_fails_its_date_alone_on_every_path(tmp_path, capsys, monkeypatch, bad, path_name):
    row, message = BAD_ROWS[bad]
    path = history_with(tmp_path, row)
    status, days, messages = PATHS[path_name](path, capsys, monkeypatch)
    assert (status, days) == (1, [FIRST, LAST])
    assert len(messages) == 1 and messages[0].startswith(f"{path}, line {BAD_LINE}{message}"), messages


def test_a_bad_row_without_skip_failed_stops_at_its_date_naming_it(tmp_path, capsys):
    path = history_with(tmp_path, b"swap,ON,0.04")
    assert cli.main(["--history", path, "--no-progress"]) == 1
    captured = capsys.readouterr()
    assert {line.split(",")[0] for line in captured.out.splitlines()[1:]} == {FIRST.isoformat()}
    assert captured.err == (f"ostrel-curve: error: {path}, line {BAD_LINE}, field 'maturity': only a deposit has "
                            "the maturity ON: not swap ON\n")


@pytest.mark.parametrize("row, message", [
    ("2024-01-0\udcff,deposit,3M,0.05", "field 'date': cannot be read: the byte 0xff is not UTF-8 text"),
    ("2024-01-0" + "3" * (MAX_LINE_BYTES + 1) + ",deposit,3M,0.05", f"longer than {MAX_LINE_BYTES} bytes"),
], ids=["a byte that is not UTF-8", "a line over the limit"])
def test_a_row_whose_date_cannot_be_read_fails_as_its_line(tmp_path, row, message):
    """The row has no date to fail: it fails alone, and its line says why."""
    path = history_with(tmp_path, b"deposit,3M,0.05")
    with open(path, "ab") as more:
        more.write(row.encode("utf-8", "surrogateescape") + b"\n")
    for items in (list(read_history(path).items()) + [(None, e) for e in read_history(path).unreadable],
                  list(stream_history(path))):
        unreadable = [str(error) for day, error in items if day is None]
        assert unreadable == [f"{path}, line {BAD_LINE + 60}{', ' if 'field' in message else ': '}{message}"]
        assert [day for day, quotes in items if isinstance(quotes, list)] == list(HISTORY)


@pytest.mark.parametrize("header", [b"date,kind,maturity\xff,rate", b"date,kind,maturity,rate," + b"x" * (2 << 20)],
                         ids=["a byte that is not UTF-8", "a line over the limit"])
def test_a_header_that_cannot_be_read_is_the_files_error(tmp_path, header):
    path = tmp_path / "history.csv"
    path.write_bytes(header + b"\n2024-01-02,deposit,3M,0.05\n")
    for read in (read_history, lambda p: list(stream_history(p))):
        with pytest.raises(QuoteError, match=rf"^{path}, line 1"):
            read(path)


@pytest.mark.parametrize("row, message", [
    ("swap,ON,0.04", "line 3, field 'maturity': only a deposit has the maturity ON: not swap ON"),
    ("fra,2Y,0.04", "line 3, field 'maturity': a FRA, and only a FRA, has a maturity AxB such as 3x6: not fra 2Y"),
    ("swap,2Y\udcff,0.04", "line 3, field 'maturity': cannot be read: the byte 0xff is not UTF-8 text"),
], ids=["swap ON", "fra 2Y", "a byte that is not UTF-8"])
def test_a_quote_file_names_the_row_that_cannot_be_used_and_prints_no_curve(tmp_path, capsys, row, message):
    path = tmp_path / "quotes.csv"
    path.write_bytes(f"kind,maturity,rate\ndeposit,3M,0.05\n{row}\n".encode("utf-8", "surrogateescape"))
    with pytest.raises(QuoteError, match=f"^{path}, {message}"):
        read_quotes(path)
    assert cli.main([str(path), "--today", "2024-01-02"]) == 1
    captured = capsys.readouterr()
    assert (captured.out, captured.err) == ("", f"ostrel-curve: error: {path}, {message}\n")


@pytest.mark.parametrize("kind, maturity", [
    ("swap", Overnight("ON")), ("ois", Overnight("TN")), ("fra", Tenor(2, "Y")), ("deposit", ForwardMonths(3, 6)),
    ("swap", ContractMonth(3, 2024, 6)), ("future", Tenor(3, "M")), ("deposit", Dated(Tenor(1, "Y"), Tenor(2, "Y"))),
    ("basis", Dated(Tenor(1, "Y"), Tenor(2, "Y"))),
])
def test_an_instrument_whose_kind_does_not_fit_its_maturity_is_a_quote_error(kind, maturity):
    with pytest.raises(QuoteError, match=f"not {kind} {maturity}$"):
        Instrument(kind, maturity, 0.04)
