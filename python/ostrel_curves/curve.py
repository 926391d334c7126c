"""A curve bootstrapped from deposits, FRAs, par swaps and OIS, pillar by
pillar, in one call of the curve engine (``ostrel_curves._engine``): the same
objectives and solver as ``ostrel.bootstrap_cash_deposit`` and
``ostrel.bootstrap_swap`` (or their log-linear-discount counterparts), with
dates, schedules, year fractions and discount factors worked out natively; and
the built curve's queries and records. Its saved forms are ostrel_curves.saved's,
and what the modules above it add to it comes through EXTENSIONS."""
import dataclasses
import datetime as dt
from dataclasses import dataclass
from functools import cached_property
from typing import Any, Callable, Iterable, Optional, Sequence

import numpy as np
import numpy.typing as npt
import ostrel_core

from ostrel_curves.engine import Dates, call, file_calendar, ordinals, saved_curve
from ostrel_curves.engine import Curve as EngineCurve
from ostrel_curves.model import calendars, notebook, records
from ostrel_curves.model.dates import as_date
from ostrel_curves.model.frames import data_frame
from ostrel_curves.model.quotes import Instrument
from ostrel_curves.model.settings import CurveSettings, float_leg_months
from ostrel_curves.view import RateCurveView


class Extensions:
    """What the modules above the built curve answer for it, each set once by
    its own module as the package is imported: its saved document and its
    load (ostrel_curves.saved), its quotes repriced as par trades
    (ostrel_curves.pricing.repricing) and its figure (ostrel_curves.io.plot).
    The built curve's methods of the same names call them, so that the curve
    imports none of those modules."""

    def __init__(self) -> None:
        self.document: Callable[[BuiltCurve], dict[str, Any]] = _not_set("document")
        self.load: Callable[[type[BuiltCurve], str, bool], BuiltCurve] = _not_set("load")
        self.repricing: Callable[[BuiltCurve], list[dict[str, Any]]] = _not_set("repricing")
        self.figure: Callable[[BuiltCurve], Any] = _not_set("figure")


def _not_set(name: str) -> Any:
    def missing(*_: Any) -> Any:
        raise RuntimeError(f"a built curve's {name} is not set: import ostrel_curves, which sets it")
    return missing


EXTENSIONS = Extensions()


@dataclass(frozen=True)
class Pillar:
    """A quote's pillar: the date its quote solves the curve at, the zero rate
    there (a decimal, 0.05 for 5%, in the curve's compounding on its time basis)
    and the discount factor (a plain number).

    Args:
        instrument: The quote that solves the curve at this pillar.
        date: The pillar's date.
        zero_rate: The zero rate from today to `date`, a decimal in the curve's compounding on its time basis.
        discount_factor: The discount factor from today to `date`, a plain number.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
        >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
        >>> pillar = built.pillars[0]
        >>> str(pillar.instrument), pillar.date
        ('deposit 1W', datetime.date(2024, 1, 11))
        >>> round(pillar.zero_rate, 6), round(pillar.discount_factor, 6)
        (0.05381, 0.998674)
    """
    instrument: Instrument
    date: dt.date
    zero_rate: float
    discount_factor: float


class BuiltCurve:
    """A bootstrapped curve, the package's result of a build: its quotes and
    settings, its pillars, and queries by date (one or many at once).

    It wraps the engine's ``EngineCurve`` (`engine_curve`, the Python handle
    of the C++ ``zero_curve`` and its pillars), which answers every query
    here. On demand it also gives the same points as the core library's
    ``ostrel_core.BDateCurve`` (`curve`, for code that takes one; linear-zero
    curves only) and a ``RateCurveView`` of that (`view`), for
    ``ostrel.BRateCurve``'s queries: both answer with the same numbers as this
    curve, more slowly.

    It saves as JSON (`to_json`, `from_json`) and pickles; both keep its quotes
    and settings and the nodes that its queries read, and restore it as it
    is, with no bootstrap: a loaded curve pickles as it was loaded.
    A curve whose calendar names a holiday file keeps the holidays it was built
    with (`file_holidays`), and so do both saved forms: restoring one never
    reads the file again, wherever it is restored.

    A forecast curve of a term index (built with a discount curve) keeps the
    curves it was built on: `discount_curve`, which discounts its swaps, and
    for basis swaps `basis_curve`, the other index's forecast curve; both are
    None for an ordinary build. Its saved forms carry them.

    Units: zero and forward rates are decimals (0.05 for 5%) in
    `settings.compounding` over year fractions of `settings.time_basis`;
    discount factors are plain numbers, 1 at today.

    Args:
        engine_curve: The engine's curve (``ostrel_curves._engine.Curve``) that answers the queries.
        settings: The settings the curve was built with.
        instruments: The quotes it was built from, in the order given.
        file_holidays: The holidays of a calendar that names a holiday file, as the build read them; None for a
            named calendar.
        discount_curve: For a forecast curve, the curve that discounts it; else None.
        basis_curve: For a forecast curve built with basis quotes, the other index's forecast curve; else None.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
        >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
        >>> len(built.pillars), built.pillars[-1].date
        (30, datetime.date(2064, 1, 4))
    """

    def __init__(self, engine_curve: EngineCurve, settings: CurveSettings, instruments: Sequence[Instrument],
                 file_holidays: Optional[calendars.HolidayCalendar] = None,
                 discount_curve: Optional["BuiltCurve"] = None, basis_curve: Optional["BuiltCurve"] = None):
        self.settings = settings
        self.engine_curve = engine_curve
        self._instruments = instruments
        self.file_holidays = file_holidays
        self.discount_curve = discount_curve
        self.basis_curve = basis_curve

    @property
    def instruments(self) -> tuple[Instrument, ...]:
        """The quotes the curve was built from, as given.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> str(built.instruments[0])
            'deposit 1W'
        """
        return tuple(self._instruments)

    @cached_property
    def curve(self) -> ostrel_core.BDateCurve:
        """The points as the core library's ``ostrel_core.BDateCurve``, for code that
        takes one (linear-zero curves only): day ordinals and zero rates as decimals
        in the curve's compounding.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> built.curve.value(built.pillars[0].date) == built.pillars[0].zero_rate
            True
        """
        if self.settings.interpolation != "linear-zero":
            # The core's date curve interpolates its points linearly in the zero rate.
            raise ValueError(f"a BDateCurve holds linear-zero curves only, not {self.settings.interpolation}")
        return ostrel_core.BDateCurve(self.engine_curve.keys.tolist(), self.engine_curve.rates.tolist(),
                                      beginning_of_time=self.settings.today)

    @cached_property
    def view(self) -> RateCurveView:
        """A RateCurveView of `curve`, for ``ostrel.BRateCurve``'s queries, which
        answer with this curve's numbers (discount factors, decimal rates).

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> import ostrel
            >>> day = dt.date(2029, 1, 2)
            >>> df = ostrel.BRateCurve.discount_factor(built.view, day)
            >>> df == built.discount_factor(day)
            True
        """
        return RateCurveView(self.curve, self.settings.time_basis, self.settings.compounding)

    @property
    def quotes(self) -> Sequence[Instrument]:
        """The quotes the curve was built from, in the order given.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> len(built.quotes)
            30
        """
        return self._instruments

    def repricing(self) -> Any:
        """Each quote repriced off this curve as a par trade: its quote, the
        repriced quote and their difference (a future's as prices), and the
        same as rates. A DataFrame when pandas is present, else records.

        Units: rates are decimals; a future's quote, repriced quote and
        difference are prices.

        A curve that builds reprices every quote within 1e-12 as a rate
        (beyond what the solver's ``xtol`` itself leaves), a future whose last
        overnight rate is read past its pillar included: the build repeats its
        pillar-by-pillar pass from that future's pillar until it does, or
        fails naming the quote.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> float(abs(built.repricing()["rate_difference"]).max()) < 1e-12
            True
        """
        rows = EXTENSIONS.repricing(self)
        try:
            return data_frame(rows, records.REPRICING_COLUMNS, ())
        except ImportError:
            return rows

    @cached_property
    def pillars(self) -> list[Pillar]:
        """One Pillar per quote, in date order.

        Each holds its quote, date, zero rate (a decimal in the curve's
        compounding) and discount factor (a plain number).

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> built.pillars[0].date, round(built.pillars[0].zero_rate, 6)
            (datetime.date(2024, 1, 11), 0.05381)
        """
        c = self.engine_curve
        return [Pillar(self._instruments[i], dt.date.fromordinal(o), z, d) for i, o, z, d in zip(
            c.pillar_instruments.tolist(), c.pillar_dates.tolist(), c.pillar_zero_rates.tolist(),
            c.pillar_discount_factors.tolist())]

    def discount_factor(self, day: dt.date) -> float:
        """The discount factor from today to `day`, a plain number (1 at today).
        `day` is a ``datetime.date``, a ``datetime`` or pandas ``Timestamp`` (its
        date), a numpy ``datetime64`` or ISO text (dates.as_date). ValueError
        naming `day` when it comes before today.

        With :math:`z` the zero rate to `day` and :math:`t` the time basis'
        year fraction from today to it, :math:`D = 1 / a(t, z)`, where
        :math:`a` is the compounding's accrual: :math:`D = e^{-z t}` under
        continuous compounding (the default), :math:`(1 + z / n)^{-n t}` with
        :math:`n` periods a year, :math:`1 / (1 + z t)` simple.

        Args:
            day: The date, on or after today: a ``datetime.date``, a ``datetime`` or pandas ``Timestamp`` (its
                date), a numpy ``datetime64`` or ISO text.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> round(built.discount_factor(dt.date(2029, 1, 2)), 6)
            0.818339
        """
        return float(self.engine_curve.discount_factors([self._one_from_today(day)])[0])

    def zero_rate(self, day: dt.date) -> float:
        """The zero rate from today to `day`: a decimal (0.05 for 5%) in the curve's
        compounding over the time basis' year fraction. `day` as discount_factor
        takes it. ValueError naming `day` when it comes before today.

        It is the :math:`z` of :math:`D = 1 / a(t, z)` (see
        :meth:`discount_factor`): :math:`z = -\\ln(D) / t` when continuous.

        Args:
            day: The date, on or after today, in any form that :meth:`discount_factor` takes.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> round(built.zero_rate(dt.date(2029, 1, 2)), 6)
            0.040052
        """
        return float(self.engine_curve.zero_rates([self._one_from_today(day)])[0])

    def forward_rate(self, start: dt.date, end: dt.date) -> float:
        """The rate from `start` to `end`: a decimal in the curve's compounding over
        the time basis' year fraction between them, each date as discount_factor
        takes it. ValueError naming the dates
        when `end` is not after `start` (no time, or backwards) or `start` comes
        before today.

        The rate :math:`F` accrues from `start` to `end` as the discount
        factors fall: :math:`a(\\tau, F) = D(start) / D(end)`, with
        :math:`\\tau` the time basis' year fraction from `start` to `end`;
        continuous, :math:`F = \\ln(D(start) / D(end)) / \\tau`.

        Args:
            start: The start of the period, on or after today (any form that :meth:`discount_factor` takes).
            end: The end of the period, after `start`.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> round(built.forward_rate(dt.date(2025, 1, 2), dt.date(2026, 1, 2)), 6)
            0.040528
        """
        start, end = as_date(start, "start"), as_date(end, "end")
        if end <= start:
            raise ValueError(f"the forward rate from {start} to {end} is over "
                             f"{'no time' if end == start else 'a backward interval'}: {end} must come after {start}")
        if start == self.settings.today:
            return float(self.forward_rates([end])[0])
        return float(self.forward_rates([start, end])[1])

    def discount_factors(self, dates: Dates) -> npt.NDArray[np.float64]:
        """Discount factors from today, equal to BRateCurve.discount_factor on `view`.

        Dates are numpy ``datetime64`` values (a pandas ``DatetimeIndex`` or
        ``Series`` too), day ordinals, or each as discount_factor takes one
        (``datetime.date``, ``datetime`` or ``Timestamp`` for its date, ISO
        text); ValueError names the first before today. Discount factors are
        plain numbers.

        Args:
            dates: The dates, as numpy ``datetime64`` values (a pandas ``DatetimeIndex`` or ``Series`` too), day
                ordinals (``date.toordinal()``), or ``datetime.date`` values, ``datetime``/``Timestamp`` (their
                dates) or ISO text; none before the curve's today.

        Example:
            >>> import datetime as dt
            >>> import numpy as np
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> days = np.array(["2025-01-02", "2034-01-02"], dtype="datetime64[D]")
            >>> built.discount_factors(days).round(6)
            array([0.953301, 0.673174])
        """
        return self.engine_curve.discount_factors(self._from_today(dates))

    def zero_rates(self, dates: Dates) -> npt.NDArray[np.float64]:
        """Zero rates from today to many dates at once (taken as discount_factors
        takes them): decimals in the curve's compounding on its time basis.

        Args:
            dates: The dates, as numpy ``datetime64`` values (a pandas ``DatetimeIndex`` or ``Series`` too), day
                ordinals (``date.toordinal()``), or ``datetime.date`` values, ``datetime``/``Timestamp`` (their
                dates) or ISO text; none before the curve's today.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> built.zero_rates([dt.date(2025, 1, 2)]).round(6)
            array([0.047694])
        """
        return self.engine_curve.zero_rates(self._from_today(dates))

    def forward_rates(self, dates: Dates) -> npt.NDArray[np.float64]:
        """Element i: the rate from dates[i - 1] (today for i = 0) to dates[i], in the
        curve's compounding over the time basis' year fraction of that period.

        The dates must increase, the first after today: ValueError names the first
        that does not. Rates are decimals.

        Args:
            dates: Increasing dates, the first after today, in any form that :meth:`BuiltCurve.discount_factors`
                takes; rate i runs from ``dates[i - 1]`` (today for i = 0) to ``dates[i]``.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> built.forward_rates([dt.date(2025, 1, 2), dt.date(2026, 1, 2)]).round(6)
            array([0.047694, 0.040528])
        """
        return self.engine_curve.forward_rates(forward_days(dates, self.settings.today))

    def _one_from_today(self, day: dt.date) -> int:
        day = as_date(day, "day")
        if day < self.settings.today:
            raise ValueError(f"{day} is before today {self.settings.today}: a curve has no rates before its today")
        return day.toordinal()

    def _from_today(self, dates: Dates) -> npt.NDArray[np.int64]:
        return days_from_today(dates, self.settings.today)

    def records(self) -> list[dict[str, Any]]:
        """One record per pillar, with the columns of records.PILLAR_COLUMNS (and a future's convexity).

        Zero rates are decimals, discount factors plain numbers.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> built.records()[0]["maturity"], built.records()[0]["date"]
            ('1W', datetime.date(2024, 1, 11))
        """
        return [records.pillar_record(pillar) for pillar in self.pillars]

    def to_pandas(self) -> Any:
        """A pandas DataFrame of the pillars (pandas is the optional extra ``ostrel[pandas]``).

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> built.to_pandas().shape
            (30, 6)
        """
        rows = self.records()
        return data_frame(rows, records.columns_of(rows, records.PILLAR_COLUMNS), records.PILLAR_DATE_COLUMNS)

    def document(self) -> dict[str, Any]:
        """What to_json writes: today, spot, every setting, the holidays of a
        calendar that names a holiday file, the units, the pillars with
        their quotes and each quote repriced off the curve (`repricing`).

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> document = built.document()
            >>> document["format_version"], document["today"], len(document["nodes"]["rates"])
            (2, '2024-01-02', 31)
        """
        return EXTENSIONS.document(self)

    def to_json(self) -> str:
        """The curve as a JSON document (see document). Floats are written in
        their shortest form that reads back to the same bits.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import BuiltCurve, CurveSettings
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> BuiltCurve.from_json(built.to_json()).pillars == built.pillars
            True
        """
        return records.json_text(self.document())

    @classmethod
    def from_json(cls, text: str, verify: bool = False) -> "BuiltCurve":
        """The curve of a to_json document, as it was saved: its pillars' zero
        rates and discount factors and the nodes that queries read are taken as
        they are, with no bootstrap, so every query answers as the saved curve
        did, to the bit. A document written before the nodes were saved (no
        ``format_version``) is rebuilt from its quotes and checked against its
        pillars.

        Args:
            text: The JSON document (``to_json``, or ``ostrel-curve --format json``).
            verify: Also rebuild the curve from its saved quotes and settings, and
                refuse it when a pillar differs, naming the pillar and the
                difference (after an edit, or a change of the bootstrap or of
                the holiday data since it was saved).

        Returns:
            The saved curve, with its discount and basis curves when it has them.

        Raises:
            ValueError: naming what is wrong: a document that is not one, a bad
                setting, quote or node, pillars that its nodes do not give, or
                with ``verify``, a pillar that its quote no longer builds. No
                file that the document names is read: a calendar that names a
                holiday file takes the holidays saved with the curve.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import BuiltCurve, CurveSettings
            >>> from ostrel_curves import build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> saved = BuiltCurve.from_json(built.to_json())
            >>> day = dt.date(2030, 1, 2)
            >>> saved.discount_factor(day) == built.discount_factor(day)
            True
        """
        return EXTENSIONS.load(cls, text, verify)

    def plot(self) -> Any:
        """The curve drawn for a notebook or a file: a matplotlib ``Figure`` (not
        shown or saved; ``figure.savefig(path)`` saves it, as ``--plot`` does).

        Panels, against time from today on a square-root scale of years: zero
        rates and the daily forward rates (in percent, in the curve's
        compounding), discount factors, and each quote's repricing error, the
        repriced rate less the quote in basis points (`repricing`), which shows a
        quote the curve does not fit. matplotlib is the optional extra
        ``ostrel[plot]``.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
            >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
            >>> figure = built.plot()
            >>> [axes.get_ylabel() for axes in figure.axes][-1]
            'repriced − quote, bp'
        """
        return EXTENSIONS.figure(self)

    def _repr_html_(self) -> str:
        return notebook.curve_table(self)

    def __reduce__(self) -> tuple[Any, ...]:
        # What the curve is, as to_json keeps it: its nodes and pillars, not a
        # rebuild of its quotes (which a loaded curve need not be).
        c = self.engine_curve
        return _restored, (self._instruments, self.settings, self.file_holidays, self.discount_curve,
                           self.basis_curve, c.keys, c.rates, c.pillar_dates, c.pillar_instruments,
                           c.pillar_zero_rates, c.pillar_discount_factors)

    def __repr__(self) -> str:
        first, last = self.pillars[0], self.pillars[-1]
        changed = [f"{field.name}={records.plain(getattr(self.settings, field.name))}"
                   for field in dataclasses.fields(self.settings)
                   if field.name != "today" and getattr(self.settings, field.name) != field.default]
        return (f"<BuiltCurve of {self.settings.today}: {len(self.pillars)} pillars from {first.instrument} "
                f"({first.date}) to {last.instrument} ({last.date}); "
                f"{', '.join(changed) if changed else 'default settings'}>")


def days_from_today(dates: Dates, today: dt.date) -> npt.NDArray[np.int64]:
    """The ordinals of `dates`, refused at the first one before today: a curve
    has no rates before it (no past fixings)."""
    days = ordinals(dates)
    early = np.flatnonzero(days < today.toordinal())
    if early.size:
        i = int(early[0])
        raise ValueError(f"{_day(days[i])} (index {i}) is before today {today}: a curve has no rates before its today")
    return days


def forward_days(dates: Dates, today: dt.date) -> npt.NDArray[np.int64]:
    """days_from_today, each after the one before it (the first after today):
    forward rates are over periods running forward."""
    days = days_from_today(dates, today)
    stalled = np.flatnonzero(np.diff(days, prepend=today.toordinal()) <= 0)
    if stalled.size:
        i = int(stalled[0])
        before = f"{_day(days[i - 1])} (index {i - 1})" if i else f"today {today}"
        raise ValueError(f"forward rates need increasing dates after today: {_day(days[i])} (index {i}) "
                         f"does not come after {before}")
    return days


def _day(ordinal: int) -> str:
    """A day ordinal as its date, or as itself outside the years 1 to 9999."""
    try:
        return dt.date.fromordinal(int(ordinal)).isoformat()
    except (ValueError, OverflowError):
        return f"day ordinal {ordinal}"


def _restored(instruments: Sequence[Instrument], settings: CurveSettings,
              file_holidays: Optional[calendars.HolidayCalendar], discount_curve: Optional[BuiltCurve],
              basis_curve: Optional[BuiltCurve], *nodes_and_pillars: Any) -> BuiltCurve:
    """A pickled curve, as it was: its nodes and pillars read as they are."""
    return BuiltCurve(saved_curve(settings, *nodes_and_pillars), settings, instruments, file_holidays,
                      discount_curve, basis_curve)


def _rebuild(instruments: Sequence[Instrument], settings: CurveSettings,
             file_holidays: Optional[calendars.HolidayCalendar], discount_curve: Optional[BuiltCurve] = None,
             basis_curve: Optional[BuiltCurve] = None) -> BuiltCurve:
    """A curve pickled by a release that pickled its quotes alone: their rebuild."""
    return build_curve(instruments, settings, file_holidays, discount_curve=discount_curve, basis_curve=basis_curve)


def build_curve(instruments: Iterable[Instrument], settings: CurveSettings,
                file_holidays: Optional[calendars.HolidayCalendar] = None, *,
                discount_curve: Optional[BuiltCurve] = None, basis_curve: Optional[BuiltCurve] = None) -> BuiltCurve:
    """Bootstraps the instruments in pillar order into a new curve. Raises
    CurveBuildError naming the instrument when one has no solution. A calendar
    that names a holiday file is read now, unless `file_holidays` gives its
    holidays (those a curve keeps, covering every year the curve reaches).

    With a `discount_curve` (a BuiltCurve of the same today, which stays as it
    is) the curve built is the forecast curve of the term index of
    `settings.float_tenor`: deposits and FRAs are solved on it as ever, each
    swap's floating coupons are the index's forwards on it over their own
    periods, and both legs are discounted on the discount curve. A `basis`
    quote needs `basis_curve` too, the other index's forecast curve built on
    the same discount curve. OIS and futures are refused: they belong on the
    discount curve.

    Args:
        instruments: The quotes, in any order; each pillar is solved in date order.
        settings: The curve's date and conventions.
        file_holidays: The holidays of a calendar that names a holiday file, already read; None reads the file
            now.
        discount_curve: For a forecast curve, the discount curve (same today) that discounts both legs; None
            builds a discount curve.
        basis_curve: For a forecast curve with ``basis`` quotes, the other index's forecast curve, built on the
            same `discount_curve`.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, build_curve, sample_quotes
        >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
        >>> round(built.zero_rate(dt.date(2029, 1, 2)), 6)
        0.040052
    """
    quotes = instruments if isinstance(instruments, (list, tuple)) else list(instruments)
    fixed = forecast_arguments(settings, discount_curve, basis_curve) if discount_curve or basis_curve else {}
    if file_holidays is None:
        file_holidays = file_calendar(quotes, settings)
    return BuiltCurve(call("build_curve", quotes, settings, file_holidays=file_holidays, **fixed), settings, quotes, file_holidays, discount_curve, basis_curve)


def forecast_arguments(settings: CurveSettings, discount_curve: Optional[BuiltCurve],
                       basis_curve: Optional[BuiltCurve]) -> dict[str, Any]:
    """The engine's keywords for the fixed curves of a build, checked: curves of
    the build's today, a basis curve only beside a discount curve, and built on
    that discount curve (its quotes and settings), so that a basis swap
    discounts both its legs on one curve and quote risk orders one set of quotes."""
    if discount_curve is None:
        if basis_curve is not None:
            raise ValueError("a basis curve is given without a discount curve: give both")
        return {}
    for name, fixed in (("discount curve", discount_curve), ("basis curve", basis_curve)):
        if fixed is None:
            continue
        if not isinstance(fixed, BuiltCurve):
            raise TypeError(f"the {name} must be a BuiltCurve, not {type(fixed).__name__}")
        if fixed.settings.today != settings.today:
            raise ValueError(f"the {name} is of {fixed.settings.today}, not of today {settings.today}")
    if discount_curve.discount_curve is not None:
        raise ValueError("the discount curve is itself a forecast curve: discount on a curve built on its own")
    arguments: dict[str, Any] = {"discount_curve": discount_curve.engine_curve}
    if basis_curve is not None:
        if basis_curve.discount_curve is None or not same_build(basis_curve.discount_curve, discount_curve):
            raise ValueError("the basis curve was not built on this discount curve: build both forecast curves on "
                             "one discount curve")
        if basis_curve.basis_curve is not None:
            raise ValueError("the basis curve is itself built on a basis curve: give a curve built from swaps")
        arguments["basis_curve"] = basis_curve.engine_curve
        arguments["basis_leg_months"] = float_leg_months(basis_curve.settings.float_tenor)
    return arguments


def same_build(first: BuiltCurve, second: BuiltCurve) -> bool:
    """Whether two curves are one build: the same quotes and settings."""
    return first is second or (first.settings == second.settings and first.instruments == second.instruments)
