"""ostrel-curve's CSV of a history file in date order, made by worker processes
a part of the file each.

Reading a date's quotes costs far more than building its curve, so the parent
does neither: it cuts the file into byte ranges at date boundaries (where
scan_history noted dates begin), and each worker reads its range, parses it as
stream_history would, builds its curves and writes their CSV rows to a file of
its own. The parent copies those files to the output in date order, as they
finish, a few ranges per worker out at a time, so that a history of any length
runs in bounded memory.
"""
import datetime as dt
import functools
import os
import shutil
import tempfile
from dataclasses import dataclass
from typing import IO, Any, Optional, Sequence

from ostrel_curves.batch import worker_pool
from ostrel_curves.batch.history import (CHUNKS_OUT_PER_WORKER, Failure, available_cores, default_chunk_size,
                                         iter_history, progress_bar)
from ostrel_curves.batch.history_csv import history_csv_writer, history_rows
from ostrel_curves.engine import CurveBuildError
from ostrel_curves.model.csv_files import FileIdentity, file_identity
from ostrel_curves.model.quotes import HistoryScan, QuoteError, stream_history_part
from ostrel_curves.model.settings import CurveSettings

# Below this many dates the command reads and builds a history file in its
# own process. Measured on two cores (the command's wall time, best of five,
# files of the 30 sample quotes a date): two workers overtake one at about 100
# dates (0.23 s against 0.24 s; at 25 dates the pool's start costs them
# 0.21 s against 0.18 s), and gain 12% at 200 dates, 28% at 400: below 200
# the gain is within a shared machine's noise.
RANGES_POOL_THRESHOLD = 200


def default_jobs(dates: int) -> int:
    """The worker processes for the command's history file of `dates` dates in
    date order: one process below RANGES_POOL_THRESHOLD, else one per core."""
    return 1 if dates < RANGES_POOL_THRESHOLD else available_cores()


def range_dates(dates: int, workers: int) -> int:
    """The dates of each range: several ranges per worker, as chunks of dates."""
    return default_chunk_size(dates, workers)


@dataclass(frozen=True)
class FileRange:
    """Rows of a history file: from byte `start`, the start of line
    `first_line`, to byte `stop` (the start of a later date, or None for the end)."""
    start: int
    stop: Optional[int]
    first_line: int


def file_ranges(scan: HistoryScan, size: int) -> list[FileRange]:
    """The file cut at the starts of dates the scan noted, about `size` dates a range."""
    starts = scan.starts[::max(1, round(size / scan.stride))]
    stops = [start for start, _ in starts[1:]] + [None]
    return [FileRange(start, stop, line) for (start, line), stop in zip(starts, stops)]


@dataclass(frozen=True)
class RangeJob:
    """What every range of a history is built and written with."""
    path: str
    settings: CurveSettings
    dates: Optional[tuple[dt.date, ...]]  # --dates
    convexity: bool
    directory: str  # where the ranges' CSV files go
    identity: Optional[FileIdentity]  # the file as it was scanned



@dataclass(frozen=True)
class RangeOutput:
    """A range's CSV rows, in the file `csv_file` (None when it has none to
    give), its number of dates, its failed dates each after the characters
    of the CSV written before it, and the error that stopped it, if any, after
    the characters written before it."""
    csv_file: Optional[str]
    dates: int
    failures: list[tuple[int, Failure]]
    error: Optional[tuple[int, Exception]]


class _CountingWriter:
    """A text file that counts the characters written to it."""

    def __init__(self, file: IO[str]):
        self.file = file
        self.written = 0

    def write(self, text: str) -> int:
        self.written += len(text)
        return self.file.write(text)


def _changed(job: RangeJob) -> Optional[QuoteError]:
    """Why the history file is no longer the one scanned, or None: a part of
    a file written since may begin in another date, or mid-line."""
    try:
        if file_identity(job.path, QuoteError) == job.identity:
            return None
    except QuoteError as error:
        return error
    return QuoteError(f"{job.path}: changed while its curves were built: run the command again once it is written")


def build_range(job: RangeJob, part: FileRange) -> RangeOutput:
    """A worker's task: a range's curves, built in this process and written
    as the history's CSV rows (without the header) to a file of the job's
    directory. A range of a file that changed gives no rows, only the error,
    checked before and after it is read."""
    changed = _changed(job)
    if changed is not None:
        return RangeOutput(None, 0, [], (0, changed))
    output = _built_range(job, part)
    changed = _changed(job)
    return output if changed is None else RangeOutput(output.csv_file, output.dates, [], (0, changed))


def _built_range(job: RangeJob, part: FileRange) -> RangeOutput:
    name = os.path.join(job.directory, f"range-{part.first_line}-{os.getpid()}.csv")  # a retry's is another
    dates = 0
    failures: list[tuple[int, Failure]] = []
    with open(name, "w", encoding="utf-8", newline="\n") as file:
        counted = _CountingWriter(file)
        writer = history_csv_writer(counted, job.dates, job.convexity)  # type: ignore[arg-type]
        items = iter_history(stream_history_part(job.path, part.start, part.stop, part.first_line), job.settings,
                             jobs=1, skip_failed=True, progress=False)
        try:
            for item in items:
                dates += item.today is not None
                if isinstance(item, Failure):
                    failures.append((counted.written, item))
                else:
                    writer.writerows(history_rows(item, job.dates))
        except Exception as error:  # such as a value no CSV can show: it stops the run where the rows stop
            return RangeOutput(name, dates, failures, (counted.written, error))
        finally:
            items.close()
    return RangeOutput(name, dates, failures, None)


def _lost_range(job: RangeJob, part: FileRange, reason: str) -> RangeOutput:
    """A range lost with its worker processes: each of its dates fails with
    the reason, or with its row that cannot be read, as a lost chunk's do."""
    failures = [(0, Failure(day, str(quotes) if isinstance(quotes, QuoteError) else f"curve of {day}: {reason}", ""))
                for day, quotes in stream_history_part(job.path, part.start, part.stop, part.first_line)
                if day is not None]
    return RangeOutput(None, len(failures), failures, None)


def _stop_error(failure: Failure) -> CurveBuildError:
    """The error of a failed date that stops a run without --skip-failed."""
    error = CurveBuildError(failure.message)
    error.__cause__ = RuntimeError(failure.cause) if failure.cause else None
    return error


def write_history_ranges(out: IO[str], path: str, scan: HistoryScan, settings: CurveSettings,
                         dates: Optional[Sequence[dt.date]], jobs: int, skip_failed: bool,
                         progress: Optional[bool]) -> list[Failure]:
    """The CSV of the history file at `path`, which `scan` found in date
    order, written to `out` as write_history_csv writes iter_history's curves,
    by `jobs` worker processes at most (one per range at most). Without
    `skip_failed`, the first failed date raises CurveBuildError once the rows
    before it are written. The failures met, in date order."""
    parts = file_ranges(scan, range_dates(scan.dates, jobs))
    workers = min(jobs, len(parts))
    # the ranges' CSV files: any left by a worker killed while writing one go
    # with the directory, however the run ends
    directory = tempfile.mkdtemp(prefix="ostrel-ranges-")
    job = RangeJob(path, settings, tuple(dates) if dates else None, scan.futures, directory, scan.identity)
    failures: list[Failure] = []
    header_written = False  # as write_history_csv does: before the first curve's rows

    def copy(output: RangeOutput, characters: Optional[int]) -> None:
        nonlocal header_written
        if output.csv_file is None or characters == 0 or os.path.getsize(output.csv_file) == 0:
            return
        if not header_written:
            history_csv_writer(out, dates, job.convexity).writeheader()
            header_written = True
        with open(output.csv_file, encoding="utf-8", newline="") as file:
            if characters is None:
                shutil.copyfileobj(file, out)
            else:
                out.write(file.read(characters))
        os.unlink(output.csv_file)

    outcomes: worker_pool.Outcomes
    if workers > 1:
        outcomes = worker_pool.outcomes(functools.partial(build_range, job), iter(parts), workers,
                                        CHUNKS_OUT_PER_WORKER * workers)
    else:  # a file of one range: no pool to start
        outcomes = ((i, build_range(job, part)) for i, part in enumerate(parts))
    # Ranges come back out of order only after a worker died: those ahead of
    # the next in date order wait for it.
    waiting: dict[int, Any] = {}
    following = 0
    try:
        with progress_bar(scan.dates, progress) as bar:
            for index, result in outcomes:
                waiting[index] = result
                while following in waiting:
                    output = waiting.pop(following)
                    if isinstance(output, worker_pool.Lost):
                        output = _lost_range(job, parts[following], output)
                    for written, failure in output.failures:
                        if not skip_failed:
                            copy(output, written)
                            raise _stop_error(failure)
                        failures.append(failure)
                    if output.error is not None:
                        copy(output, output.error[0])
                        raise output.error[1]
                    copy(output, None)
                    bar.update(output.dates)
                    following += 1
    finally:
        outcomes.close()  # the workers go now, however this ends
        shutil.rmtree(directory, ignore_errors=True)
    if not header_written:  # no curve: the header alone
        history_csv_writer(out, dates, False).writeheader()
    return failures
