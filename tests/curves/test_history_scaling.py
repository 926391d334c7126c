"""Histories that use every core: the workers' share of the work, the default
number of workers, curves streamed in date order as chunks finish, and a
history's curves queried as built curves are (the command's --history --dates)."""
import csv
import dataclasses
import datetime as dt
import io
import json
import threading

import pytest
from sample_inputs import HISTORY, SETTINGS, START, failing_history, write_history

from ostrel_curves import Compounding, CurveSettings, build_curve, build_history, cli
from ostrel_curves.batch import history as history_module
from ostrel_curves.batch.history import iter_history

QUERY_DATES = [START, dt.date(2024, 3, 1), dt.date(2026, 7, 1), dt.date(2034, 1, 4), dt.date(2051, 3, 3),
               dt.date(2070, 1, 2)]
QUERIES = ("discount_factors", "zero_rates", "forward_rates")


@pytest.mark.parametrize("settings", [SETTINGS, CurveSettings(today=START, interpolation="log-linear-discount",
                                                              market="eur-estr", compounding=Compounding.SIMPLE),
                                      CurveSettings(today=START, interpolation="monotone-convex",
                                                    jumps=[(dt.date(2024, 12, 31), 0.9999)])],
                         ids=["linear-zero", "log-linear, simple, eur-estr", "monotone-convex with a jump"])
@pytest.mark.parametrize("jobs", [1, 2])
def test_a_history_curve_answers_queries_as_its_built_curve(settings, jobs):
    result = build_history(HISTORY, settings, jobs=jobs, chunk_size=7)
    assert len(result.curves) == len(HISTORY)
    for today, curve in list(result.curves.items())[::5]:
        built = build_curve(HISTORY[today], dataclasses.replace(settings, today=today))
        ahead = [day for day in QUERY_DATES if day > today]
        for query in QUERIES:
            assert getattr(curve, query)(ahead).tolist() == getattr(built, query)(ahead).tolist()
            # A day before the curve's today is refused as a built curve refuses it.
            with pytest.raises(ValueError, match=str(today - dt.timedelta(days=1))):
                getattr(curve, query)([today - dt.timedelta(days=1), *ahead])


def test_curves_stream_in_date_order_as_build_history_gives_them():
    history, *_ = failing_history()
    streamed = list(iter_history(history, SETTINGS, jobs=2, chunk_size=2, skip_failed=True))
    whole = build_history(history, SETTINGS, skip_failed=True)
    assert [item.today for item in streamed] == sorted(history)
    assert [item for item in streamed if isinstance(item, history_module.Failure)] == whole.failures
    assert {item.today: item for item in streamed if not isinstance(item, history_module.Failure)} == whole.curves


def worker_threads():
    return [thread for thread in threading.enumerate() if thread.name.startswith("ostrel-history")]


def test_the_stream_ends_its_workers_when_closed_early():
    stream = iter_history(HISTORY, SETTINGS, jobs=2, chunk_size=5)
    first = next(stream)
    assert first.today == min(HISTORY)
    assert worker_threads()
    stream.close()
    assert worker_threads() == []


@pytest.mark.parametrize("dates, jobs", [(10, 1), (history_module.POOL_THRESHOLD - 1, 1),
                                         (history_module.POOL_THRESHOLD, "cores"), (1_000_000, "cores")])
def test_the_default_jobs_start_no_pool_for_a_short_history(monkeypatch, dates, jobs):
    monkeypatch.setattr(history_module, "available_cores", lambda: 2)
    assert history_module.default_jobs(dates) == (2 if jobs == "cores" else 1)


def test_a_short_history_is_built_without_a_pool_by_default(monkeypatch):
    def no_pool(*args, **kwargs):
        raise AssertionError("a pool started for a short history")

    monkeypatch.setattr(history_module, "ThreadPoolExecutor", no_pool)
    assert len(build_history(HISTORY, SETTINGS).curves) == len(HISTORY)


@pytest.mark.parametrize("dates, workers, size", [(40, 2, 100), (10_000, 2, 313), (1_000_000, 2, 1000),
                                                  (10_000, 1, 625)])
def test_default_chunks_give_each_worker_several(dates, workers, size):
    assert history_module.default_chunk_size(dates, workers) == size


def test_workers_encode_their_own_chunks(monkeypatch):
    """The calling thread only splits the work and gathers the curves."""
    encoded_in = []
    real = history_module.encode_chunk

    def recording(chunk):
        encoded_in.append(threading.current_thread())
        return real(chunk)

    monkeypatch.setattr(history_module, "encode_chunk", recording)
    result = build_history(HISTORY, SETTINGS, jobs=2, chunk_size=10)
    assert len(result.curves) == len(HISTORY)
    assert len(encoded_in) == 4
    assert threading.current_thread() not in encoded_in
    assert {thread.name.startswith("ostrel-history") for thread in encoded_in} == {True}


def test_cli_history_dates_prints_each_curves_values_in_long_format(tmp_path, capsys):
    days = sorted(HISTORY)[:3]
    path = write_history(tmp_path / "history.csv", {day: HISTORY[day] for day in days})
    # A curve is read at the dates after its today: the second curve's today on the first curve alone.
    wanted = [days[1], dt.date(2030, 1, 2), dt.date(2045, 6, 30)]
    assert cli.main(["--history", path, "--dates", ",".join(map(str, wanted)), "--jobs", "2"]) == 0
    rows = list(csv.DictReader(io.StringIO(capsys.readouterr().out)))
    assert list(rows[0]) == ["curve_date", "date", "discount_factor", "zero_rate", "forward_rate"]
    expected = []
    for day in days:
        built = build_curve(HISTORY[day], CurveSettings(today=day))
        on = [d for d in wanted if d > day]
        expected += [[str(day), str(d), repr(f), repr(z), repr(w)] for d, f, z, w in zip(
            on, built.discount_factors(on).tolist(), built.zero_rates(on).tolist(), built.forward_rates(on).tolist())]
    assert [list(row.values()) for row in rows] == expected
    assert cli.main(["--history", path, "--dates", ",".join(map(str, wanted)), "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    assert [[[r["date"], r["discount_factor"]] for r in curve["dates"]] for curve in document["curves"]] == [
        [[row[1], float(row[2])] for row in expected if row[0] == str(day)] for day in days]
    assert all(len(curve["pillars"]) == 30 for curve in document["curves"])
