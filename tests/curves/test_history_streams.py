"""Histories read as a stream from a file in date order: the reader against
read_history, the dates it refuses, the chunks out at a time, and the command's
--output file, written whole or not at all."""
import datetime as dt
import os
from pathlib import Path
from concurrent.futures import Executor, Future

import pytest
from sample_inputs import HISTORY, SETTINGS, START, failing_history, write_history

from ostrel_curves import QuoteError, build_history, cli, read_history, sample_history, stream_history
from ostrel_curves.batch import history as history_module
from ostrel_curves.model import quotes as quotes_module
from ostrel_curves.batch.history import Failure, iter_history
from ostrel_curves.model.quotes import HistoryScan, scan_history

HEADER = "date,kind,maturity,rate\n"
GOOD = "2024-01-02,deposit,3M,0.05\n2024-01-02,swap,2Y,0.045\n2024-01-03,deposit,3M,0.051\n"


def numbers(items):
    return [(item.today, item.message) if isinstance(item, Failure) else
            (item.today, [(p.instrument, p.date, p.zero_rate, p.discount_factor) for p in item.pillars])
            for item in items]


def comparable(quotes):
    """A date's quotes, or its error's message: errors compare by identity."""
    return str(quotes) if isinstance(quotes, QuoteError) else quotes


# Files in date order, each read by both readers: (name, text after the header).
IN_ORDER = [
    ("plain", GOOD),
    ("a bad row fails its date", "2024-01-02,deposit,3M,0.05\n2024-01-02,deposit,1M,0,05\n"
                                 "2024-01-02,swap,2Y,oops\n2024-01-03,deposit,3M,0.051\n"),
    ("a date that cannot be read", "2024-01-02,deposit,3M,0.05\n2024-1-3,deposit,3M,0.05\n"
                                   "2024-01-04,deposit,3M,0.05\n"),
    ("a future", "2024-01-02,future,3M:2024-06,95.1\n2024-01-02,swap,2Y,0.045\n"),
    ("empty lines and CRLF", "2024-01-02,deposit,3M,0.05\r\n\r\n2024-01-03,deposit,3M,0.051\r\n"),
]


@pytest.mark.parametrize("rows", [rows for _, rows in IN_ORDER], ids=[name for name, _ in IN_ORDER])
@pytest.mark.parametrize("bom", ["", "\ufeff"], ids=["utf-8", "byte-order mark"])
def test_the_stream_reads_a_file_in_date_order_as_read_history_does(tmp_path, rows, bom):
    path = tmp_path / "history.csv"
    path.write_bytes((bom + HEADER + rows).encode())
    whole = read_history(path)
    streamed = list(stream_history(path))
    assert [(day, comparable(quotes)) for day, quotes in streamed if day is not None] == [
        (day, comparable(quotes)) for day, quotes in whole.items()]
    assert [str(error) for day, error in streamed if day is None] == [str(error) for error in whole.unreadable]


def test_a_sample_history_streams_whole(tmp_path):
    path = write_history(tmp_path / "history.csv", HISTORY)
    assert dict(stream_history(path)) == HISTORY


@pytest.mark.parametrize("rows, line, day, after", [
    ("2024-01-03,deposit,3M,0.05\n2024-01-02,deposit,3M,0.05\n", 3, "2024-01-02", "2024-01-03"),
    (GOOD + "2024-01-02,swap,5Y,0.04\n", 5, "2024-01-02", "2024-01-03"),
], ids=["a date before the one above", "a date repeated after another"])
def test_a_date_out_of_order_stops_the_stream_naming_its_line(tmp_path, rows, line, day, after):
    path = tmp_path / "history.csv"
    path.write_text(HEADER + rows)
    with pytest.raises(QuoteError, match=rf"history.csv, line {line}: the date {day} comes after {after}: "):
        list(stream_history(path))


@pytest.mark.parametrize("rows, scan", [
    (GOOD, HistoryScan(2, False, ((24, 2), (76, 4)))),
    ("2024-01-02,FUTURE,3M:2024-06,95.1\n", HistoryScan(1, True, ((24, 2),))),
    ("2024-01-03,deposit,3M,0.05\n2024-01-02,deposit,3M,0.05\n", None),
    (GOOD + "2024-01-02,swap,5Y,0.04\n", None),
    ("2024-01-02,deposit,3M,0.05\n2024-1-3,deposit,3M,0.05\n", None),
    ('2024-01-02,deposit,"3M",0.05\n', None),
    ("2024-01-02,deposit\n", HistoryScan(1, False, ((24, 2),))),
    ("\n2024-01-02\n", HistoryScan(1, False, ((25, 3),))),
    (",deposit,3M,0.05\n", None),
    ("", None),
], ids=["in order", "a future", "out of order", "repeated", "a date that cannot be read", "a quoted field",
        "a short row", "a date alone", "no date", "no rows"])
def test_only_a_file_that_streams_as_it_reads_whole_is_streamed(tmp_path, rows, scan):
    path = tmp_path / "history.csv"
    path.write_text(HEADER + rows)
    found = scan_history(path)
    assert (found and found._replace(identity=None)) == scan


def test_a_long_file_notes_fewer_starts_of_dates_the_longer_it_is(tmp_path, monkeypatch):
    monkeypatch.setattr(quotes_module, "MAX_DATE_STARTS", 4)
    path = write_history(tmp_path / "history.csv", sample_history(START, 10))
    lines = Path(path).read_bytes().splitlines(keepends=True)
    offsets = [sum(map(len, lines[:line - 1])) for line in range(1, len(lines) + 1)]
    scan = scan_history(path)
    assert (scan.dates, scan.stride) == (10, 4)
    assert scan.starts == tuple((offsets[line - 1], line) for line in (2, 2 + 4 * 30, 2 + 8 * 30))


def test_a_file_that_cannot_be_read_is_left_to_read_history(tmp_path):
    assert scan_history(tmp_path / "missing.csv") is None
    assert scan_history(tmp_path) is None


@pytest.mark.parametrize("jobs, chunk_size", [(1, None), (2, 2)], ids=["one process", "two workers"])
def test_a_streamed_history_builds_the_curves_of_the_history_read_whole(tmp_path, jobs, chunk_size):
    history, *_ = failing_history()
    path = write_history(tmp_path / "history.csv", history)
    with open(path, "a") as more:
        more.write("2999-01-01,deposit,1M,0,05\n")  # a bad row: its date fails
    whole = build_history(read_history(path), SETTINGS, skip_failed=True)
    streamed = list(iter_history(stream_history(path), SETTINGS, jobs=jobs, chunk_size=chunk_size,
                                 skip_failed=True))
    assert numbers(streamed) == numbers(sorted([*whole.curves.values(), *whole.failures], key=lambda i: i.today))
    assert sum(isinstance(item, Failure) for item in streamed) == 3


def test_rows_without_a_date_fail_in_their_place_in_a_stream(tmp_path):
    path = tmp_path / "history.csv"
    path.write_text(HEADER + "2024-01-02,deposit,3M,0.05\n2024-1-3,deposit,3M,0.05\n2024-01-04,deposit,3M,0.05\n"
                    "nodate,deposit,3M,0.05\n")
    items = list(iter_history(stream_history(path), SETTINGS, skip_failed=True))
    assert [(item.today, isinstance(item, Failure)) for item in items] == [
        (dt.date(2024, 1, 2), False), (None, True), (dt.date(2024, 1, 4), False), (None, True)]
    assert items[1].message.startswith(f"{path}, line 3, field 'date': '2024-1-3' is not a date")
    with pytest.raises(history_module.CurveBuildError, match="line 3"):
        list(iter_history(stream_history(path), SETTINGS))


@pytest.mark.parametrize("days", [[START, START], [START + dt.timedelta(days=1), START]],
                         ids=["repeated", "decreasing"])
def test_a_stream_whose_dates_do_not_increase_is_refused(days):
    with pytest.raises(ValueError, match=f"the history's dates must increase: {days[1]} comes after {days[0]}"):
        list(iter_history(((day, HISTORY[START]) for day in days), SETTINGS))


class CountingExecutor(Executor):
    """Runs each chunk as it is submitted, and counts the futures whose result
    the caller has not yet taken: the chunks out at once."""

    def __init__(self):
        self.out = self.most = 0

    def submit(self, fn, /, *args, **kwargs):
        future = Future()
        future.set_result(fn(*args, **kwargs))
        self.out += 1
        self.most = max(self.most, self.out)
        taken = future.result

        def result(timeout=None):
            self.out -= 1
            return taken(timeout)

        future.result = result
        return future


class ReadCounter:
    """A stream of the sample history that counts the dates read from it."""

    def __init__(self, dates):
        self.read = 0
        self.items = iter(sample_history(START, dates).items())

    def __iter__(self):
        return self

    def __next__(self):
        item = next(self.items)
        self.read += 1
        return item


@pytest.mark.parametrize("pool", ["executor", "own", "one process"])
def test_a_stream_is_read_only_a_few_chunks_ahead_of_the_curves_given(pool):
    stream, executor = ReadCounter(200), CountingExecutor()
    jobs, chunk_size = (1 if pool == "one process" else 2), 5
    options = {"executor": executor} if pool == "executor" else {}
    ahead = []
    for item in iter_history(stream, SETTINGS, jobs=jobs, chunk_size=chunk_size, **options):
        ahead.append(stream.read - len(ahead) - 1)
    assert len(ahead) == 200
    # the chunks out, and the one being read when the window is full
    window = history_module.CHUNKS_OUT_PER_WORKER * jobs if pool != "one process" else 1
    assert max(ahead) <= (window + 1) * chunk_size
    if pool == "executor":
        assert executor.most == history_module.CHUNKS_OUT_PER_WORKER * jobs


def test_the_command_streams_a_file_in_date_order_and_reads_any_other_whole(tmp_path, monkeypatch, capsys):
    read_whole = []

    def recorded(path):
        read_whole.append(path)
        return read_history(path)

    monkeypatch.setattr(cli, "read_history", recorded)
    days = sorted(HISTORY)[:12]
    printed = []
    for name, order in (("ordered.csv", days), ("reversed.csv", days[::-1])):
        path = write_history(tmp_path / name, {day: HISTORY[day] for day in order})
        assert cli.main(["--history", path, "--jobs", "2"]) == 0
        printed.append(capsys.readouterr().out)
    assert read_whole == [str(tmp_path / "reversed.csv")]
    assert printed[0] == printed[1] and len(printed[0].splitlines()) == 1 + 12 * 30


@pytest.mark.parametrize("options", [[], ["--jobs", "2"], ["--format", "json"], ["--dates", "2030-01-02"]],
                         ids=["csv", "two workers", "json", "dates"])
def test_output_writes_what_standard_output_gets(tmp_path, capsys, options):
    path = write_history(tmp_path / "history.csv", HISTORY)
    assert cli.main(["--history", path, *options]) == 0
    printed = capsys.readouterr().out
    output = tmp_path / "curves.csv"
    assert cli.main(["--history", path, "--output", str(output), *options]) == 0
    assert capsys.readouterr().out == ""
    assert output.read_bytes() == printed.encode()
    assert sorted(entry.name for entry in tmp_path.iterdir()) == ["curves.csv", "history.csv"]  # nothing partial


def test_output_of_a_single_curve(tmp_path, capsys):
    assert cli.main(["--format", "csv"]) == 0
    printed = capsys.readouterr().out
    assert cli.main(["--format", "csv", "--output", str(tmp_path / "curve.csv")]) == 0
    assert (tmp_path / "curve.csv").read_text() == printed


@pytest.mark.parametrize("unsorted", [False, True], ids=["streamed", "read whole"])
@pytest.mark.parametrize("before", [None, "an older file\n"], ids=["new file", "file there before"])
def test_a_history_that_stops_at_a_failed_date_leaves_no_output(tmp_path, capsys, unsorted, before):
    history, first_bad, _ = failing_history()
    days = sorted(history, reverse=unsorted)
    path = write_history(tmp_path / "history.csv", {day: history[day] for day in days})
    output = tmp_path / "curves.csv"
    if before is not None:
        output.write_text(before)
    assert cli.main(["--history", path, "--output", str(output), "--jobs", "2"]) == 1
    err = capsys.readouterr().err
    assert err.startswith(f"ostrel-curve: error: curve of {first_bad}: swap 2Y")
    assert err.endswith(f"; {output} not written\n")
    assert sorted(entry.name for entry in tmp_path.iterdir()) == sorted(
        ["history.csv"] + ([] if before is None else ["curves.csv"]))
    if before is not None:
        assert output.read_text() == before


def test_skipped_dates_still_write_the_output(tmp_path, capsys):
    history, first_bad, second_bad = failing_history()
    path = write_history(tmp_path / "history.csv", history)
    output = tmp_path / "curves.csv"
    assert cli.main(["--history", path, "--output", str(output), "--skip-failed"]) == 1
    assert f"  {first_bad}: curve of {first_bad}" in capsys.readouterr().err
    written = {line.split(",")[0] for line in output.read_text().splitlines()[1:]}
    assert written == {str(day) for day in history} - {str(first_bad), str(second_bad)}


def test_an_output_that_cannot_be_written_is_refused_before_the_history_is_read(tmp_path, capsys):
    output = tmp_path / "no-such-directory" / "curves.csv"
    assert cli.main(["--history", str(tmp_path / "missing.csv"), "--output", str(output)]) == 1
    assert capsys.readouterr().err == (f"ostrel-curve: error: {output}: cannot be written: "
                                       "No such file or directory\n")


def test_the_output_file_is_made_as_the_shell_would_make_it(tmp_path, capsys):
    path = write_history(tmp_path / "history.csv", dict(list(HISTORY.items())[:2]))
    mask = os.umask(0o022)
    try:
        assert cli.main(["--history", path, "--output", str(tmp_path / "curves.csv")]) == 0
    finally:
        os.umask(mask)
    assert (tmp_path / "curves.csv").stat().st_mode & 0o777 == 0o644
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("spelling", ["same", "another spelling", "a link to it"])
def test_an_output_over_the_history_it_reads_is_a_usage_error(tmp_path, capsys, spelling):
    path = write_history(tmp_path / "history.csv", dict(list(HISTORY.items())[:2]))
    before = (tmp_path / "history.csv").read_bytes()
    output = {"same": path, "another spelling": str(tmp_path / "." / ".." / tmp_path.name / "history.csv"),
              "a link to it": str(tmp_path / "link.csv")}[spelling]
    if spelling == "a link to it":
        os.symlink(tmp_path / "history.csv", output)
    with pytest.raises(SystemExit) as stopped:
        cli.main(["--history", path, "--output", output])
    assert stopped.value.code == 2
    assert f"argument --output: {output} is the --history file" in capsys.readouterr().err
    assert (tmp_path / "history.csv").read_bytes() == before


def test_an_output_through_a_link_writes_the_linked_file_and_keeps_the_link(tmp_path, capsys):
    path = write_history(tmp_path / "history.csv", dict(list(HISTORY.items())[:2]))
    (tmp_path / "target.csv").write_text("old\n")
    os.symlink("target.csv", tmp_path / "link.csv")
    assert cli.main(["--history", path, "--output", str(tmp_path / "link.csv")]) == 0
    assert (tmp_path / "link.csv").is_symlink()
    assert (tmp_path / "target.csv").read_text().startswith("date,")


def _a_link_to_itself(tmp_path):
    os.symlink("loop.csv", tmp_path / "loop.csv")
    return str(tmp_path / "loop.csv"), "a loop of symbolic links, which leads to no file"


def _two_links_to_each_other(tmp_path):
    os.symlink("b.csv", tmp_path / "a.csv")
    os.symlink("a.csv", tmp_path / "b.csv")
    return str(tmp_path / "a.csv"), "a loop of symbolic links"


def _a_file_in_a_loop(tmp_path):
    os.symlink("loop", tmp_path / "loop")
    return str(tmp_path / "loop" / "curves.csv"), "a loop of symbolic links"


def _a_slash_after_a_file(tmp_path):
    (tmp_path / "curves.csv").write_text("old\n")
    return str(tmp_path / "curves.csv") + "/", "ends in a slash: it names a directory, not a file"


def _a_slash_after_a_new_name(tmp_path):
    return str(tmp_path / "curves.csv") + "/", "ends in a slash"


@pytest.mark.parametrize("history", [True, False], ids=["history", "curve"])
@pytest.mark.parametrize("make", [_a_link_to_itself, _two_links_to_each_other, _a_file_in_a_loop,
                                  _a_slash_after_a_file, _a_slash_after_a_new_name],
                         ids=["a link to itself", "two links to each other", "a file in a loop",
                              "a slash after a file", "a slash after a new name"])
def test_an_output_that_leads_to_no_file_is_a_usage_error_and_nothing_is_written(tmp_path, capsys, make, history):
    """Before, a link's loop was replaced by the output, and x.csv/ wrote x.csv."""
    path = write_history(tmp_path / "history.csv", dict(list(HISTORY.items())[:2]))
    output, message = make(tmp_path)
    before = {entry.name: (entry.is_symlink(), os.readlink(entry) if entry.is_symlink() else entry.read_bytes())
              for entry in tmp_path.iterdir()}
    with pytest.raises(SystemExit) as stopped:
        cli.main(["--history", path, "--output", output] if history else ["--today", "2024-01-02", "--output", output])
    assert stopped.value.code == 2
    captured = capsys.readouterr()
    assert captured.out == "" and f"ostrel-curve: error: argument --output: {output}" in captured.err
    assert message in captured.err
    assert {entry.name: (entry.is_symlink(), os.readlink(entry) if entry.is_symlink() else entry.read_bytes())
            for entry in tmp_path.iterdir()} == before


def test_a_file_there_before_keeps_its_mode(tmp_path, capsys):
    path = write_history(tmp_path / "history.csv", dict(list(HISTORY.items())[:2]))
    output = tmp_path / "private.csv"
    output.write_text("old\n")
    output.chmod(0o600)
    assert cli.main(["--history", path, "--output", str(output)]) == 0
    assert output.stat().st_mode & 0o777 == 0o600 and output.read_text().startswith("date,")


def test_an_output_that_is_a_directory_is_refused_before_the_history_is_read(tmp_path, capsys):
    (tmp_path / "out").mkdir()
    assert cli.main(["--history", str(tmp_path / "missing.csv"), "--output", str(tmp_path / "out")]) == 1
    assert capsys.readouterr().err == f"ostrel-curve: error: {tmp_path / 'out'}: cannot be written: Is a directory\n"


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="FIFOs are POSIX")
def test_a_fifo_as_output_is_written_as_it_is(tmp_path, capsys):
    """Not replaced by a file: its reader gets what standard output would."""
    import threading
    path = write_history(tmp_path / "history.csv", dict(list(HISTORY.items())[:2]))
    assert cli.main(["--history", path]) == 0
    printed = capsys.readouterr().out
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()))
    reader.start()
    assert cli.main(["--history", path, "--output", str(fifo)]) == 0
    reader.join(30)
    assert received == [printed.encode()]
    assert fifo.is_fifo()


def test_an_output_whose_name_is_as_long_as_names_go(tmp_path, capsys):
    path = write_history(tmp_path / "history.csv", dict(list(HISTORY.items())[:2]))
    output = tmp_path / ("c" * 251 + ".csv")
    assert cli.main(["--history", path, "--output", str(output)]) == 0
    assert output.read_text().startswith("date,")
