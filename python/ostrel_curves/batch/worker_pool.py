"""Worker processes of our own that run a task on each of a stream of
arguments and survive the death of any of them.

The pool hands back each task's result in order, at most a window of tasks
out at a time. A worker that dies (as one killed for memory) loses no result
already handed back: the tasks it was running are retried once, alone, and
any it had not started go to a new pool. Results come back through files of a
temporary directory, never through the pool's pipe, so that a worker killed
while answering cannot hang the run.
"""
import ctypes
import gc
import multiprocessing
import os
import pickle
import shutil
import signal
import sys
import tempfile
from concurrent.futures import Executor, Future, ProcessPoolExecutor
from concurrent.futures.process import BrokenProcessPool
from typing import Any, Callable, Generator, Iterator, Optional, Union

from ostrel_curves.batch.windowed import in_order

_PR_SET_PDEATHSIG = 1  # from <linux/prctl.h>


class Lost(str):
    """In place of a task's result: why it was lost with its worker processes."""


LOST = Lost("the worker process building it ended abruptly")
LOST_TWICE = Lost(f"{LOST}, and again when retried")
NO_WORKER = Lost("the worker processes ended abruptly before building it")

# A task's index (its argument's place in the stream) and its result, or why it was lost.
Outcomes = Generator[tuple[int, Any], None, None]


def start_worker(parent: int) -> None:
    """Runs first in each worker process of our own pool. Ctrl-C reaches the
    whole process group, and the parent alone answers it; a worker whose
    parent dies, however, must go too rather than linger under init. SIGTERM,
    which a pool sends to end its workers, ends a worker whatever handler its
    parent had."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    if sys.platform == "linux":
        ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    if os.getppid() != parent:  # it died before the death signal was set
        os._exit(1)


# In a worker: a flag per task out (a task's slot is free again once its
# answer is read), set as the worker starts on it, so that when a worker dies
# the parent knows which tasks were running.
_started: Optional[Any] = None

def _start_pool_worker(parent: int, started: Any) -> None:
    global _started
    _started = started
    start_worker(parent)


def _fork_context() -> Optional[Any]:
    return multiprocessing.get_context("fork") if "fork" in multiprocessing.get_all_start_methods() else None


# A worker's answer goes back through a pipe the pool's manager thread reads
# whole messages from: a worker killed part way through writing one would leave
# that thread waiting forever for the rest. Only a write of at most PIPE_BUF
# bytes is all or nothing, so a worker puts its task's outcome in a file of
# the parent's directory and answers with the file's name alone (or a reason
# cut short): some hundred bytes, far below PIPE_BUF (4096 on Linux).

def _run_task(task: Callable[[Any], Any], argument: Any, index: int, directory: str,
              slot: int) -> Union[str, tuple[str]]:
    """The name of the file in `directory` that holds the task's result, or
    the error met running it; should the file not be written, why, briefly.
    `slot` is the task's started flag."""
    if _started is not None:
        _started[slot] = 1
    outcome: Any
    try:
        outcome = task(argument)
    except Exception as error:
        outcome = error
    name = f"task-{index}-{os.getpid()}"  # a retry runs in another process: never the same name
    try:
        with open(os.path.join(directory, name), "wb") as file:
            try:
                pickle.dump(outcome, file, protocol=pickle.HIGHEST_PROTOCOL)
            except OSError:
                raise
            except Exception as error:  # an error that cannot be pickled goes as its text
                file.seek(0)
                file.truncate()
                pickle.dump(RuntimeError(repr(outcome)[:2000] + f" (not picklable: {error!r})"[:500]), file)
    except OSError as error:
        return (repr(error)[:300],)
    return name


def _read_answer(directory: str, answer: Union[str, tuple[str]]) -> Any:
    """A worker's task result from its answer, its file removed; an error it
    met is raised here."""
    if isinstance(answer, tuple):
        raise RuntimeError(f"a worker could not hand back its result: {answer[0]}")
    path = os.path.join(directory, answer)
    try:
        with open(path, "rb") as file:
            outcome = pickle.load(file)
    finally:
        os.unlink(path)
    if isinstance(outcome, BaseException):
        raise outcome
    return outcome


# How often a wait on a task makes sure that its pool still runs, in seconds.
POOL_CHECK_INTERVAL = 1.0


def _nothing() -> None:
    """Work that shows whether a pool still takes any."""


def result_of(executor: Executor, future: "Future[Any]") -> Any:
    """The future's result. A process pool that breaks while a task is being
    submitted can take the task without ever failing its future, which would
    leave a plain wait waiting forever: a wait that outlasts the interval asks
    the pool for more work, which a broken pool refuses with BrokenProcessPool."""
    while True:
        try:
            return future.result(timeout=POOL_CHECK_INTERVAL)
        except TimeoutError:
            executor.submit(_nothing)


def outcomes(task: Callable[[Any], Any], arguments: Iterator[Any], workers: int, window: int) -> Outcomes:
    """Each argument's index and `task(argument)` run by worker processes of
    our own, at most `window` tasks out at a time: the next goes out as the
    first is handed back. `task` and each argument must pickle. An error a task raises is raised
    here, as its turn comes. When a worker dies (as when the kernel kills it
    for memory), the results already handed back are kept, the tasks not yet
    started go to a new pool, and those that were running are each retried
    once, alone: a task whose worker dies then too is lost (LOST_TWICE in
    place of its result). A pool that breaks before any worker started a task
    is started afresh once; should that one break as early, the workers cannot
    run at all: BrokenProcessPool when nothing was handed back yet, else
    NO_WORKER for every task left. Results come in order unless a worker dies."""
    # the workers' outcomes, in files of ours: any left by a worker killed while
    # writing one go with the directory, however the run ends
    directory = tempfile.mkdtemp(prefix="ostrel-workers-")
    # Forked workers share the parent's objects until they write to them: a
    # collection in a worker would walk (and so copy) every page of them.
    # Frozen objects are left out of collections.
    gc.freeze()
    try:
        yield from _outcomes_in(task, arguments, workers, window, directory)
    finally:
        gc.unfreeze()
        shutil.rmtree(directory, ignore_errors=True)


def _outcomes_in(task: Callable[[Any], Any], arguments: Iterator[Any], workers: int, window: int,
                 directory: str) -> Outcomes:
    source = enumerate(arguments)
    held: dict[int, Any] = {}  # the arguments out, and those lost that go out again
    again: list[int] = []  # lost before a worker started them: out again first, in order
    suspects: list[int] = []  # tasks running when a worker died
    exhausted = delivered = pool_restarted = False
    while suspects or again or not exhausted:
        alone = bool(suspects)
        started = multiprocessing.RawArray("b", window)
        fork = _fork_context()
        pool = ProcessPoolExecutor(max_workers=1 if alone else min(workers, len(again)) if exhausted else workers,
                                   mp_context=fork, initializer=_start_pool_worker,
                                   initargs=(os.getpid(), started))
        lost: list[tuple[int, int]] = []  # task, slot
        broken: Optional[BrokenProcessPool] = None
        sent = 0

        def tasks() -> Iterator[int]:
            """The tasks to send: a suspect alone, else those lost before they started, then new ones."""
            nonlocal exhausted
            while True:
                if alone:
                    yield suspects.pop(0)
                elif again:
                    yield again.pop(0)
                elif (following := next(source, None)) is not None:
                    i, held[i] = following
                    yield i
                else:
                    exhausted = True
                    return

        def sending() -> bool:
            return broken is None and not (alone and sent)

        def send(i: int) -> Optional[tuple[int, int, Future[Union[str, tuple[str]]]]]:
            nonlocal sent, broken
            slot = sent % window  # free: the task a window before has been handed back
            sent += 1
            started[slot] = 0
            try:
                return i, slot, pool.submit(_run_task, task, held[i], i, directory, slot)
            except BrokenProcessPool as error:  # a worker died while the task went out
                lost.append((i, slot))
                broken = error
                return None

        try:
            for i, slot, future in in_order(tasks(), send, window, sending):
                try:
                    answer = result_of(pool, future)
                except BrokenProcessPool as error:
                    lost.append((i, slot))
                    broken = error
                    continue
                result = _read_answer(directory, answer)
                delivered = True
                del held[i]
                yield i, result
        finally:
            pool.shutdown(cancel_futures=True)
        lost.sort()
        if broken is None:
            continue
        if alone:
            del held[lost[0][0]]
            yield lost[0][0], LOST_TWICE
            continue
        done_nothing = len(lost) == sent and not any(started[slot] for _, slot in lost)
        if done_nothing and not pool_restarted:  # a worker killed as the pool started: once more, afresh
            pool_restarted = True
            again = sorted([i for i, _ in lost] + again)
            continue
        if done_nothing:  # twice: the workers cannot run at all, and no retry would fare better
            if not delivered:
                raise broken
            for i in sorted([i for i, _ in lost] + again):
                del held[i]
                yield i, NO_WORKER
            yield from ((i, NO_WORKER) for i, _ in source)
            return
        suspects = [i for i, slot in lost if started[slot]]
        again = sorted([i for i, slot in lost if not started[slot]] + again)
