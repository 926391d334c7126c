"""Batches of curves over a quote history."""
import datetime as dt
import json
from concurrent.futures import ProcessPoolExecutor

import pytest

from ostrel_curves import (
    CurveBuildError,
    CurveSettings,
    Instrument,
    QuoteError,
    build_curve,
    build_history,
    read_history,
    sample_history,
    sample_quotes,
)
from ostrel_curves import history as history_module
from ostrel_curves.cli import main
from ostrel_curves.dates import Tenor

START = dt.date(2024, 1, 2)
SETTINGS = CurveSettings(today=START)
HISTORY = sample_history(START, 40)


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


def test_a_process_pool_gives_the_same_numbers(one_process):
    assert numbers(build_history(HISTORY, SETTINGS, jobs=2, chunk_size=7)) == numbers(one_process)


def test_a_dask_cluster_gives_the_same_numbers(one_process):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            result = build_history(HISTORY, SETTINGS, executor=client.get_executor(), chunk_size=5)
    assert numbers(result) == numbers(one_process)


def failing_history():
    history = dict(list(HISTORY.items())[:6])
    days = list(history)
    for bad in (days[2], days[4]):
        history[bad] = [q if str(q) != "swap 2Y" else Instrument("swap", Tenor(2, "Y"), 9.0) for q in history[bad]]
    return history, days[2], days[4]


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


def overflowing_history():
    """Good dates, dates whose curve cannot be built for other reasons than a
    quote without a root, and a date in the calendar's first year that builds."""
    first, second, third = list(HISTORY)[:3]
    quotes = HISTORY[first]
    return {
        first: quotes,
        second: quotes[:3] + [Instrument("swap", Tenor(8000, "Y"), 0.04)],
        third: [Instrument("deposit", Tenor(3_000_000, "D"), 0.05)],
        dt.date(1, 1, 1): [Instrument("deposit", Tenor(1, "M"), 0.04), Instrument("swap", dt.date(1, 6, 30), 0.04)],
        dt.date(9999, 12, 30): quotes,
    }


OVERFLOW_FAILURES = [
    ("2024-01-03", "curve of 2024-01-03: swap 8000Y: its end date, 8000Y after the spot date 2024-01-05, "
                   "is past the last date 9999-12-31", "year 10024 is out of range"),
    ("2024-01-04", "curve of 2024-01-04: deposit 3000000D: its end date, 3000000D after the spot date 2024-01-06, "
                   "is past the last date 9999-12-31", "date value out of range"),
    ("9999-12-30", "curve of 9999-12-30: spot_lag of 2 days after today 9999-12-30 passes the last date 9999-12-31",
     ""),
]


@pytest.mark.parametrize("jobs", [1, 2])
def test_any_error_of_a_date_is_that_dates_failure(jobs):
    result = build_history(overflowing_history(), SETTINGS, jobs=jobs, chunk_size=2, skip_failed=True)
    assert [(str(f.today), f.message, f.cause) for f in result.failures] == OVERFLOW_FAILURES
    assert list(result.curves) == [dt.date(1, 1, 1), START]
    assert len(result.curves[START].pillars) == 30


@pytest.mark.parametrize("jobs", ["1", "2"])
def test_cli_history_lists_every_failed_date_with_its_instrument_and_cause(tmp_path, capsys, jobs):
    path = tmp_path / "history.csv"
    write_history(path, overflowing_history())
    assert main(["--history", str(path), "--skip-failed", "--jobs", jobs]) == 1
    captured = capsys.readouterr()
    assert captured.err.splitlines() == ["ostrel-curve: 3 date(s) failed:"] + [
        f"  {day}: {message}" + (f" ({cause})" if cause else "") for day, message, cause in OVERFLOW_FAILURES]
    assert sorted({line.split(",")[0] for line in captured.out.splitlines()[1:]}) == ["0001-01-01", "2024-01-02"]


@pytest.mark.parametrize("progress, shown", [(True, True), (False, False), (None, False)])
def test_progress_bar_on_standard_error(monkeypatch, capsys, progress, shown):
    monkeypatch.setattr(history_module, "PROGRESS_DELAY", 0)
    build_history(dict(list(HISTORY.items())[:3]), SETTINGS, progress=progress)
    captured = capsys.readouterr()
    assert captured.out == ""
    assert ("3/3" in captured.err) == shown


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


@pytest.mark.parametrize("chunk_size, workers", [(40, []), (15, [3])], ids=["one-chunk", "three-chunks"])
def test_no_more_workers_than_chunks(monkeypatch, one_process, chunk_size, workers):
    started = []

    class CountedPool(ProcessPoolExecutor):
        def __init__(self, max_workers, **options):
            started.append(max_workers)
            super().__init__(max_workers, **options)

    monkeypatch.setattr(history_module, "ProcessPoolExecutor", CountedPool)
    result = build_history(HISTORY, SETTINGS, jobs=200, chunk_size=chunk_size)
    assert started == workers
    assert numbers(result) == numbers(one_process)


def write_history(path, history):
    lines = ["date,kind,maturity,rate"] + [
        f"{today},{q.kind},{q.maturity},{q.rate!r}" for today, quotes in history.items() for q in quotes]
    path.write_text("\n".join(lines) + "\n")


def test_history_file_round_trip(tmp_path):
    path = tmp_path / "history.csv"
    write_history(path, HISTORY)
    assert read_history(path) == HISTORY


@pytest.mark.parametrize(
    "text, message",
    [
        ("kind,maturity,rate\ndeposit,3M,0.05\n", r"history.csv, line 1: missing column\(s\) date"),
        ("date,kind,maturity,rate\n2024-01-02,deposit,3M,0.05\n02/01/2024,swap,2Y,0.04\n",
         r"history.csv, line 3, field 'date': '02/01/2024' is not a date"),
    ],
)
def test_history_file_errors_name_file_line_and_field(tmp_path, text, message):
    path = tmp_path / "history.csv"
    path.write_text(text)
    with pytest.raises(QuoteError, match=message):
        read_history(path)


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


def test_cli_history_writes_every_pillar(tmp_path, capsys):
    path = tmp_path / "history.csv"
    write_history(path, dict(list(HISTORY.items())[:3]))
    assert main(["--history", str(path), "--jobs", "2"]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == "date,kind,maturity,rate,pillar_date,zero_rate,discount_factor"
    assert len(lines) == 1 + 3 * 30
    assert lines[1].startswith(f"2024-01-02,deposit,1W,{HISTORY[START][0].rate},2024-01-11,")


def test_cli_history_skip_failed_lists_failures_and_exits_1(tmp_path, capsys):
    history, first_bad, second_bad = failing_history()
    path = tmp_path / "history.csv"
    write_history(path, history)
    assert main(["--history", str(path), "--skip-failed", "--format", "json"]) == 1
    captured = capsys.readouterr()
    document = json.loads(captured.out)
    assert [c["date"] for c in document["failed"]] == [str(first_bad), str(second_bad)]
    assert len(document["curves"]) == len(history) - 2
    assert f"  {first_bad}: curve of {first_bad}: swap 2Y" in captured.err
    assert main(["--history", str(path)]) == 1
    assert "opposite signs" in capsys.readouterr().err


def test_the_example_history_builds(tmp_path):
    from pathlib import Path

    history = read_history(Path(__file__).parent.parent / "examples" / "quote_history.csv")
    result = build_history(history, SETTINGS)
    assert len(result.curves) == 60 and not result.failures
