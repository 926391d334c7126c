"""Batches of curves over a quote history, and history files (the --history
mode of the command: test_cli_history.py)."""
import datetime as dt
import functools
import os
import signal
import threading
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest
from sample_inputs import (
    HISTORY,
    OVERFLOW_FAILURES,
    SETTINGS,
    START,
    failing_history,
    overflowing_history,
    returns_within,
    write_history,
)
from test_worker_pool import PoolBrokenAsItTakesWork

from ostrel_curves import CurveBuildError, CurveSettings, QuoteError, build_curve, build_history, read_history
from ostrel_curves.batch import history as history_module
from ostrel_curves.batch import worker_pool
from ostrel_curves.cli import main


def numbers(result):
    return {today: [(p.date, p.zero_rate, p.discount_factor) for p in curve.pillars]
            for today, curve in result.curves.items()}


@pytest.fixture(scope="module")
def one_process():
    return build_history(HISTORY, SETTINGS)


def test_each_date_gets_the_curve_built_alone(one_process):
    assert list(one_process.curves) == sorted(HISTORY)
    assert one_process.failures == []
    for today in list(HISTORY)[::13]:
        alone = build_curve(HISTORY[today], CurveSettings(today=today))
        assert one_process.curves[today].pillars == tuple(alone.pillars)


def test_worker_threads_give_the_same_numbers(one_process):
    assert numbers(build_history(HISTORY, SETTINGS, jobs=2, chunk_size=7)) == numbers(one_process)


def test_a_dask_cluster_gives_the_same_numbers(one_process):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            result = build_history(HISTORY, SETTINGS, executor=client.get_executor(), chunk_size=5)
    assert numbers(result) == numbers(one_process)


@pytest.mark.parametrize("jobs", [1, 2])
def test_a_failed_date_names_date_instrument_quote_and_bracket(jobs):
    history, first_bad, _ = failing_history()
    with pytest.raises(CurveBuildError) as error:
        build_history(history, SETTINGS, jobs=jobs)
    spot = first_bad + dt.timedelta(days=2)
    end = spot.replace(year=spot.year + 2)
    assert str(error.value) == (f"curve of {first_bad}: swap 2Y ending {end}, quote 9.0: "
                                "no zero rate in [-1.0, 1.0] reproduces the quote; "
                                "swap 2Y is quoted at 9.0, and rates are decimals (0.0535 for 5.35%)")
    assert isinstance(error.value.__cause__, RuntimeError)
    assert str(error.value.__cause__) == "brent_solve: f(a) and f(b) must have opposite signs"


def test_skip_failed_goes_on_and_lists_every_failed_date():
    history, first_bad, second_bad = failing_history()
    result = build_history(history, SETTINGS, skip_failed=True, jobs=2, chunk_size=2)
    assert [f.today for f in result.failures] == [first_bad, second_bad]
    assert first_bad not in result.curves and second_bad not in result.curves
    assert len(result.curves) == len(history) - 2
    assert all(len(curve.pillars) == 30 for curve in result.curves.values())


@pytest.mark.parametrize("jobs", [1, 2])
def test_any_error_of_a_date_is_that_dates_failure(jobs):
    result = build_history(overflowing_history(), SETTINGS, jobs=jobs, chunk_size=2, skip_failed=True)
    assert [(str(f.today), f.message, f.cause) for f in result.failures] == OVERFLOW_FAILURES
    assert list(result.curves) == [dt.date(1, 1, 1), START]
    assert len(result.curves[START].pillars) == 30


@pytest.mark.parametrize("progress, shown", [(True, True), (False, False), (None, False)])
def test_progress_bar_on_standard_error(monkeypatch, capsys, progress, shown):
    monkeypatch.setattr(history_module, "PROGRESS_DELAY", 0)
    build_history(dict(list(HISTORY.items())[:3]), SETTINGS, progress=progress)
    captured = capsys.readouterr()
    assert captured.out == ""
    assert ("3/3" in captured.err) == shown



@pytest.mark.parametrize("shown", [True, False])
def test_a_worker_killed_holding_the_bars_lock_does_not_stop_the_next_bar(shown):
    """A forked worker that dies while it holds the progress bar's lock (as one
    killed at a bad moment) must not leave the parent waiting on its next bar."""
    with history_module.progress_bar(3, shown):
        pass
    child = os.fork()
    if child == 0:  # the worker: dies inside the lock
        with history_module.progress_bar(3, shown).get_lock():
            os.kill(os.getpid(), signal.SIGKILL)
    os.waitpid(child, 0)
    with ThreadPoolExecutor(1) as pool:
        made = pool.submit(lambda: history_module.progress_bar(3, shown).close())
        made.result(timeout=30)
    assert threading.active_count() == 1  # nor a monitor thread that could hold it at a fork

@pytest.mark.parametrize(
    "options, message",
    [
        ({"jobs": 0}, "jobs must be at least 1, a whole number, not 0"),
        ({"jobs": 2.5}, "jobs must be at least 1"),
        ({"jobs": True}, "jobs must be at least 1"),
        ({"chunk_size": 0}, "chunk_size must be at least 1, a whole number, not 0"),
        ({"chunk_size": -5}, "chunk_size must be at least 1"),
        ({"chunk_size": 10.0}, "chunk_size must be at least 1"),
    ],
)
def test_jobs_and_chunk_size_are_checked(options, message):
    with pytest.raises(ValueError, match=message):
        build_history(HISTORY, SETTINGS, **options)


@pytest.fixture
def started(monkeypatch):
    """The worker counts of the thread pools a history starts."""
    counts = []

    class CountedPool(ThreadPoolExecutor):
        def __init__(self, max_workers, **options):
            counts.append(max_workers)
            super().__init__(max_workers, **options)

    monkeypatch.setattr(history_module, "ThreadPoolExecutor", CountedPool)
    return counts


@pytest.mark.parametrize("chunk_size, workers", [(40, []), (15, [3])], ids=["one-chunk", "three-chunks"])
def test_no_more_workers_than_chunks(monkeypatch, one_process, started, chunk_size, workers):
    monkeypatch.setattr(history_module, "available_cores", lambda: 200)
    result = build_history(HISTORY, SETTINGS, jobs=200, chunk_size=chunk_size)
    assert started == workers
    assert numbers(result) == numbers(one_process)


@pytest.mark.parametrize("stream", [False, True], ids=["held whole", "a stream"])
def test_jobs_beyond_the_cores_start_one_thread_per_core(monkeypatch, one_process, started, stream):
    """Capped without a word from Python: more threads than cores only share them."""
    monkeypatch.setattr(history_module, "available_cores", lambda: 2)
    result = build_history(iter(sorted(HISTORY.items())) if stream else HISTORY, SETTINGS, jobs=200, chunk_size=5)
    assert started == [2]
    assert numbers(result) == numbers(one_process)


def test_history_file_round_trip(tmp_path):
    path = tmp_path / "history.csv"
    write_history(path, HISTORY)
    assert read_history(path) == HISTORY


def test_a_history_file_without_a_date_column_is_refused(tmp_path):
    path = tmp_path / "history.csv"
    path.write_text("kind,maturity,rate\ndeposit,3M,0.05\n")
    with pytest.raises(QuoteError, match=r"history.csv, line 1: missing column\(s\) date"):
        read_history(path)


def test_a_row_whose_date_cannot_be_read_is_named_by_file_line_and_field(tmp_path):
    path = tmp_path / "history.csv"
    path.write_text("date,kind,maturity,rate\n2024-01-02,deposit,3M,0.05\n02/01/2024,swap,2Y,0.04\n")
    history = read_history(path)
    assert list(history) == [dt.date(2024, 1, 2)]
    assert [str(error) for error in history.unreadable] == [
        f"{path}, line 3, field 'date': '02/01/2024' is not a date in the form YYYY-MM-DD"]


def test_an_unreadable_row_fails_its_date_alone(tmp_path, capsys):
    good, bad = list(HISTORY)[:2]
    path = tmp_path / "history.csv"
    write_history(path, {good: HISTORY[good], bad: HISTORY[bad]})
    with path.open("a") as rows:
        rows.write(f"{bad},swap,99999Y,0.04\n{bad},deposit,3M,\n")
    last_line = 1 + 2 * len(HISTORY[good]) + 1
    history = read_history(path)
    assert history[good] == HISTORY[good]
    assert isinstance(history[bad], QuoteError)
    assert str(history[bad]).startswith(f"{path}, line {last_line}, field 'maturity': 99999Y is longer")
    assert main(["--history", str(path), "--skip-failed"]) == 1
    captured = capsys.readouterr()
    assert {line.split(",")[0] for line in captured.out.splitlines()[1:]} == {str(good)}
    assert f"  {bad}: {path}, line {last_line}, field 'maturity'" in captured.err


def test_the_example_history_builds(tmp_path):
    history = read_history(Path(__file__).parents[2] / "examples" / "quote_history.csv")
    result = build_history(history, SETTINGS)
    assert len(result.curves) == 60 and not result.failures


# One date's bad quotes, unreadable rows and dates beyond the holiday data fail
# that date alone (or, for a row without a readable date, its line).

@pytest.mark.parametrize("jobs", [1, 2])
def test_quotes_that_are_not_a_list_of_instruments_fail_their_date_alone(one_process, jobs):
    days = list(HISTORY)[:6]
    history = {day: HISTORY[day] for day in days}
    history[days[1]] = None
    history[days[3]] = (quote for quote in HISTORY[days[3]])
    history[days[4]] = [*HISTORY[days[4]][:5], "swap 2Y"]
    result = build_history(history, SETTINGS, jobs=jobs, chunk_size=2, skip_failed=True)
    assert [(f.today, f.message) for f in result.failures] == [
        (days[1], f"curve of {days[1]}: its quotes must be a list of Instrument, not NoneType"),
        (days[3], f"curve of {days[3]}: its quotes must be a list of Instrument, not generator"),
        (days[4], f"curve of {days[4]}: its quote 6, 'swap 2Y', is not an Instrument"),
    ]
    assert list(result.curves) == [days[0], days[2], days[5]]
    assert numbers(result) == {day: numbers(one_process)[day] for day in result.curves}


@pytest.mark.parametrize("jobs", [1, 2])
def test_a_date_beyond_the_holiday_data_fails_alone_and_named(jobs):
    # In one chunk with good dates: the chunk's years run past the data, the good dates' do not.
    days = list(HISTORY)[:5]
    late = dt.date(2204, 1, 5)
    history = {**{day: HISTORY[day] for day in days}, late: HISTORY[days[0]][:3]}
    settings = CurveSettings(today=START, calendar="target")
    result = build_history(history, settings, jobs=jobs, chunk_size=3, skip_failed=True)
    assert list(result.curves) == days
    assert [f.today for f in result.failures] == [late]
    failure = result.failures[0]
    assert failure.message.startswith(f"curve of {late}: the holiday data of XECB covers the years 1999 to 2100")
    assert "Traceback" not in failure.message + failure.cause
    for day in days[::2]:
        assert result.curves[day].pillars == tuple(build_curve(HISTORY[day], CurveSettings(today=day,
                                                                                          calendar="target")).pillars)


def test_unreadable_rows_fail_their_date_or_their_line(tmp_path):
    days = list(HISTORY)[:4]
    path = tmp_path / "history.csv"
    write_history(path, {day: HISTORY[day] for day in days})
    header_and_rows = 1 + sum(len(HISTORY[day]) for day in days)
    with path.open("a") as rows:
        rows.write(f"{days[1]},deposit,1M,0,05\n"  # a decimal comma
                   "2024-1-5,deposit,1M,0.05\n"  # a date that cannot be read
                   f"{days[3]},swap,2Y,0.04,\n")  # a trailing comma
    history = read_history(path)
    assert history[days[0]] == HISTORY[days[0]] and history[days[2]] == HISTORY[days[2]]
    assert str(history[days[1]]) == (f"{path}, line {header_and_rows + 1}: 5 fields where the header names 4 "
                                     "(rates take a decimal point: 0.0535)")
    assert str(history[days[3]]).startswith(f"{path}, line {header_and_rows + 3}: 5 fields")
    assert [str(e) for e in history.unreadable] == [
        f"{path}, line {header_and_rows + 2}, field 'date': '2024-1-5' is not a date in the form YYYY-MM-DD"]
    result = build_history(history, SETTINGS, skip_failed=True)
    assert list(result.curves) == [days[0], days[2]]
    assert [(f.today, f.message) for f in result.failures] == [
        (None, str(history.unreadable[0])), (days[1], str(history[days[1]])), (days[3], str(history[days[3]]))]
    with pytest.raises(CurveBuildError, match="field 'date': '2024-1-5' is not a date"):
        build_history(history, SETTINGS)


# A caller's process pool that breaks as a chunk goes to it (our own pool's
# workers that die: test_worker_pool.py, and the command's: test_cli_ranges.py).

def _submits_chunk_of(fn, args, victim):
    return fn is history_module.build_chunk and victim in [day for day, _ in args[0]]


def test_a_callers_pool_broken_while_a_chunk_is_submitted_loses_that_chunk_named(monkeypatch, one_process):
    days = sorted(HISTORY)
    monkeypatch.setattr(PoolBrokenAsItTakesWork, "breaks_at", staticmethod(
        functools.partial(_submits_chunk_of, victim=days[10])))  # chunk 1 of 7-date chunks
    monkeypatch.setattr(PoolBrokenAsItTakesWork, "broken_once", False)
    monkeypatch.setattr(worker_pool, "POOL_CHECK_INTERVAL", 0.05)

    def run():
        with PoolBrokenAsItTakesWork(2) as executor:
            return build_history(HISTORY, SETTINGS, executor=executor, chunk_size=7, skip_failed=True)

    result = returns_within(run, 60, "the history waits forever on a chunk its pool dropped")
    assert PoolBrokenAsItTakesWork.broken_once
    # the caller's pool is the caller's to renew: its chunks are lost, named
    lost = {f.today for f in result.failures}
    assert set(days[7:14]) <= lost
    assert {f.message for f in result.failures} == {
        f"curve of {f.today}: the worker process building it ended abruptly" for f in result.failures}
    assert numbers(result) == {day: curve for day, curve in numbers(one_process).items() if day not in lost}
