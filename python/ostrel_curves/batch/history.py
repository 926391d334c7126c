"""Curves for every date of a quote history, on one core or many.

Each curve is built on its own from its own quotes, so the ten-thousandth costs
what the first does; a chunk of dates is one call of the curve engine. Chunks
go to ``jobs`` worker threads of this process, which build without the GIL,
or to any ``concurrent.futures.Executor``, such as an engine's
``distributed.Client(...).get_executor()``.
"""
import dataclasses
import datetime as dt
import itertools
import os
import sys
import threading
from concurrent.futures import Executor, Future, ThreadPoolExecutor
from concurrent.futures.process import BrokenProcessPool
from dataclasses import dataclass
from typing import Any, Generator, Iterable, Iterator, Mapping, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt
from tqdm import tqdm

from ostrel_curves import engine
from ostrel_curves.batch import worker_pool
from ostrel_curves.batch.windowed import in_order
from ostrel_curves.curve import Pillar, build_curve, days_from_today, forward_days
from ostrel_curves.engine import (QUOTE_ENCODER, BuildFailure, CurveBuildError, Dates, describe, engine_conventions,
                                  last_year)
from ostrel_curves.model import notebook, records
from ostrel_curves.model.dates import as_date
from ostrel_curves.model.frames import data_frame
from ostrel_curves.model.quotes import HistoryItem, Instrument, QuoteError, with_percent_hint
from ostrel_curves.model.settings import CurveSettings, date_reach, holiday_years


class CurveResult:
    """A date's curve. Its pillars are made from the engine's arrays when first
    asked for: a history of thousands of curves would otherwise spend most of its
    time making objects that may never be read, and one small object per date
    keeps the garbage collector's passes short.

    Args:
        today: The curve's date.
        instruments: That date's quotes, as given.
        columns: The batch's pillar columns (instrument index, date ordinal, zero rate, discount factor) that
            this date's pillars are read from.
        start: The index of the date's first pillar in `columns`.
        stop: One past the index of its last pillar.
        node_rates: The curve's node zero rates (decimals) that its engine curve is made again from; None when
            not kept.
        settings: The settings of the date's curve (the batch's, with this today).
        curve: The engine's curve, when the build kept it; else made from `node_rates` when first asked for.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, build_history, sample_history
        >>> today = dt.date(2024, 1, 2)
        >>> settings = CurveSettings(today=today)
        >>> result = build_history(sample_history(today, 3), settings)
        >>> curve = result.curves[today]
        >>> curve.today, len(curve.pillars)
        (datetime.date(2024, 1, 2), 30)
    """

    __slots__ = ("today", "_instruments", "_columns", "_start", "_stop", "_pillars", "_node_rates", "_settings",
                 "_curve")

    def __init__(self, today: dt.date, instruments: Sequence[Instrument], columns: "PillarColumns", start: int,
                 stop: int, node_rates: Optional["npt.NDArray[np.float64]"] = None,
                 settings: Optional[CurveSettings] = None, curve: Optional[engine.Curve] = None):
        self.today = today
        self._instruments = instruments
        self._columns = columns  # of a whole chunk; this date's pillars are elements start to stop
        self._start = start
        self._stop = stop
        self._pillars: Optional[tuple[Pillar, ...]] = None
        self._node_rates = node_rates  # of the whole chunk too: the curve's rate at each pillar
        self._settings = settings
        self._curve = curve

    @property
    def engine_curve(self) -> engine.Curve:
        """The engine's curve of this date, made again from its pillars' node rates when first asked for.

        It is the build's own curve: no quote is solved again.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_history, sample_history
            >>> today = dt.date(2024, 1, 2)
            >>> settings = CurveSettings(today=today)
            >>> result = build_history(sample_history(today, 3), settings)
            >>> result.curves[today].engine_curve.discount_factors([today.toordinal()])
            array([1.])
        """
        if self._curve is None:
            if self._node_rates is None or self._settings is None:
                raise ValueError(f"the curve of {self.today} was made without its node rates: it answers no query")
            span = slice(self._start, self._stop)
            self._curve = engine.curve_of_nodes(self.today, self._columns[1][span], self._node_rates[span],
                                                self._settings)
        return self._curve

    def discount_factors(self, dates: Dates) -> "npt.NDArray[np.float64]":
        """As BuiltCurve.discount_factors: the same numbers as this date's built
        curve, from its today on (a date before it: ValueError naming it).

        Args:
            dates: The dates, as numpy ``datetime64`` values (a pandas ``DatetimeIndex`` or ``Series`` too), day
                ordinals (``date.toordinal()``), or ``datetime.date`` values, ``datetime``/``Timestamp`` (their
                dates) or ISO text; none before the curve's today.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_history, sample_history
            >>> today = dt.date(2024, 1, 2)
            >>> settings = CurveSettings(today=today)
            >>> result = build_history(sample_history(today, 3), settings)
            >>> result.curves[today].discount_factors([dt.date(2025, 1, 2)]).round(6)
            array([0.952795])
        """
        return self.engine_curve.discount_factors(days_from_today(dates, self.today))

    def zero_rates(self, dates: Dates) -> "npt.NDArray[np.float64]":
        """As BuiltCurve.zero_rates, decimals in the curve's compounding.

        Args:
            dates: The dates, as numpy ``datetime64`` values (a pandas ``DatetimeIndex`` or ``Series`` too), day
                ordinals (``date.toordinal()``), or ``datetime.date`` values, ``datetime``/``Timestamp`` (their
                dates) or ISO text; none before the curve's today.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_history, sample_history
            >>> today = dt.date(2024, 1, 2)
            >>> settings = CurveSettings(today=today)
            >>> result = build_history(sample_history(today, 3), settings)
            >>> result.curves[today].zero_rates([dt.date(2025, 1, 2)]).round(6)
            array([0.048223])
        """
        return self.engine_curve.zero_rates(days_from_today(dates, self.today))

    def forward_rates(self, dates: Dates) -> "npt.NDArray[np.float64]":
        """As BuiltCurve.forward_rates: element i from dates[i - 1] (today for
        i = 0) to dates[i], the dates increasing after today.

        Args:
            dates: Increasing dates, the first after today, in any form that :meth:`BuiltCurve.discount_factors`
                takes; rate i runs from ``dates[i - 1]`` (today for i = 0) to ``dates[i]``.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_history, sample_history
            >>> today = dt.date(2024, 1, 2)
            >>> settings = CurveSettings(today=today)
            >>> result = build_history(sample_history(today, 3), settings)
            >>> days = [dt.date(2025, 1, 2), dt.date(2026, 1, 2)]
            >>> result.curves[today].forward_rates(days).round(6)
            array([0.048223, 0.041042])
        """
        return self.engine_curve.forward_rates(forward_days(dates, self.today))

    @property
    def pillars(self) -> tuple[Pillar, ...]:
        """The date's pillars in date order, as BuiltCurve.pillars gives them.

        Zero rates are decimals in the settings' compounding, discount
        factors plain numbers.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_history, sample_history
            >>> today = dt.date(2024, 1, 2)
            >>> settings = CurveSettings(today=today)
            >>> result = build_history(sample_history(today, 3), settings)
            >>> result.curves[today].pillars[0].date
            datetime.date(2024, 1, 11)
        """
        if self._pillars is None:
            span = slice(self._start, self._stop)
            indices, ordinals, zero_rates, discount_factors = (column[span].tolist() for column in self._columns)
            self._pillars = tuple(Pillar(self._instruments[i], dt.date.fromordinal(o), z, d)
                                  for i, o, z, d in zip(indices, ordinals, zero_rates, discount_factors))
        return self._pillars

    def __eq__(self, other: object) -> bool:
        return isinstance(other, CurveResult) and (self.today, self.pillars) == (other.today, other.pillars)

    def __repr__(self) -> str:
        return f"CurveResult(today={self.today!r}, pillars={self.pillars!r})"

    def _repr_html_(self) -> str:
        return notebook.pillar_table(f"curve of {self.today}", self.pillars)


# Pillars' instruments (indices into their date's quotes), date ordinals, zero
# rates and discount factors, as the engine returns them.
PillarColumns = tuple["npt.NDArray[np.int32]", "npt.NDArray[np.int32]", "npt.NDArray[np.float64]",
                      "npt.NDArray[np.float64]"]


@dataclass(frozen=True)
class Failure:
    """A date of a history whose curve was not built: `message` names the date and
    the quote at fault, `cause` is the solver's own error where there was one.

    Args:
        today: The date whose curve was not built; None for a history row whose date could not be read.
        message: What failed, naming the date and the quote at fault.
        cause: The solver's own error text where there was one, else empty.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, Instrument, Tenor, build_history
        >>> today = dt.date(2024, 1, 2)
        >>> settings = CurveSettings(today=today)
        >>> quotes = [Instrument("deposit", Tenor(3, "M"), 5.35)]
        >>> failed = build_history({today: quotes}, settings, skip_failed=True)
        >>> failed.failures[0].today, "rates are decimals" in failed.failures[0].message
        (datetime.date(2024, 1, 2), True)
    """
    today: Optional[dt.date]  # None for a row of a history file whose date cannot be read
    message: str  # names the date and, where one is at fault, the instrument
    cause: str  # the module's own error, or "" when the message says it all


@dataclass
class BatchResult:
    """The result of build_history: `curves`, each date's CurveResult in date
    order, and `failures`, the dates whose curve was not built.

    Units: zero rates are decimals (0.05 for 5%) in the settings' compounding
    on their time basis; discount factors are plain numbers, 1 at the curve's date.

    Args:
        curves: Each built date's CurveResult, keyed by the curve's date, in date order.
        failures: The dates whose curve was not built, in date order (with ``skip_failed``).

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, build_history, sample_history
        >>> today = dt.date(2024, 1, 2)
        >>> settings = CurveSettings(today=today)
        >>> result = build_history(sample_history(today, 3), settings)
        >>> [day.isoformat() for day in result.curves], result.failures
        (['2024-01-02', '2024-01-03', '2024-01-04'], [])
    """
    curves: dict[dt.date, CurveResult]  # in date order; failed dates are absent
    failures: list[Failure]  # rows without a readable date first, then in date order

    def records(self) -> list[dict[str, Any]]:
        """One record per pillar of every curve, with the columns of records.HISTORY_COLUMNS (and a future's
        convexity).

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_history, sample_history
            >>> today = dt.date(2024, 1, 2)
            >>> settings = CurveSettings(today=today)
            >>> result = build_history(sample_history(today, 3), settings)
            >>> first = result.records()[0]
            >>> first["date"], first["kind"], first["maturity"], len(result.records())
            (datetime.date(2024, 1, 2), 'deposit', '1W', 90)
        """
        return [records.history_record(today, pillar) for today, curve in self.curves.items()
                for pillar in curve.pillars]

    def to_pandas(self) -> Any:
        """A pandas DataFrame of `records()` (pandas is the optional extra ``ostrel[pandas]``).

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_history, sample_history
            >>> today = dt.date(2024, 1, 2)
            >>> settings = CurveSettings(today=today)
            >>> result = build_history(sample_history(today, 3), settings)
            >>> result.to_pandas().shape
            (90, 7)
        """
        rows = self.records()
        return data_frame(rows, records.columns_of(rows, records.HISTORY_COLUMNS), records.HISTORY_DATE_COLUMNS)

    def _repr_html_(self) -> str:
        return notebook.history_table(self)


# Dates in order, each with its quotes as given: what a worker builds in one
# call of the engine. A date whose quotes cannot be used (a QuoteError in
# their place, say) fails where its chunk is encoded.
Chunk = list[tuple[dt.date, Union[list[Instrument], QuoteError]]]


# A chunk of dates as the engine takes it, and as it goes to a worker: arrays,
# which pickle many times faster than instrument objects. Date k's quotes are
# elements offsets[k] to offsets[k + 1] of the quote arrays; a quote's start is
# 0 days (spot) unless it is dated. A date whose quotes cannot be used has
# none, and its place in `unusable` with why.
@dataclass(frozen=True)
class EncodedChunk:
    todays: "npt.NDArray[np.int64]"
    kinds: "npt.NDArray[np.int32]"
    units: "npt.NDArray[np.int32]"
    counts: "npt.NDArray[np.int64]"
    rates: "npt.NDArray[np.float64]"
    offsets: "npt.NDArray[np.int64]"
    start_units: "npt.NDArray[np.int32]"
    start_counts: "npt.NDArray[np.int64]"
    unusable: tuple[tuple[int, str], ...] = ()


# What comes back: the engine's arrays of every pillar of the chunk (curve k's
# are elements offsets[k] to offsets[k + 1]), and the failed dates by their place,
# each with the engine's failure or, for a date whose conventions could not be
# made (such as one beyond its calendar's holiday data), the message.
EngineOutput = tuple["npt.NDArray[np.int64]", "npt.NDArray[np.int32]", "npt.NDArray[np.int32]",
                     "npt.NDArray[np.float64]", "npt.NDArray[np.float64]",
                     list[tuple[int, Union[BuildFailure, str]]], "npt.NDArray[np.float64]"]


def build_one(today: dt.date, instruments: list[Instrument], settings: CurveSettings) -> Union[CurveResult, Failure]:
    # Whatever goes wrong with one date's curve is that date's failure: a batch
    # that stopped at it would lose every good curve of the others.
    try:
        built = build_curve(instruments, dataclasses.replace(settings, today=today))
    except CurveBuildError as error:
        return Failure(today, with_percent_hint(str(error), instruments), str(error.__cause__ or ""))
    except ValueError as error:  # such as a spot date past the calendar's end
        return Failure(today, f"curve of {today}: {error}", "")
    except Exception as error:
        return Failure(today, f"curve of {today}: cannot be built", repr(error))
    curve = built.engine_curve
    columns = (curve.pillar_instruments, curve.pillar_dates, curve.pillar_zero_rates, curve.pillar_discount_factors)
    return CurveResult(today, instruments, columns, 0, len(curve.pillar_dates), curve=curve)


def encode_chunk(chunk: Chunk) -> EncodedChunk:
    todays, kinds, units, counts, rates, offsets, start_units, start_counts, unusable = QUOTE_ENCODER.encode(chunk)
    reasons = tuple((place, _unusable_quotes(chunk[place][0], chunk[place][1]) or "") for place in unusable.tolist())
    return EncodedChunk(todays, kinds, units, counts, rates, offsets, start_units, start_counts, reasons)


def build_encoded(chunk: EncodedChunk, settings: CurveSettings) -> EngineOutput:
    """The curves of a chunk of dates in one call of the engine. Checked quotes
    and settings leave the engine nothing to refuse: each date's failure comes
    back as data, and the other dates go on. A date whose quotes cannot be
    used fails with why."""
    output = _engine_output(chunk, settings)
    if not chunk.unusable:
        return output
    unusable = dict(chunk.unusable)
    failed = [(place, failure) for place, failure in output[5] if place not in unusable]
    return (*output[:5], failed + list(chunk.unusable), output[6])


def _engine_output(chunk: EncodedChunk, settings: CurveSettings) -> EngineOutput:
    first = dt.date.fromordinal(int(chunk.todays.min())).year if len(chunk.todays) else 1
    last = (last_year(int(chunk.todays.max()), np.concatenate([chunk.units, chunk.start_units]),
                      np.concatenate([chunk.counts, chunk.start_counts]), date_reach(settings))
            if len(chunk.todays) else 1)
    if len(chunk.todays):
        # Bounded by the holiday data unless a date's today is past it: the chunk
        # then fails to resolve, and each date takes its own years below.
        last = holiday_years(settings, dt.date.fromordinal(int(chunk.todays.max())).year, last)[1]
    try:
        conventions = engine_conventions(settings, first, last)
    except ValueError as error:
        # The chunk's years may reach past its calendar's data where most of its
        # dates' own years do not: each date then takes its own years, and the
        # one that cannot is that date's failure alone.
        if len(chunk.todays) == 1:
            today = dt.date.fromordinal(int(chunk.todays[0]))
            return (np.zeros(2, dtype=np.int64), np.zeros(0, dtype=np.int32), np.zeros(0, dtype=np.int32),
                    np.zeros(0, dtype=np.float64), np.zeros(0, dtype=np.float64), [(0, f"curve of {today}: {error}")],
                    np.zeros(0, dtype=np.float64))
        return _joined([build_encoded(_one_date(chunk, k), settings) for k in range(len(chunk.todays))])
    offsets, dates, indices, zero_rates, discount_factors, failed, node_rates = engine.build_history(
        chunk.todays, chunk.kinds, chunk.units, chunk.counts, chunk.rates, chunk.offsets, conventions,
        chunk.start_units, chunk.start_counts)
    return offsets, dates, indices, zero_rates, discount_factors, list(failed), node_rates


def _one_date(chunk: EncodedChunk, k: int) -> EncodedChunk:
    quotes = slice(int(chunk.offsets[k]), int(chunk.offsets[k + 1]))
    return EncodedChunk(chunk.todays[k:k + 1], chunk.kinds[quotes], chunk.units[quotes], chunk.counts[quotes],
                        chunk.rates[quotes], chunk.offsets[k:k + 2] - chunk.offsets[k], chunk.start_units[quotes],
                        chunk.start_counts[quotes], tuple((0, why) for place, why in chunk.unusable if place == k))


def _joined(outputs: list[EngineOutput]) -> EngineOutput:
    """The outputs of consecutive parts of a chunk as the chunk's one output."""
    offsets = [np.zeros(1, dtype=np.int64)]
    failed: list[tuple[int, Union[BuildFailure, str]]] = []
    pillars = 0
    for k, output in enumerate(outputs):  # each part holds one date
        offsets.append(output[0][1:] + pillars)
        pillars += int(output[0][-1])
        failed += [(k, failure) for _, failure in output[5]]
    return (np.concatenate(offsets), np.concatenate([o[1] for o in outputs]),
            np.concatenate([o[2] for o in outputs]), np.concatenate([o[3] for o in outputs]),
            np.concatenate([o[4] for o in outputs]), failed, np.concatenate([o[6] for o in outputs]))


def _failure(failure: Union[BuildFailure, str], today: dt.date, instruments: list[Instrument],
             settings: CurveSettings) -> Failure:
    """The engine's failure of a date, worded as build_one words it."""
    if isinstance(failure, str):
        return Failure(today, failure, "")
    message, cause = describe(failure, instruments, today, settings)
    if failure.code != engine.FailureCode.SPOT_OUT_OF_RANGE:  # the date's own settings, not a quote, are at fault
        message = with_percent_hint(message, instruments)
    return Failure(today, message, cause or "")


def _curves(chunk: Chunk, output: EngineOutput, settings: CurveSettings
            ) -> Iterator[Union[CurveResult, Failure]]:
    offsets, dates, indices, zero_rates, discount_factors, failed, node_rates = output
    failures = dict(failed)
    bounds = offsets.tolist()
    columns = (indices, dates, zero_rates, discount_factors)
    for k, (today, quotes) in enumerate(chunk):
        instruments = quotes if isinstance(quotes, (list, tuple)) else []  # else the date failed with why
        if k in failures:
            yield _failure(failures[k], today, instruments, settings)
        else:
            yield CurveResult(today, instruments, columns, bounds[k], bounds[k + 1], node_rates, settings)


PROGRESS_DELAY = 0.5  # seconds before a progress bar shows


def build_chunk(chunk: Chunk, settings: CurveSettings) -> EngineOutput:
    """A chunk of dates' curves from their quotes, encoded where it runs: in the
    worker, so that the parent only splits the work and gathers arrays."""
    return build_encoded(encode_chunk(chunk), settings)


def _thread_outcomes(chunks: Iterator[Chunk], settings: CurveSettings, workers: int,
                     window: int) -> worker_pool.Outcomes:
    """Each chunk's output from `workers` threads of this process, in order:
    each encodes its chunk natively, holding the GIL briefly, and builds its
    curves without it, so that the threads build side by side and the chunks
    and their curves never leave the process. Closing early cancels the chunks
    not yet started; those being built finish first."""
    pool = ThreadPoolExecutor(workers, thread_name_prefix="ostrel-history")
    try:
        yield from _executor_outcomes(chunks, settings, pool, window)
    finally:
        pool.shutdown(cancel_futures=True)


def _executor_outcomes(chunks: Iterator[Chunk], settings: CurveSettings, executor: Executor,
                       window: int) -> worker_pool.Outcomes:
    """Each chunk's output from an executor, in order, at most `window`
    chunks out at a time; a chunk whose worker process died is lost (a
    caller's executor is the caller's to renew), the others kept."""
    def send(item: tuple[int, Chunk]) -> tuple[int, Optional[Future[EngineOutput]]]:
        i, chunk = item
        try:
            return i, executor.submit(build_chunk, chunk, settings)
        except BrokenProcessPool:  # a worker died while the chunk went out
            return i, None

    for i, future in in_order(enumerate(chunks), send, window):
        try:
            if future is not None:
                yield i, worker_pool.result_of(executor, future)
                continue
        except BrokenProcessPool:
            pass
        yield i, worker_pool.LOST


def _positive_whole_number(name: str, value: object) -> None:
    if isinstance(value, bool) or not isinstance(value, int) or value < 1:
        raise ValueError(f"{name} must be at least 1, a whole number, not {value!r}")


class _ProcessLocalBar(tqdm):  # type: ignore[type-arg]
    """tqdm's default lock is a semaphore shared with every forked process, and
    its monitor thread takes it every few seconds: a worker that forks while the
    monitor holds it, or that is killed while holding it, would leave the
    parent waiting forever on its next bar. Only the parent draws bars, so a
    lock of this process and no monitor thread are all a bar needs."""
    _lock = threading.RLock()
    monitor_interval = 0


def progress_bar(total: Optional[int], enabled: Optional[bool]) -> "tqdm[Any]":
    """A tqdm bar on standard error: shown when asked for, or by default when
    standard error is a terminal, and only once the batch takes more than a moment."""
    show = sys.stderr.isatty() if enabled is None else enabled
    return _ProcessLocalBar(total=total, unit="curve", file=sys.stderr, disable=not show, delay=PROGRESS_DELAY)


def _unusable_quotes(today: dt.date, quotes: object) -> Optional[str]:
    """Why `quotes` cannot be a date's quotes, or None when they can."""
    if isinstance(quotes, QuoteError):
        return str(quotes)
    if not isinstance(quotes, (list, tuple)):
        return f"curve of {today}: its quotes must be a list of Instrument, not {type(quotes).__name__}"
    if set(map(type, quotes)) <= {Instrument}:  # the usual case, at C speed
        return None
    for place, quote in enumerate(quotes, 1):
        if not isinstance(quote, Instrument):
            return f"curve of {today}: its quote {place}, {quote!r}, is not an Instrument"
    return None


# Below this many dates one thread builds a history as soon as several: measured
# on two cores, two worker threads overtake one from about 100 curves of 30
# quotes, and gain a fifth at 200 (two chunks).
POOL_THRESHOLD = 200
# Chunks per worker when the chunk size is not given: enough to balance the
# workers, few enough that each chunk's round trip is small beside its curves.
# Below 100 dates a chunk's own work in Python (its years' holidays, its
# arrays in and out, all under the GIL) is too large a share: two workers
# gained 1.3x on 1,000 curves in chunks of 50, 1.5x in chunks of 100.
CHUNKS_PER_WORKER = 16
SMALLEST_CHUNK = 100
LARGEST_CHUNK = 1000


def available_cores() -> int:
    """The cores this process may run on (its affinity), not the machine's."""
    counted = getattr(os, "process_cpu_count", None)  # Python 3.13 on
    if counted is not None:
        return max(1, counted() or 1)
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except AttributeError:  # not on every platform
        return max(1, os.cpu_count() or 1)


def capped_jobs(jobs: int) -> int:
    """`jobs` workers of this machine, at most one per available core: more
    only share the cores, each with chunks of its own out (200 workers on two
    cores took twice the time and five times the memory of two)."""
    return min(jobs, available_cores())


def default_jobs(dates: int) -> int:
    """The workers a history of `dates` dates can use: one (the calling
    thread, no pool) below POOL_THRESHOLD, else one per core."""
    return 1 if dates < POOL_THRESHOLD else available_cores()


def default_chunk_size(dates: int, workers: int) -> int:
    return max(SMALLEST_CHUNK, min(LARGEST_CHUNK, -(-dates // (workers * CHUNKS_PER_WORKER))))


# A history: quotes by date held whole (in any order), or a stream of dates
# in increasing order, such as stream_history reads from a file, where a row
# whose date cannot be read comes as (None, its QuoteError).
History = Union[Mapping[dt.date, Union[list[Instrument], QuoteError]], Iterable[HistoryItem]]


def build_history(
    history: History,
    settings: CurveSettings,
    *,
    jobs: Optional[int] = None,
    executor: Optional[Executor] = None,
    skip_failed: bool = False,
    progress: Optional[bool] = None,
    chunk_size: Optional[int] = None,
    total: Optional[int] = None,
) -> BatchResult:
    """Builds one curve per date, `settings` giving everything but the date.
    The dates may be given as dates.as_date takes them (a pandas Timestamp,
    a datetime64, ISO text): each curve is of the plain date named.

    A date fails on any error while building its curve, and a date whose quotes
    cannot be used fails with the reason: a QuoteError in their place (as
    read_history gives for a row that cannot be read), or anything but a list of
    Instrument. The rows of a history file whose date cannot be read (its
    `unreadable`) fail as themselves, with no date. Without `skip_failed`
    the first failed date raises CurveBuildError naming it, with the module's
    error as its cause; with it, failed dates are listed in the result and the
    batch goes on. A failed date never yields a curve. Dates go out `chunk_size`
    at a time (by default a size that gives each worker several chunks), to at
    most `jobs` worker threads of this process and never more than chunks (by
    default the calling thread alone for a small history, else one per core:
    default_jobs; a `jobs` above the cores available is taken as one per
    core, as more only share them). Each worker encodes its own chunks, natively, and builds
    their curves without the GIL, side by side. With an `executor`, a chunk
    whose worker process dies fails its dates, the other chunks' curves kept.
    `history` may also be a stream of (date, quotes) in increasing date order,
    as stream_history reads a file: see iter_history.

    Args:
        history: Quotes by date: a mapping of date to a list of Instrument (or a QuoteError), or a stream of
            (date, quotes) in increasing date order, as stream_history reads a file.
        settings: Everything but the date; each curve takes its own date as today.
        jobs: Worker threads, at most one per available core; None picks one per core for a large history, the
            calling thread for a small one.
        executor: A ``concurrent.futures.Executor`` (processes, or a cluster's) to send the chunks to instead of
            threads; None for threads.
        skip_failed: List failed dates in the result and go on, instead of raising at the first.
        progress: Show a progress bar on standard error: True, False, or None for one when standard error is a
            terminal (shown only once the batch takes more than a moment).
        chunk_size: Dates sent to a worker at a time; None for a size that gives each worker several chunks.
        total: The number of dates in `history`, when it is a stream whose length is known (as
            ``scan_history`` counts a file's), for the progress bar's total and time left; None to count a
            mapping's dates, or to show a long stream's progress without a total. It chooses nothing else.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, build_history, sample_history
        >>> today = dt.date(2024, 1, 2)
        >>> settings = CurveSettings(today=today)
        >>> result = build_history(sample_history(today, 2), settings)
        >>> len(result.curves)
        2
    """
    result = BatchResult({}, [])
    for item in iter_history(history, settings, jobs=jobs, executor=executor, skip_failed=skip_failed,
                             progress=progress, chunk_size=chunk_size, total=total):
        if isinstance(item, Failure):
            result.failures.append(item)
        else:
            result.curves[item.today] = item
    return result


# Chunks out to the workers at a time, per worker: one being built and one
# waiting for each, so that no worker idles while the parent hands back a
# chunk, and a stream's chunks held at once stay this few whatever its length.
CHUNKS_OUT_PER_WORKER = 2


def iter_history(
    history: History,
    settings: CurveSettings,
    *,
    jobs: Optional[int] = None,
    executor: Optional[Executor] = None,
    skip_failed: bool = False,
    progress: Optional[bool] = None,
    chunk_size: Optional[int] = None,
    total: Optional[int] = None,
) -> Generator[Union[CurveResult, Failure], None, None]:
    """build_history's curves and failures one at a time, as their chunks
    finish: the rows without a readable date first, then every date in date
    order, so that a caller writing them out holds a few chunks at a time
    rather than the whole history's curves. Closing the iterator early ends
    the workers.

    `history` may be a stream of (date, quotes) in increasing date order
    (stream_history reads a file so), read as the workers take its chunks: at
    most CHUNKS_OUT_PER_WORKER chunks per worker (per job with an executor)
    are out at a time, so a history of any length is built in bounded
    memory. A stream's rows without a readable date, (None, QuoteError), fail
    in their place; a date that does not increase raises ValueError naming
    it. The first POOL_THRESHOLD dates of a stream (without `jobs`; else
    `jobs` chunks) are read first, to know the length of a short one. A
    longer stream's length is unknown unless given as `total`, its number
    of dates (as scan_history counts a file's), for the progress bar to
    show the dates to go and the time left; it chooses nothing else.

    Example:
        >>> [item.today.isoformat() for item in iter_history(iter(sample_history(TODAY, 2).items()), settings)]
        ['2024-01-02', '2024-01-03']
    """
    if jobs is not None:
        _positive_whole_number("jobs", jobs)
        if executor is None:  # the caller's executor may have any number of workers, on other machines
            jobs = capped_jobs(jobs)
    if chunk_size is not None:
        _positive_whole_number("chunk_size", chunk_size)
    if total is not None and (isinstance(total, bool) or not isinstance(total, int) or total < 0):
        raise ValueError(f"total must be a whole number of dates, 0 or more, not {total!r}")
    items: Iterator[HistoryItem]
    if isinstance(history, Mapping):
        if all(type(day) is dt.date for day in history):
            items = iter(sorted(history.items()))
        else:  # dates in other forms (Timestamps, ISO text) are ordered as the dates they name
            items = iter(sorted(((day if day is None else as_date(day, "a history's date"), quotes)
                                 for day, quotes in history.items()), key=lambda item: item[0] or dt.date.min))
        dates: Optional[int] = len(history)
    else:
        # Enough of a stream to know its length when it is short: to choose
        # between one process and a pool, or to start no more workers than chunks.
        ahead = POOL_THRESHOLD if jobs is None else jobs * (chunk_size or LARGEST_CHUNK)
        stream = iter(history)  # once: a list of pairs would start again from its first
        head = [(day, _held(quotes)) for day, quotes in itertools.islice(stream, ahead)]
        dates = len(head) if len(head) < ahead else None
        items = itertools.chain(head, stream)
    if jobs is None:
        jobs = default_jobs(POOL_THRESHOLD if dates is None else dates) if executor is None else available_cores()
    if chunk_size is None:
        chunk_size = LARGEST_CHUNK if dates is None else default_chunk_size(dates, jobs)
    # each chunk and its rows without a readable date, kept while the chunk is out
    notes: dict[int, Notes] = {}
    sent: dict[int, Chunk] = {}
    chunks = _noted_chunks(items, chunk_size, notes, sent)
    count = -(-dates // chunk_size) if dates is not None else None
    workers = min(jobs, count) if count is not None else jobs

    def checked(item: Failure) -> Failure:
        if not skip_failed:
            raise CurveBuildError(item.message) from (RuntimeError(item.cause) if item.cause else None)
        return item

    for error in getattr(history, "unreadable", ()):
        yield checked(Failure(None, str(error), ""))
    # A history held whole goes out at once (its quotes are held anyway, and a
    # caller's executor may have many more workers than `jobs`).
    window = max(1, count or 0) if isinstance(history, Mapping) else CHUNKS_OUT_PER_WORKER * max(1, workers)
    outcomes: worker_pool.Outcomes
    if executor is not None:
        outcomes = _executor_outcomes(chunks, settings, executor, window)
    elif workers > 1:
        outcomes = _thread_outcomes(chunks, settings, workers, window)
    else:
        outcomes = ((i, build_chunk(chunk, settings)) for i, chunk in enumerate(chunks))
    # Chunks come back out of order only after a worker died: those ahead of
    # the next in date order wait for it.
    waiting: dict[int, Union[EngineOutput, str]] = {}
    following = 0
    try:
        with progress_bar(total if dates is None else dates, progress) as bar:
            for index, output in outcomes:
                waiting[index] = output
                while following in waiting:
                    chunk, ready = sent.pop(following), waiting.pop(following)
                    unreadable = notes.pop(following)
                    chunk_items: Iterable[Union[CurveResult, Failure]] = (
                        [Failure(today, f"curve of {today}: {ready}", "") for today, _ in chunk]
                        if isinstance(ready, str) else _curves(chunk, ready, settings))
                    for place, item in enumerate(chunk_items):
                        while unreadable and unreadable[0][0] == place:
                            yield checked(unreadable.pop(0)[1])
                        yield checked(item) if isinstance(item, Failure) else item
                    for _, failure in unreadable:  # after the chunk's last date
                        yield checked(failure)
                    bar.update(len(chunk))
                    following += 1
            if following in notes:  # rows without a readable date after a stream's last chunk
                for _, failure in notes.pop(following):
                    yield checked(failure)
    finally:
        outcomes.close()  # a pool of our own ends with the batch, however it ends


def _held(quotes: Any) -> Any:
    """A date's quotes as a history keeps them: a list of its own, as a stream
    may reuse its list for the next date (its curves read their instruments
    when first asked); anything else as it is, to fail its date."""
    return list(quotes) if isinstance(quotes, (list, tuple)) else quotes


# A chunk's rows without a readable date, each after the chunk's first N dates.
Notes = list[tuple[int, Failure]]


def _noted_chunks(items: Iterator[HistoryItem], size: int, notes: dict[int, Notes],
                  sent: dict[int, Chunk]) -> Iterator[Chunk]:
    """Chunks of `size` dates, each kept in `sent` under its index while it is
    out, with its notes: the rows without a readable date met since the chunk
    before. A date that does not increase is a ValueError."""
    previous: Optional[dt.date] = None
    for index in itertools.count():
        unreadable: Notes = []
        chunk: Chunk = []
        for day, quotes in items:
            if day is None:
                unreadable.append((len(chunk), Failure(None, str(quotes), "")))
                continue
            if type(day) is not dt.date:  # a Timestamp, datetime64 or ISO text: its plain date
                day = as_date(day, "a history's date")
            if previous is not None and day <= previous:
                raise ValueError(f"the history's dates must increase: {day} comes after {previous}")
            previous = day
            chunk.append((day, _held(quotes)))
            if len(chunk) == size:
                break
        notes[index] = unreadable
        if not chunk:
            return
        sent[index] = chunk
        yield chunk
