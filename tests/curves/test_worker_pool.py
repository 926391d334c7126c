"""The worker processes of our own pool: results in order whatever task they
run, and what happens when a worker dies while starting, running a task,
handing back its result, or as a task is submitted."""
import functools
import os
import signal
import subprocess
import sys
import tempfile
import time
from concurrent.futures import Future, ProcessPoolExecutor, wait
from concurrent.futures.process import BrokenProcessPool
from pathlib import Path

import pytest
from sample_inputs import killed_the_first_times, returns_within

from ostrel_curves.batch import worker_pool

linux_only = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="forks workers and reads /proc")


def square(number):
    return number * number


def run(task, arguments, workers=2, window=4):
    return list(worker_pool.outcomes(task, iter(arguments), workers, window))


@pytest.mark.parametrize("workers, window", [(1, 1), (2, 4), (3, 2)])
def test_each_result_comes_in_order_of_its_argument(workers, window):
    assert run(square, range(20), workers, window) == [(i, i * i) for i in range(20)]


def _square_or_be_killed(number, *, victim, marker, kills):
    """square, except that a worker given `victim` is killed (SIGKILL, as by
    the out-of-memory killer) the first `kills` times."""
    if number == victim:
        killed_the_first_times(marker, kills)
    return square(number)


@pytest.mark.parametrize("kills", [1, 2], ids=["killed-once", "killed-on-retry-too"])
def test_a_killed_worker_loses_only_its_own_task(tmp_path, kills):
    task = functools.partial(_square_or_be_killed, victim=7, marker=tmp_path / "kills", kills=kills)
    results = dict(run(task, range(20), window=4))
    assert (tmp_path / "kills").read_text() == "x" * kills
    assert results == {i: worker_pool.LOST_TWICE if (i == 7 and kills == 2) else i * i for i in range(20)}


# A worker killed from outside while it hands back its result: the kill lands
# part way through the result's bytes, the moment at which a pool that read
# results off a pipe would wait forever for the rest of a message.
_KILLED_WHILE_SENDING = r"""
import faulthandler, os, random, signal, sys, threading, time
from pathlib import Path
import numpy as np
from ostrel_curves.batch import worker_pool

victim = 7
marker = Path(sys.argv[1])
pids, pid_writer = os.pipe()


class Sending:
    # pickled just before the victim's large result: tells the killer it is on its way
    def __reduce__(self):
        os.write(pid_writer, os.getpid().to_bytes(4, "little"))
        return (Sending, ())


def numbers_or_much(number):
    if number == victim and not marker.exists():
        marker.touch()
        return number, Sending(), np.ones(1 << 23)  # 64 MB
    return number, None, None


def killer(rng):
    while (data := os.read(pids, 4)):
        pid = int.from_bytes(data, "little")
        deadline = time.monotonic() + rng.uniform(0, 0.3)
        while time.monotonic() < deadline:  # or at once, if seen blocked writing
            try:
                if "pipe_write" in Path(f"/proc/{pid}/wchan").read_text():  # anon_pipe_write on some kernels
                    break
            except OSError:
                break
            time.sleep(0.0005)
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


threading.Thread(target=killer, args=(random.Random(int(sys.argv[3])),), daemon=True).start()
for run in range(int(sys.argv[2])):
    faulthandler.dump_traceback_later(10, exit=True)  # a run that hangs ends the process
    marker.unlink(missing_ok=True)
    results = list(worker_pool.outcomes(numbers_or_much, iter(range(20)), 2, 4))
    faulthandler.cancel_dump_traceback_later()
    assert marker.exists(), run
    assert sorted(index for index, _ in results) == list(range(20)), (run, results)
    assert all(result[0] == index for index, result in results), (run, results)
    print("run", run, "ok", flush=True)
"""


@linux_only
def test_a_worker_killed_while_handing_back_its_result_never_hangs_the_pool(tmp_path):
    runs = 20
    scratch = tmp_path / "scratch"  # where the pool keeps its workers' results
    scratch.mkdir()
    env = {**os.environ, "TMPDIR": str(scratch), "PYTHONPATH": os.pathsep.join(
        [str(Path(worker_pool.__file__).parents[1]), os.environ.get("PYTHONPATH", "")])}
    try:
        done = subprocess.run([sys.executable, "-c", _KILLED_WHILE_SENDING, str(tmp_path / "killed"), str(runs), "7"],
                              capture_output=True, text=True, env=env, timeout=60, start_new_session=True)
    except subprocess.TimeoutExpired as error:
        pytest.fail(f"the runs took over a minute; finished: {error.stdout!r}")
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.splitlines() == [f"run {run} ok" for run in range(runs)]
    assert list(scratch.iterdir()) == [], "the results of killed workers were left behind"


class PoolBrokenAsItTakesWork(ProcessPoolExecutor):
    """A process pool one of whose workers dies just as the work that
    `breaks_at(fn, args)` picks is submitted, in the way that leaves its
    future neither run nor failed: the pool breaks between its check that it
    is sound and its note of the new work, and so never fails the future when
    it fails the others."""

    breaks_at = None
    broken_once = False

    def submit(self, fn, /, *args, **kwargs):
        if not type(self).broken_once and type(self).breaks_at(fn, args):
            type(self).broken_once = True
            wait(self.taken)  # the workers are past their start
            os.kill(next(iter(self._processes)), signal.SIGKILL)
            while not self._broken:
                time.sleep(0.01)
            return Future()
        future = super().submit(fn, *args, **kwargs)
        self.taken.append(future)
        return future

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.taken = []


def _submits_task_of(fn, args, victim):
    return fn is worker_pool._run_task and args[1] == victim  # (task, argument, index, directory, slot)


def test_a_pool_broken_while_a_task_is_submitted_never_hangs(monkeypatch):
    monkeypatch.setattr(PoolBrokenAsItTakesWork, "breaks_at", staticmethod(
        functools.partial(_submits_task_of, victim=7)))
    monkeypatch.setattr(PoolBrokenAsItTakesWork, "broken_once", False)
    monkeypatch.setattr(worker_pool, "POOL_CHECK_INTERVAL", 0.05)
    monkeypatch.setattr(worker_pool, "ProcessPoolExecutor", PoolBrokenAsItTakesWork)
    results = returns_within(lambda: run(square, range(20), window=4), 60,
                             "the pool waits forever on a task it dropped")
    assert PoolBrokenAsItTakesWork.broken_once
    # the dropped task goes to a new pool with the others
    assert sorted(results) == [(i, i * i) for i in range(20)]


def _die_at_start(*args):
    os._exit(1)


class _PoolWhoseFirstWorkersDie(ProcessPoolExecutor):
    """Process pools the first `deaths` of which lose their workers as they
    start, before any takes a task: as a pool whose worker is killed from
    outside at once."""

    pools = 0
    deaths = 1

    def __init__(self, *args, initializer, initargs, **kwargs):
        dies = type(self).pools < type(self).deaths
        type(self).pools += 1
        super().__init__(*args, initializer=_die_at_start if dies else initializer, initargs=initargs, **kwargs)


@pytest.mark.parametrize("deaths", [1, 2], ids=["first pool", "restarted pool too"])
def test_a_pool_whose_workers_die_before_any_task_is_started_afresh_once(monkeypatch, deaths):
    monkeypatch.setattr(_PoolWhoseFirstWorkersDie, "pools", 0)
    monkeypatch.setattr(_PoolWhoseFirstWorkersDie, "deaths", deaths)
    monkeypatch.setattr(worker_pool, "ProcessPoolExecutor", _PoolWhoseFirstWorkersDie)
    if deaths == 1:
        assert run(square, range(10)) == [(i, i * i) for i in range(10)]
    else:  # the workers cannot run at all, and no retry would fare better
        with pytest.raises(BrokenProcessPool):
            run(square, range(10))
    assert _PoolWhoseFirstWorkersDie.pools == 2


class TaskRefusal(Exception):
    pass


def _refuse(number, *, victim, error):
    if number == victim:
        raise error
    return square(number)


@pytest.mark.parametrize("error", [TaskRefusal("task refused"), MemoryError()], ids=["own-error", "MemoryError"])
def test_an_error_in_a_task_reaches_the_caller_in_its_turn_and_leaves_no_file(monkeypatch, tmp_path, error):
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path))
    results = worker_pool.outcomes(functools.partial(_refuse, victim=7, error=error), iter(range(20)), 2, 4)
    assert [next(results) for _ in range(7)] == [(i, i * i) for i in range(7)]
    with pytest.raises(type(error)) as raised:
        next(results)
    assert str(raised.value) == str(error)
    assert list(tmp_path.iterdir()) == []
