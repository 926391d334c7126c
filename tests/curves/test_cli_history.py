"""ostrel-curve --history: the curves it writes and how they read back, the
failed dates it lists, and its worker processes and the signals that end them."""
import contextlib
import datetime as dt
import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest
from sample_inputs import HISTORY, OVERFLOW_FAILURES, START, failing_history, overflowing_history, write_history

import ostrel_curves
from ostrel_curves import cli, read_history, sample_history
from ostrel_curves.batch import history as history_module
from ostrel_curves.batch import worker_pool


def test_cli_history_writes_every_pillar(tmp_path, capsys):
    path = tmp_path / "history.csv"
    write_history(path, dict(list(HISTORY.items())[:3]))
    assert cli.main(["--history", str(path), "--jobs", "2"]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == "date,kind,maturity,rate,pillar_date,zero_rate,discount_factor"
    assert len(lines) == 1 + 3 * 30
    assert lines[1].startswith(f"2024-01-02,deposit,1W,{HISTORY[START][0].rate},2024-01-11,")


def test_the_history_csv_reads_back_as_its_quote_history(tmp_path, capsys):
    history = sample_history(START, 3)
    source = write_history(tmp_path / "history.csv", history)
    assert cli.main(["--history", source]) == 0
    output = tmp_path / "curves.csv"
    output.write_text(capsys.readouterr().out)
    assert read_history(output) == history


def test_the_history_json_carries_settings_and_units(tmp_path, capsys):
    source = tmp_path / "history.csv"
    source.write_text("date,kind,maturity,rate\n2024-01-02,deposit,3M,0.05\n2024-01-03,deposit,3M,0.051\n")
    assert cli.main(["--history", str(source), "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    assert "today" not in document["settings"] and document["settings"]["spot_lag"] == 2
    assert "CONTINUOUS" in document["units"]["zero_rate"]
    assert document["curves"][1]["pillars"][0]["rate"] == 0.051


@pytest.mark.parametrize("jobs", ["1", "2"])
def test_cli_history_lists_every_failed_date_with_its_instrument_and_cause(tmp_path, capsys, jobs):
    path = tmp_path / "history.csv"
    write_history(path, overflowing_history())
    assert cli.main(["--history", str(path), "--skip-failed", "--jobs", jobs]) == 1
    captured = capsys.readouterr()
    assert captured.err.splitlines() == ["ostrel-curve: 3 date(s) failed:"] + [
        f"  {day}: {message}" + (f" ({cause})" if cause else "") for day, message, cause in OVERFLOW_FAILURES]
    assert sorted({line.split(",")[0] for line in captured.out.splitlines()[1:]}) == ["0001-01-01", "2024-01-02"]


def test_cli_history_skip_failed_lists_failures_and_exits_1(tmp_path, capsys):
    history, first_bad, second_bad = failing_history()
    path = tmp_path / "history.csv"
    write_history(path, history)
    assert cli.main(["--history", str(path), "--skip-failed", "--format", "json"]) == 1
    captured = capsys.readouterr()
    document = json.loads(captured.out)
    assert [c["date"] for c in document["failed"]] == [str(first_bad), str(second_bad)]
    assert len(document["curves"]) == len(history) - 2
    assert f"  {first_bad}: curve of {first_bad}: swap 2Y" in captured.err
    assert cli.main(["--history", str(path)]) == 1
    assert "opposite signs" in capsys.readouterr().err


def test_a_history_that_stops_at_a_date_names_it(tmp_path, capsys):
    path = tmp_path / "h.csv"
    path.write_text("date,kind,maturity,rate\n2024-01-03,deposit,1M,0.05\n"
                    "2024-01-02,deposit,1M,0.05\n2024-01-02,swap,2024-02-04,0.04\n")
    assert cli.main(["--history", str(path)]) == 1
    assert "2024-01-02" in capsys.readouterr().err


@pytest.mark.parametrize("jobs", ["1", "2"])
def test_unreadable_rows_fail_alone_and_the_other_curves_are_printed(tmp_path, capsys, jobs):
    history = sample_history(START, 60)  # two chunks of dates
    path = tmp_path / "history.csv"
    write_history(path, history)
    rows = 1 + 60 * 30
    with path.open("a") as more:
        more.write("2024-01-05,deposit,1M,0,05\n"  # a decimal comma in a date that has good rows
                   "2024-1-5,deposit,1M,0.05\n"  # no date to fail
                   "2204-01-05,deposit,1M,0.05\n")  # beyond the holiday data, in a chunk with good dates
    assert cli.main(["--history", str(path), "--skip-failed", "--calendar", "target", "--jobs", jobs]) == 1
    captured = capsys.readouterr()
    failed = captured.err.splitlines()
    assert failed[:4] == [
        "ostrel-curve: 3 date(s) failed:",
        f"  {path}, line {rows + 2}, field 'date': '2024-1-5' is not a date in the form YYYY-MM-DD",
        f"  2024-01-05: {path}, line {rows + 1}: 5 fields where the header names 4 "
        "(rates take a decimal point: 0.0535)",
        failed[3],
    ]
    assert failed[3].startswith("  2204-01-05: curve of 2204-01-05: the holiday data of XECB covers the years "
                                "1999 to 2100, not 2204 to ")
    assert len(failed) == 4
    printed = {line.split(",")[0] for line in captured.out.splitlines()[1:]}
    assert printed == {str(day) for day in history} - {"2024-01-05"}


# Worker processes of a history batch and the signals that end its parent.

linux_only = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads processes from /proc")


def process_state(pid):
    """The state letter of a process (R, S, Z, ...), or None once it is gone."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return None


def alive(pid):
    return process_state(pid) not in (None, "Z")


def children(pid):
    found = []
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            if int(stat.read_text().rsplit(")", 1)[1].split()[1]) == pid:
                found.append(int(stat.parent.name))
        except (OSError, IndexError, ValueError):
            continue
    return found


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.01)
    return condition()


@pytest.fixture(scope="module")
def long_history(tmp_path_factory):
    """Enough dates to keep two workers busy for a few seconds."""
    return write_history(tmp_path_factory.mktemp("history") / "history.csv", sample_history(dt.date(2000, 1, 3), 6000))


@pytest.fixture
def batch(long_history, tmp_path):
    """Starts `ostrel-curve --history ... --jobs 2` in a session of its own and
    returns it with its two workers once both run; ends any process left."""
    (tmp_path / "scratch").mkdir()  # the temporary directory of the batch
    env = {**os.environ, "TMPDIR": str(tmp_path / "scratch"), "PYTHONPATH": os.pathsep.join(
        [str(Path(ostrel_curves.__file__).parents[1]), os.environ.get("PYTHONPATH", "")])}
    # Files, not pipes: a worker that outlived the parent would hold a pipe open.
    out, err = open(tmp_path / "out", "wb"), open(tmp_path / "err", "wb")
    parent = subprocess.Popen(
        [sys.executable, "-m", "ostrel_curves.cli", "--history", long_history, "--jobs", "2", "--no-progress"],
        stdout=out, stderr=err, env=env, start_new_session=True,
        # A shell's background job (as a test run started with &) ignores Ctrl-C, and so would
        # the command: it starts as from a terminal, Ctrl-C its default.
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    workers = []
    try:
        assert wait_until(lambda: len(children(parent.pid)) == 2, 60), "two workers start"
        workers[:] = children(parent.pid)
        time.sleep(0.3)  # past the workers' start-up
        assert parent.poll() is None, "the batch is still running"
        yield parent, workers, tmp_path / "err"
    finally:
        for process in [parent.pid, *workers]:
            if alive(process):
                os.kill(process, signal.SIGKILL)
        parent.wait()
        out.close()
        err.close()


@linux_only
@pytest.mark.parametrize("signal_number, cleans_up",
                         [(signal.SIGTERM, True), (signal.SIGHUP, True), (signal.SIGKILL, False)],
                         ids=["SIGTERM", "SIGHUP", "SIGKILL"])
def test_workers_do_not_outlive_their_parent(batch, signal_number, cleans_up):
    parent, workers, err = batch
    os.kill(parent.pid, signal_number)
    assert parent.wait(timeout=30) == -signal_number
    assert wait_until(lambda: not any(alive(w) for w in workers), 10), "workers still running after the parent died"
    if cleans_up:  # a parent killed outright has no chance to
        assert list((err.parent / "scratch").iterdir()) == []


@linux_only
def test_ctrl_c_on_a_batch_ends_it_and_its_workers_with_one_line(batch):
    parent, workers, err = batch
    os.killpg(parent.pid, signal.SIGINT)  # as a terminal sends it: to the whole process group
    assert parent.wait(timeout=60) == 130
    assert err.read_text() == "ostrel-curve: interrupted\n"
    assert wait_until(lambda: not any(alive(w) for w in workers), 10)
    assert list((err.parent / "scratch").iterdir()) == []


def _die(parent):
    os._exit(1)  # as a worker killed by the kernel's out-of-memory killer


def test_a_worker_that_dies_is_a_one_line_error(tmp_path, monkeypatch, capsys):
    path = write_history(tmp_path / "h.csv", sample_history(START, 250))
    monkeypatch.setattr(worker_pool, "start_worker", _die)
    assert cli.main(["--history", path, "--jobs", "2", "--skip-failed", "--no-progress"]) == 1
    err = capsys.readouterr().err
    assert err.startswith("ostrel-curve: error:") and len(err.splitlines()) == 1


@linux_only
def test_a_worker_killed_mid_history_loses_no_curve(batch):
    parent, workers, err = batch
    # At whatever it is doing: building, handing back its curves, or, on a fast
    # machine, already done with its share (the API test kills one while it sends).
    with contextlib.suppress(ProcessLookupError):
        os.kill(workers[0], signal.SIGKILL)
    assert parent.wait(timeout=120) == 0
    assert err.read_text() == ""
    lines = (err.parent / "out").read_text().splitlines()
    assert len(lines) == 1 + 6000 * 30
    assert lines[1].startswith("2000-01-03,deposit,1W,") and lines[-1].startswith("2022-12-30,swap,40Y,")
    assert list((err.parent / "scratch").iterdir()) == []


@pytest.mark.parametrize("output_format", ["csv", "json"])
def test_a_pipe_closed_part_way_through_is_an_error(tmp_path, output_format):
    """As `ostrel-curve --history ... | head -c 10` closes it: megabytes of either format."""
    path = write_history(tmp_path / "history.csv", sample_history(START, 500))
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(
        [str(Path(ostrel_curves.__file__).parents[1]), os.environ.get("PYTHONPATH", "")])}
    run = subprocess.Popen([sys.executable, "-m", "ostrel_curves.cli", "--history", str(path), "--format",
                            output_format, "--no-progress"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    assert len(run.stdout.read(10)) == 10
    run.stdout.close()
    err = run.stderr.read().decode()
    assert run.wait(timeout=120) == 1
    assert err == "ostrel-curve: error: cannot write the output: Broken pipe\n"


# A history longer than what is read ahead of a stream to learn its length
# (a chunk per worker, at least 100 dates each), so that only the scan of its
# file can give the progress bar its total.
LONG = 250


@pytest.fixture(scope="module")
def long_histories(tmp_path_factory):
    quotes = [ostrel_curves.Instrument("deposit", "3M", 0.05), ostrel_curves.Instrument("swap", "2Y", 0.045)]
    days = [START + dt.timedelta(days=day) for day in range(LONG)]
    directory = tmp_path_factory.mktemp("long")
    in_order = write_history(directory / "in_order.csv", {day: quotes for day in days})
    backwards = write_history(directory / "backwards.csv", {day: quotes for day in reversed(days)})
    return {"in order": in_order, "backwards": backwards}


@pytest.mark.parametrize("file, options", [
    ("in order", ["--jobs", "1"]),  # a stream in this process
    ("in order", ["--format", "json"]),  # a stream on the default workers
    ("in order", ["--format", "json", "--jobs", "2"]),
    ("in order", ["--jobs", "2"]),  # parts of the file in worker processes
    ("in order", []),
    ("backwards", ["--jobs", "1"]),  # read whole and sorted
    ("backwards", ["--format", "json"]),
])
def test_every_history_mode_shows_its_total_of_dates(monkeypatch, capsys, long_histories, file, options):
    monkeypatch.setattr(history_module, "PROGRESS_DELAY", 0)
    assert cli.main(["--history", long_histories[file], "--progress", *options]) == 0
    err = capsys.readouterr().err
    # tqdm's bar with a total: "n/total" and the time left
    assert f"{LONG}/{LONG} [" in err and "<00:00" in err


def test_a_stream_given_its_total_shows_it(monkeypatch, capsys, long_histories):
    monkeypatch.setattr(history_module, "PROGRESS_DELAY", 0)
    stream = ostrel_curves.stream_history(long_histories["in order"])
    settings = ostrel_curves.CurveSettings(today=START)
    assert len(list(history_module.iter_history(stream, settings, jobs=1, chunk_size=100, progress=True, total=LONG))) == LONG
    assert f"{LONG}/{LONG} [" in capsys.readouterr().err
    # Without it, the bar counts the curves as they come, with no total to reach.
    stream = ostrel_curves.stream_history(long_histories["in order"])
    assert len(list(history_module.iter_history(stream, settings, jobs=1, chunk_size=100, progress=True))) == LONG
    err = capsys.readouterr().err
    assert f"{LONG}curve" in err.replace(" ", "") and f"/{LONG}" not in err


@pytest.mark.parametrize("total", [-1, 2.5, True, "250"])
def test_a_total_that_is_no_count_of_dates_is_refused(total):
    with pytest.raises(ValueError, match=f"total must be a whole number of dates, 0 or more, not {total!r}"):
        next(history_module.iter_history(iter(sample_history(START, 2).items()),
                                         ostrel_curves.CurveSettings(today=START), total=total))


EXAMPLE_HISTORY = str(Path(__file__).parents[2] / "examples" / "quote_history.csv")
# Its one date that fails: a 7Y swap quoted in percent (4.465) among decimals.
FAILING_DAY = "2024-02-14"


@pytest.mark.parametrize("options", [[], ["--jobs", "2"], ["--format", "json"]])
def test_the_example_history_skips_its_failing_date(capsys, options):
    assert cli.main(["--history", EXAMPLE_HISTORY, "--skip-failed", "--no-progress", *options]) == 1
    out, err = capsys.readouterr()
    assert err.splitlines()[:2] == ["ostrel-curve: 1 date(s) failed:", f"  {FAILING_DAY}: curve of {FAILING_DAY}: "
                                    "swap 7Y ending 2031-02-16, quote 4.465: no zero rate in [-1.0, 1.0] reproduces "
                                    "the quote; swap 7Y is quoted at 4.465, and rates are decimals (0.0535 for 5.35%) "
                                    "(brent_solve: f(a) and f(b) must have opposite signs)"]
    if "json" in options:
        document = json.loads(out)
        days = [curve["date"] for curve in document["curves"]]
        assert [failure["date"] for failure in document["failed"]] == [FAILING_DAY]
    else:
        days = sorted({line.split(",")[0] for line in out.splitlines()[1:]})
    assert len(days) == 59 and FAILING_DAY not in days


@pytest.mark.parametrize("options", [[], ["--jobs", "2"], ["--format", "json"]])
def test_the_example_history_stops_at_its_failing_date_without_skip_failed(tmp_path, capsys, options):
    output = tmp_path / "curves.out"
    assert cli.main(["--history", EXAMPLE_HISTORY, "--no-progress", "--output", str(output), *options]) == 1
    out, err = capsys.readouterr()
    assert out == "" and not output.exists()
    assert err.startswith(f"ostrel-curve: error: curve of {FAILING_DAY}: swap 7Y ending 2031-02-16, quote 4.465: ")
    assert err.endswith(f"; {output} not written\n")
