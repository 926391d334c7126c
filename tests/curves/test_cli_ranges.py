"""ostrel-curve --history with workers that each read, build and write a byte
range of a file in date order: the same output as one process, whatever the
ranges, the file's own lines in messages, the failed dates, a worker killed,
and --output written whole or not at all."""
import datetime as dt
import functools
import os
import tempfile

import pytest
from sample_inputs import START, killed_the_first_times, write_history

from ostrel_curves import cli, sample_history
from ostrel_curves.batch import file_ranges
from ostrel_curves.batch import history as history_module
from ostrel_curves.batch import worker_pool

DAYS = 20
ONE_DAY = dt.timedelta(days=1)
QUOTES = 30  # a date's rows in sample_history


def unsolvable(text):
    """Date 15's 2Y swap at 9.0, which no curve reproduces: the solver's own error is its cause."""
    lines = text.split("\n")
    swap_2y = next(i for i in range(1 + 15 * QUOTES, 1 + 16 * QUOTES) if ",swap,2Y," in lines[i])
    lines[swap_2y] = lines[swap_2y].rsplit(",", 1)[0] + ",9.0"
    return "\n".join(lines)


def bad_rows(text):
    """Date 10's first row with a decimal comma (its date fails as that row), and date 15 unsolvable."""
    lines = unsolvable(text).split("\n")
    first_of_10 = 1 + 10 * QUOTES
    lines[first_of_10] = lines[first_of_10].rsplit(",", 1)[0] + ",0,05"
    return "\n".join(lines)


def blank_lines(text):
    """A blank line before each date, and two in the middle of date 3."""
    lines = text.split("\n")
    spaced = [("\n" if i % QUOTES == 1 else "") + line for i, line in enumerate(lines)]
    spaced[1 + 3 * QUOTES + 7] += "\n\n"
    return "\n".join(spaced)


FILES = {
    "plain": lambda text: text,
    "bad rows": bad_rows,
    "unsolvable": unsolvable,
    "blank lines": blank_lines,
    "CRLF": lambda text: text.replace("\n", "\r\n"),
    "byte-order mark": lambda text: "\ufeff" + text,
}


@pytest.fixture(scope="module")
def plain_text(tmp_path_factory):
    path = write_history(tmp_path_factory.mktemp("history") / "history.csv", sample_history(START, DAYS))
    with open(path, newline="") as file:
        return file.read()


def write(tmp_path, text):
    path = tmp_path / "history.csv"
    path.write_bytes(text.encode())
    return str(path)


@pytest.fixture
def ranges_of(monkeypatch):
    """Sets the dates of each range; records the sizes asked for, so that a
    test knows the ranges were made."""
    asked = []

    def use(size):
        def fixed(dates, workers):
            asked.append((dates, workers))
            return size or real(dates, workers)

        monkeypatch.setattr(file_ranges, "range_dates", fixed)
        return asked

    real = file_ranges.range_dates
    return use


def run(capsys, path, *options):
    status = cli.main(["--history", path, "--no-progress", *options])
    captured = capsys.readouterr()
    return status, captured.out, captured.err


@pytest.mark.parametrize("options", [[], ["--skip-failed"], ["--dates", "2024-06-03,2030-01-02"]],
                         ids=["stops at a failure", "skip failed", "dates"])
@pytest.mark.parametrize("size", [1, 5, None], ids=["ranges of one date", "ranges of five dates", "default ranges"])
@pytest.mark.parametrize("file", list(FILES))
def test_the_ranges_write_what_one_process_writes(tmp_path, capsys, plain_text, ranges_of, file, size, options):
    path = write(tmp_path, FILES[file](plain_text))
    asked = ranges_of(size)
    alone = run(capsys, path, "--jobs", "1", *options)
    assert asked == []
    assert run(capsys, path, "--jobs", "2", *options) == alone
    assert asked == [(DAYS, 2)]
    status, out, err = alone
    failed = {"bad rows": ["2024-01-16", "2024-01-23"], "unsolvable": ["2024-01-23"]}.get(file, [])
    if not failed:
        assert (status, err) == (0, "") and len(out.splitlines()) == 1 + DAYS * (2 if "--dates" in options else QUOTES)
    elif options == ["--skip-failed"]:
        assert status == 1 and [line[2:12] for line in err.splitlines()[1:]] == failed
    else:  # the run stops at the first failed date, its rows before it written
        assert status == 1 and out.splitlines()[-1].startswith(f"{dt.date.fromisoformat(failed[0]) - ONE_DAY},")
        assert ("line 302: 5 fields" in err) if file == "bad rows" else ("(" in err and "opposite signs" in err)


@pytest.mark.parametrize("size", [5, 6], ids=["the row begins a range", "the row within a range"])
def test_a_failure_deep_in_the_file_names_its_own_line(tmp_path, capsys, ranges_of, size):
    days = 60
    history = sample_history(START, days)
    path = write_history(tmp_path / "history.csv", history)
    with open(path) as file:
        lines = file.read().split("\n")
    day, bad = sorted(history)[45], 2 + 45 * QUOTES + 2  # the third row of date 45
    lines[bad - 1] = lines[bad - 1].rsplit(",", 1)[0] + ",0,05"
    with open(path, "w") as file:
        file.write("\n".join(lines))
    ranges_of(size)
    status, out, err = run(capsys, path, "--jobs", "2", "--skip-failed")
    assert status == 1
    assert err.splitlines() == ["ostrel-curve: 1 date(s) failed:", f"  {day}: {path}, line {bad}: 5 fields where "
                                "the header names 4 (rates take a decimal point: 0.0535)"]
    assert [line.split(",")[0] for line in out.splitlines()[1::QUOTES]] == [str(d) for d in history if d != day]


REAL_BUILD_RANGE = file_ranges.build_range


def _build_range_or_be_killed(job, part, *, victim, marker, kills):
    """build_range, except that a worker given the range starting at line
    `victim` is killed (SIGKILL, as by the out-of-memory killer) the first
    `kills` times."""
    if part.first_line == victim:
        killed_the_first_times(marker, kills)
    return REAL_BUILD_RANGE(job, part)


@pytest.mark.parametrize("skip_failed", [True, False], ids=["skip failed", "stops at a failure"])
@pytest.mark.parametrize("kills", [1, 2], ids=["killed-once", "killed-on-retry-too"])
def test_a_killed_worker_loses_only_its_own_range(monkeypatch, tmp_path, capsys, plain_text, ranges_of, kills,
                                                  skip_failed):
    path = write(tmp_path, plain_text)
    options = ["--skip-failed"] if skip_failed else []
    _, alone, _ = run(capsys, path, "--jobs", "1", *options)
    ranges_of(5)
    victim = 2 + 10 * QUOTES  # the third range, dates 10 to 14
    monkeypatch.setattr(file_ranges, "build_range", functools.partial(
        _build_range_or_be_killed, victim=victim, marker=tmp_path / "kills", kills=kills))
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path / "scratch"))
    (tmp_path / "scratch").mkdir()
    status, out, err = run(capsys, path, "--jobs", "2", *options)
    assert (tmp_path / "kills").read_text() == "x" * kills
    assert list((tmp_path / "scratch").iterdir()) == []
    if kills == 1:
        assert (status, out, err) == (0, alone, "")
        return
    lost = sorted(sample_history(START, DAYS))[10:15]
    message = "the worker process building it ended abruptly, and again when retried"
    rows = alone.splitlines(keepends=True)
    kept = [row for row in rows if row[:10] not in map(str, lost)] if skip_failed else rows[:1 + 10 * QUOTES]
    assert (status, out) == (1, "".join(kept))
    if skip_failed:
        assert err.splitlines() == [f"ostrel-curve: {len(lost)} date(s) failed:",
                                    *(f"  {day}: curve of {day}: {message}" for day in lost)]
    else:
        assert err == f"ostrel-curve: error: curve of {lost[0]}: {message}\n"


@pytest.mark.parametrize("before", [None, "an older file\n"], ids=["new file", "file there before"])
def test_a_run_that_stops_at_a_failed_date_leaves_no_output_and_no_file_of_its_workers(
        tmp_path, capsys, plain_text, ranges_of, monkeypatch, before):
    path = write(tmp_path, bad_rows(plain_text))
    output = tmp_path / "curves.csv"
    if before is not None:
        output.write_text(before)
    ranges_of(3)
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path / "scratch"))
    (tmp_path / "scratch").mkdir()
    status, out, err = run(capsys, path, "--jobs", "2", "--output", str(output))
    assert (status, out) == (1, "")
    assert err.startswith(f"ostrel-curve: error: {path}, line 302: 5 fields") and err.endswith(
        f"; {output} not written\n")
    assert (output.read_text() if output.exists() else None) == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["curves.csv"] * (before is not None) + [
        "history.csv", "scratch"]  # no partial file beside it
    assert list((tmp_path / "scratch").iterdir()) == []


def test_the_progress_bar_counts_dates(tmp_path, capsys, plain_text, ranges_of, monkeypatch):
    monkeypatch.setattr(history_module, "PROGRESS_DELAY", 0)
    ranges_of(3)
    assert cli.main(["--history", write(tmp_path, plain_text), "--jobs", "2", "--progress"]) == 0
    assert f"{DAYS}/{DAYS}" in capsys.readouterr().err


@pytest.mark.parametrize("dates, jobs", [(10, 1), (file_ranges.RANGES_POOL_THRESHOLD - 1, 1),
                                         (file_ranges.RANGES_POOL_THRESHOLD, "cores"), (1_000_000, "cores")])
def test_the_command_starts_workers_for_a_file_of_a_few_hundred_dates(monkeypatch, dates, jobs):
    monkeypatch.setattr(file_ranges, "available_cores", lambda: 2)
    assert file_ranges.default_jobs(dates) == (2 if jobs == "cores" else 1)


def test_a_file_of_one_range_starts_no_pool(tmp_path, capsys, plain_text, ranges_of, monkeypatch):
    def no_pool(*args, **kwargs):
        raise AssertionError("a pool started for one range")

    ranges_of(DAYS)
    monkeypatch.setattr(worker_pool, "ProcessPoolExecutor", no_pool)
    path = write(tmp_path, plain_text)
    assert run(capsys, path, "--jobs", "2") == run(capsys, path, "--jobs", "1")


def _write_in_place(path, text):
    before = os.stat(path)
    with open(path, "w", newline="") as file:  # as an editor or a feed would write it
        file.write(text)
    if len(text) == before.st_size:  # the same size: a tool that keeps the file's time sets it back
        os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))


def _a_digit_changed(rows):
    """The last rate's last digit changed: the same size, another file."""
    last = rows[-1].rstrip("\n")
    return rows[:-1] + [last[:-1] + ("1" if last[-1] != "1" else "2") + "\n"]


def _build_range_after_a_rewrite(job, part, *, victim, rewrite, when):
    """build_range, the file rewritten as the range starting at line `victim`
    is read: `when` "before" it is read or "after"."""
    if part.first_line == victim and when == "before":
        rewrite()
    output = REAL_BUILD_RANGE(job, part)
    if part.first_line == victim and when == "after":
        rewrite()
    return output


@pytest.mark.parametrize("when", ["before", "after"])
@pytest.mark.parametrize("edit", [lambda rows: rows[:1] + rows[2:], lambda rows: rows[:1] + rows[1:2] + rows[1:],
                                  _a_digit_changed],
                         ids=["a row shorter", "a row longer", "a digit changed, its time set back"])
def test_a_file_rewritten_while_its_ranges_are_read_stops_the_run_with_nothing_written(
        monkeypatch, tmp_path, capsys, plain_text, ranges_of, when, edit):
    path = write(tmp_path, plain_text)
    output = tmp_path / "curves.csv"
    rewrite = functools.partial(_write_in_place, path, "".join(edit(plain_text.splitlines(keepends=True))))
    # Ranges of a date: those after the fifth go out only once it is handed
    # back, so that they are read after the file was written.
    ranges_of(1)
    monkeypatch.setattr(file_ranges, "build_range", functools.partial(
        _build_range_after_a_rewrite, victim=2 + 5 * QUOTES, rewrite=rewrite, when=when))
    status, out, err = run(capsys, path, "--jobs", "2", "--output", str(output))
    assert (status, out, output.exists()) == (1, "", False)
    assert err == (f"ostrel-curve: error: {path}: changed while its curves were built: run the command again once "
                   f"it is written; {output} not written\n")


@pytest.mark.parametrize("options", [[], ["--format", "json"]], ids=["worker processes", "threads"])
def test_jobs_beyond_the_cores_are_capped_saying_so_once(monkeypatch, tmp_path, capsys, plain_text, ranges_of,
                                                         options):
    """200 workers on two cores took twice the time and five times the memory of two."""
    monkeypatch.setattr(history_module, "available_cores", lambda: 2)
    asked = ranges_of(1)
    built_with = []
    real_iter_history = cli.iter_history

    def counted(*args, **kwargs):
        built_with.append(kwargs["jobs"])
        return real_iter_history(*args, **kwargs)

    monkeypatch.setattr(cli, "iter_history", counted)
    path = write(tmp_path, plain_text)
    status, out, err = run(capsys, path, "--jobs", "200", *options)
    assert (status, err) == (0, "ostrel-curve: --jobs 200 capped at 2, the cores available\n")
    assert asked + built_with == ([(DAYS, 2)] if not options else [2])
    assert run(capsys, path, "--jobs", "2", *options) == (0, out, "")
