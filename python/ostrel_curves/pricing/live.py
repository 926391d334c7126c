"""A live curve: quotes that change one at a time, and the curve of the
current quotes, re-solved only from the first pillar that a change reaches."""
import dataclasses
import datetime as dt
import math
import numbers
import threading
from typing import Iterable, Mapping, Optional, Sequence

import numpy as np
import numpy.typing as npt

from ostrel_curves.curve import BuiltCurve, days_from_today, forward_days
from ostrel_curves.engine import Curve as EngineCurve
from ostrel_curves.engine import Dates, build_error, call, encoded_quotes, file_calendar
from ostrel_curves.model.kinds import KIND_TABLE
from ostrel_curves.model.quotes import Instrument
from ostrel_curves.model.settings import CurveSettings
from ostrel_curves.pricing.risk import RiskTable, quote_risk

_LAST_DAY = dt.date.max.toordinal()


class LiveCurve:
    """The curve of quotes that change: `set_quote(index, rate)` or
    `set_quotes({index: rate, ...})` moves quotes (a future's rate is its
    price), and `curve`, the queries and `risk` follow the current quotes.

    The engine keeps the curve's pillars and, on a change, solves again only
    from the first pillar, in pillar order, whose quote changed: the pillars
    before it do not depend on it under the package's interpolations, each
    local between two pillars (under one that is not, every pillar is solved
    again). The curve is the one `build_curve` gives for the current quotes,
    to the last bit.

    A change that fails (a rate that no curve reproduces) raises the build's
    CurveBuildError and leaves the quotes and the curve as they were. A
    calendar that names a holiday file is read once, when the live curve is made.

    Threads may share a live curve: changes are made one at a time, and a
    reader sees the last complete curve, never one being solved: the queries
    read the curve the last change completed, and `curve`, `quotes` and `risk`
    wait for a change under way to end.

    Args:
        quotes: The starting quotes, in any order (a future's rate is its price).
        settings: The settings of the curve, as build_curve takes them.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import CurveSettings, LiveCurve, sample_quotes
        >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
        >>> live = LiveCurve(sample_quotes(), settings)
        >>> live.set_quote(29, 0.0363)  # the 40Y swap, 1bp up
        >>> live.resumed_at, round(live.curve.pillars[-1].zero_rate, 6)
        (29, 0.033129)
    """

    def __init__(self, quotes: Iterable[Instrument], settings: CurveSettings):
        self._quotes = list(quotes)
        self.settings = settings
        self._file_holidays = file_calendar(self._quotes, settings)
        encoded = encoded_quotes(self._quotes)
        self._live = call("live_build", self._quotes, settings, file_holidays=self._file_holidays)
        self._first_day = settings.today.toordinal()
        self._rates = encoded.codes[3].copy()  # the engine's rates: a future's forward rate
        self._curve: Optional[BuiltCurve] = None
        # Quotes whose rate is the engine's rate as it is (not a future's price).
        self._plain = [not KIND_TABLE[quote.kind].by_price for quote in self._quotes]
        # Rates set on the quick path, whose instruments are made when asked for.
        self._pending: dict[int, float] = {}
        # Held by a change from its first step to its last (a failed one's undoing
        # included), and by what reads the quotes with the curve.
        self._lock = threading.Lock()

    @property
    def quotes(self) -> tuple[Instrument, ...]:
        """The current quotes, in the order given.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, LiveCurve, sample_quotes
            >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
            >>> str(LiveCurve(sample_quotes(), settings).quotes[-1])
            'swap 40Y'
        """
        with self._lock:
            return tuple(self._current_quotes())

    def _current_quotes(self) -> list[Instrument]:
        if self._pending:
            for index, rate in self._pending.items():
                quote = self._quotes[index]
                self._quotes[index] = Instrument(quote.kind, quote.maturity, rate, quote.convexity)
            self._pending.clear()
        return self._quotes

    def set_quote(self, index: int, rate: float) -> None:
        """Moves quote `index` (its place in the quotes as given) to `rate`, a
        decimal (a future's price); ValueError names a bad index or rate.

        Args:
            index: The quote's place in the quotes as given (0 for the first).
            rate: Its new rate, a decimal (a future's price).

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, LiveCurve, sample_quotes
            >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
            >>> live = LiveCurve(sample_quotes(), settings)
            >>> live.set_quote(29, 0.0363)
            >>> live.quotes[29].rate
            0.0363
        """
        with self._lock:
            # The quick path: a float rate that any quote but a future's takes as it
            # is (what Instrument checks of it), its instrument made when asked for.
            if (type(index) is int and type(rate) is float and 0 <= index < len(self._plain) and self._plain[index]
                    and math.isfinite(rate)):
                if self._live.set_rate(index, rate) is None:
                    self._rates[index] = rate
                    self._pending[index] = rate
                    self._curve = None
                    return
                self._live.set_rate(index, self._rates[index])  # back to the last good curve, then set_quotes' error
            self._set_quotes({index: rate})

    def set_quotes(self, rates: Mapping[int, float]) -> None:
        """Moves each quote `index` to its rate, all at once: one re-solve from
        the first pillar any of them reaches. ValueError names a bad index or
        rate, and nothing changes.

        Args:
            rates: New rates by quote index, each a decimal (a future's a price).

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, LiveCurve, sample_quotes
            >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
            >>> live = LiveCurve(sample_quotes(), settings)
            >>> live.set_quotes({0: 0.0535, 29: 0.0363})
            >>> live.resumed_at  # the 1W deposit's pillar is the first
            0
        """
        with self._lock:
            self._set_quotes(rates)

    def _set_quotes(self, rates: Mapping[int, float]) -> None:
        quotes = self._current_quotes()
        moved: dict[int, Instrument] = {}
        for index, rate in rates.items():
            if isinstance(index, bool) or not isinstance(index, numbers.Integral):
                raise ValueError(f"a quote's index must be an integer, not {index!r}")
            if not -len(self._quotes) <= index < len(self._quotes):
                raise ValueError(f"no quote at index {index}: the live curve has {len(self._quotes)} quotes")
            index = int(index) % len(self._quotes)
            quote = quotes[index]
            try:
                moved[index] = dataclasses.replace(quote, rate=rate)
            except ValueError as error:
                raise ValueError(f"quote {index} ({quote}): {error}") from None
        if not moved:
            return
        rates_now = self._rates.copy()
        for index, quote in moved.items():
            rates_now[index] = quote.forward_rate
        failure = self._live.update(rates_now)
        if failure is not None:
            proposed = list(quotes)
            for index, quote in moved.items():
                proposed[index] = quote
            self._live.update(self._rates)  # back to the last good curve
            raise build_error(failure, proposed, self.settings)
        for index, quote in moved.items():
            quotes[index] = quote
        self._rates = rates_now
        self._curve = None

    @property
    def resumed_at(self) -> int:
        """The position in pillar order from which the last change was solved.

        0 when every pillar was solved again (as after the first build).

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, LiveCurve, sample_quotes
            >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
            >>> live = LiveCurve(sample_quotes(), settings)
            >>> live.set_quote(20, live.quotes[20].rate + 0.0001)
            >>> live.resumed_at
            20
        """
        with self._lock:
            return int(self._live.resumed_at)

    @property
    def curve(self) -> BuiltCurve:
        """The curve of the current quotes, a BuiltCurve that a later change leaves as it is.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, LiveCurve, sample_quotes
            >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
            >>> LiveCurve(sample_quotes(), settings).curve.pillars[0].date
            datetime.date(2024, 1, 11)
        """
        with self._lock:
            if self._curve is None:
                engine_curve = self._live.curve()
                assert isinstance(engine_curve, EngineCurve)  # a failed change was undone
                self._curve = BuiltCurve(engine_curve, self.settings, tuple(self._current_quotes()),
                                         self._file_holidays)
            return self._curve

    # The queries read the engine's last complete curve in place, with no wait
    # for a change under way: no BuiltCurve is made for them.
    def discount_factors(self, dates: Dates) -> npt.NDArray[np.float64]:
        """As BuiltCurve.discount_factors, of the current curve: from today on.

        Args:
            dates: The dates, as numpy ``datetime64`` values (a pandas ``DatetimeIndex`` or ``Series`` too), day
                ordinals (``date.toordinal()``), or ``datetime.date`` values, ``datetime``/``Timestamp`` (their
                dates) or ISO text; none before the curve's today.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, LiveCurve, sample_quotes
            >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
            >>> live = LiveCurve(sample_quotes(), settings)
            >>> live.discount_factors([dt.date(2034, 1, 4)]).round(6)
            array([0.673024])
        """
        return self._live.discount_factors(self._days(dates))

    def zero_rates(self, dates: Dates) -> npt.NDArray[np.float64]:
        """As BuiltCurve.zero_rates, of the current curve: decimals.

        Args:
            dates: The dates, as numpy ``datetime64`` values (a pandas ``DatetimeIndex`` or ``Series`` too), day
                ordinals (``date.toordinal()``), or ``datetime.date`` values, ``datetime``/``Timestamp`` (their
                dates) or ISO text; none before the curve's today.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, LiveCurve, sample_quotes
            >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
            >>> live = LiveCurve(sample_quotes(), settings)
            >>> live.zero_rates([dt.date(2034, 1, 4)]).round(6)
            array([0.039543])
        """
        return self._live.zero_rates(self._days(dates))

    def _days(self, dates: Dates) -> npt.ArrayLike:
        """The ordinals of `dates` for the engine, refused as days_from_today refuses them."""
        # The quick path: a list of plain ordinals from today to the last day, which the engine takes as they are.
        if type(dates) is list and all(type(day) is int and self._first_day <= day <= _LAST_DAY for day in dates):
            return dates
        return days_from_today(dates, self.settings.today)

    def forward_rates(self, dates: Dates) -> npt.NDArray[np.float64]:
        """As BuiltCurve.forward_rates, of the current curve: the dates increasing after today.

        Args:
            dates: Increasing dates, the first after today, in any form that :meth:`BuiltCurve.discount_factors`
                takes; rate i runs from ``dates[i - 1]`` (today for i = 0) to ``dates[i]``.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, LiveCurve, sample_quotes
            >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
            >>> live = LiveCurve(sample_quotes(), settings)
            >>> live.forward_rates([dt.date(2025, 1, 2), dt.date(2026, 1, 2)]).round(6)
            array([0.047694, 0.040528])
        """
        return self._live.forward_rates(forward_days(dates, self.settings.today))

    def risk(self, dates: Sequence[dt.date] = ()) -> RiskTable:
        """The quote risk of the current curve (quote_risk), per +1bp of each quote.

        Args:
            dates: Dates whose discount factors' sensitivities to the quotes the table holds too; none before
                today.

        Example:
            >>> import datetime as dt
            >>> from ostrel_curves import CurveSettings, LiveCurve, sample_quotes
            >>> settings = CurveSettings(today=dt.date(2024, 1, 2))
            >>> live = LiveCurve(sample_quotes(), settings)
            >>> live.risk([dt.date(2030, 1, 2)]).discount_factor_sensitivities.shape
            (1, 30)
        """
        with self._lock:
            quotes = tuple(self._current_quotes())
        return quote_risk(quotes, self.settings, dates)

    def __repr__(self) -> str:
        return f"<LiveCurve of {self.settings.today}: {len(self._quotes)} quotes>"
