"""ostrel-curve's options, messages and processes."""
import datetime as dt
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

import ostrel_curves
from ostrel_curves import cli, history, sample_history


def write_quotes(path, *rows):
    path.write_text("\n".join(["kind,maturity,rate", *rows]) + "\n")
    return str(path)


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["--history", "h.csv", "--plot", "c.png"], "argument --plot: not allowed with --history"),
        (["--history", "h.csv", "--today", "2024-01-02"],
         "argument --today: not allowed with --history: each date is its curve's today"),
        (["--history", "h.csv", "--format", "table"],
         "argument --format table: not allowed with --history: use csv or json"),
        (["--risk", "--plot", "c.png"], "argument --plot: not allowed with --risk"),
        (["--risk-dates", "2030-01-02"], "argument --risk-dates: not allowed without --risk"),
        (["--jobs", "2"], "argument --jobs: not allowed without --history"),
        (["--skip-failed"], "argument --skip-failed: not allowed without --history"),
        (["--no-progress"], "argument --progress/--no-progress: not allowed without --history"),
    ],
)
def test_options_the_mode_would_ignore_are_usage_errors(capsys, arguments, message):
    with pytest.raises(SystemExit) as exit_:
        cli.main(arguments)
    assert exit_.value.code == 2
    assert capsys.readouterr().err.splitlines()[-1] == f"ostrel-curve: error: {message}"


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["--today", "9999-12-31"], "--today and --spot-lag: spot_lag of 2 days after today 9999-12-31 passes the "
                                    "last date 9999-12-31"),
        (["--today", "2024-01-02", "--spot-lag", "10000000"], "--today and --spot-lag: spot_lag of 10000000 days "
                                                              "after today 2024-01-02 passes the last date 9999-12-31"),
        (["--spot-lag", "-1"], "--today and --spot-lag: spot_lag must be a whole number of days >= 0, not -1"),
    ],
)
def test_settings_out_of_the_calendar_name_the_options(capsys, arguments, message):
    assert cli.main(arguments) == 1
    captured = capsys.readouterr()
    assert (captured.out, captured.err) == ("", f"ostrel-curve: error: {message}\n")


@pytest.mark.parametrize(
    "rows, hinted",
    [
        (["deposit,3M,5.35", "swap,2Y,4.5"], True),
        (["deposit,3M,-0.5", "swap,2Y,1.5"], True),
        (["deposit,3M,0.05", "deposit,2024-04-04,0.05"], False),
    ],
    ids=["percent", "one-percent-quote", "decimals"],
)
@pytest.mark.parametrize("mode", [[], ["--risk"]], ids=["curve", "risk"])
def test_a_failed_build_with_a_percent_like_quote_hints_at_decimals(tmp_path, capsys, rows, hinted, mode):
    quotes = write_quotes(tmp_path / "quotes.csv", *rows)
    assert cli.main([quotes, "--today", "2024-01-02", *mode]) == 1
    err = capsys.readouterr().err
    assert err.startswith("ostrel-curve: error: curve of 2024-01-02: ") or not hinted
    assert ("rates are decimals (0.0535 for 5.35%)" in err) == hinted


def test_the_table_fits_dated_maturities_and_prints_no_negative_zero(tmp_path, capsys):
    # Quotes of zero solve to zero rates a few 1e-17 either side of zero.
    quotes = write_quotes(tmp_path / "quotes.csv", "deposit,3M,0.0", "swap,2Y,0.0", "swap,2034-01-04,0.0")
    assert cli.main([quotes, "--today", "2024-01-02"]) == 0
    header, *rows = capsys.readouterr().out.splitlines()
    date_column = header.index("date")
    assert [row[:date_column] for row in rows] == ["deposit 3M       ", "swap 2Y          ", "swap 2034-01-04  "]
    assert [row[date_column:].split()[:2] for row in rows] == [
        ["2024-04-04", "0.000000%"], ["2026-01-04", "0.000000%"], ["2034-01-04", "0.000000%"]]


@pytest.fixture
def no_curve_is_built(monkeypatch):
    def refuse(*arguments):
        raise AssertionError("the plot target is checked before any curve is built")

    monkeypatch.setattr(cli, "build_curve", refuse)


@pytest.mark.parametrize(
    "target, message",
    [
        ("missing/curve.png", "cannot be written: No such file or directory"),
        (".", "cannot be written: Is a directory"),
        ("curve.txt", "no format has the extension .txt; use one of "),
    ],
)
def test_a_plot_that_cannot_be_saved_is_refused_before_building(tmp_path, capsys, no_curve_is_built, target,
                                                                 message):
    pytest.importorskip("matplotlib")
    path = tmp_path / target
    assert cli.main(["--today", "2024-01-02", "--plot", str(path)]) == 1
    captured = capsys.readouterr()
    assert captured.out == ""
    assert captured.err.startswith(f"ostrel-curve: error: --plot {path}: {message}")
    assert captured.err.count("\n") == 1
    assert sorted(p.name for p in tmp_path.iterdir()) == []


def test_a_plot_without_an_extension_is_a_png_at_the_path_given(tmp_path, capsys):
    pytest.importorskip("matplotlib")
    target = tmp_path / "curve"
    assert cli.main(["--today", "2024-01-02", "--plot", str(target)]) == 0
    assert [p.name for p in tmp_path.iterdir()] == ["curve"]
    assert target.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_ctrl_c_ends_with_one_line(monkeypatch, capsys):
    def interrupted(*arguments):
        raise KeyboardInterrupt

    monkeypatch.setattr(cli, "build_curve", interrupted)
    try:
        status = cli.main(["--today", "2024-01-02"])
    except KeyboardInterrupt:  # would end the test session itself
        pytest.fail("Ctrl-C ended ostrel-curve with a traceback")
    assert status == 130
    assert capsys.readouterr().err == "ostrel-curve: interrupted\n"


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
    path = tmp_path_factory.mktemp("history") / "history.csv"
    lines = ["date,kind,maturity,rate"] + [
        f"{today},{q.kind},{q.maturity},{q.rate!r}"
        for today, quotes in sample_history(dt.date(2000, 1, 3), 6000).items() for q in quotes]
    path.write_text("\n".join(lines) + "\n")
    return path


@pytest.fixture
def batch(long_history, tmp_path):
    """Starts `ostrel-curve --history ... --jobs 2` in a session of its own and
    returns it with its two workers once both run; ends any process left."""
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(
        [str(Path(ostrel_curves.__file__).parents[1]), os.environ.get("PYTHONPATH", "")])}
    # Files, not pipes: a worker that outlived the parent would hold a pipe open.
    out, err = open(tmp_path / "out", "wb"), open(tmp_path / "err", "wb")
    parent = subprocess.Popen(
        [sys.executable, "-m", "ostrel_curves.cli", "--history", str(long_history), "--jobs", "2", "--no-progress"],
        stdout=out, stderr=err, env=env, start_new_session=True)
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
@pytest.mark.parametrize("signal_number", [signal.SIGTERM, signal.SIGKILL], ids=["SIGTERM", "SIGKILL"])
def test_workers_do_not_outlive_their_parent(batch, signal_number):
    parent, workers, _ = batch
    os.kill(parent.pid, signal_number)
    assert parent.wait(timeout=30) == -signal_number
    assert wait_until(lambda: not any(alive(w) for w in workers), 10), "workers still running after the parent died"


@linux_only
def test_ctrl_c_on_a_batch_ends_it_and_its_workers_with_one_line(batch):
    parent, workers, err = batch
    os.killpg(parent.pid, signal.SIGINT)  # as a terminal sends it: to the whole process group
    assert parent.wait(timeout=60) == 130
    assert err.read_text() == "ostrel-curve: interrupted\n"
    assert wait_until(lambda: not any(alive(w) for w in workers), 10)


def exit_status(arguments):
    try:
        return cli.main(arguments)
    except SystemExit as exit_:
        return exit_.code


@pytest.mark.parametrize("arguments", [["", "--today", "2024-01-02"], ["--today", "2024-01-02", "--plot", ""]],
                         ids=["quote-file", "plot"])
def test_an_empty_path_is_an_error_not_the_default(capsys, arguments):
    assert exit_status(arguments) != 0
    assert capsys.readouterr().out == ""


@pytest.fixture
def one_date_history(tmp_path):
    path = tmp_path / "h.csv"
    path.write_text("date,kind,maturity,rate\n2024-01-02,deposit,1M,0.05\n2024-01-02,swap,2Y,0.045\n")
    return str(path)


@pytest.mark.parametrize("extra", [["--jobs", "0"], ["--risk"], ["quotes.csv"]], ids=["jobs-0", "risk", "quote-file"])
def test_history_options_that_cannot_apply_are_usage_errors(one_date_history, extra):
    assert exit_status(["--history", one_date_history, *extra]) == 2


def test_a_history_that_stops_at_a_date_names_it(tmp_path, capsys):
    path = tmp_path / "h.csv"
    path.write_text("date,kind,maturity,rate\n2024-01-03,deposit,1M,0.05\n"
                    "2024-01-02,deposit,1M,0.05\n2024-01-02,swap,2024-02-04,0.04\n")
    assert cli.main(["--history", str(path)]) == 1
    assert "2024-01-02" in capsys.readouterr().err


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_output_that_cannot_be_written_is_a_one_line_error():
    with open("/dev/full", "w") as full:
        done = subprocess.run([sys.executable, "-m", "ostrel_curves.cli", "--today", "2024-01-02"],
                              stdout=full, stderr=subprocess.PIPE, text=True, check=False)
    assert done.returncode == 1
    assert done.stderr.startswith("ostrel-curve: error:") and len(done.stderr.splitlines()) == 1


def _die(parent):
    os._exit(1)  # as a worker killed by the kernel's out-of-memory killer


def test_a_worker_that_dies_is_a_one_line_error(tmp_path, monkeypatch, capsys):
    path = tmp_path / "h.csv"
    rows = [f"{day},{q.kind},{q.maturity},{q.rate}"
            for day, quotes in sample_history(dt.date(2024, 1, 2), 60).items() for q in quotes]
    path.write_text("\n".join(["date,kind,maturity,rate", *rows]) + "\n")
    monkeypatch.setattr(history, "_start_worker", _die)
    assert cli.main(["--history", str(path), "--jobs", "2", "--skip-failed", "--no-progress"]) == 1
    err = capsys.readouterr().err
    assert err.startswith("ostrel-curve: error:") and len(err.splitlines()) == 1
