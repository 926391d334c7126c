"""Saved curves: a built curve as a JSON document (its settings, quotes,
pillars, the nodes that its queries read and its quotes repriced), and a
document read back as the curve it was, with no bootstrap, or rebuilt and
verified against its pillars. BuiltCurve.document, to_json and from_json are
these."""
import datetime as dt
import importlib.metadata
import json
from typing import Any

import numpy as np

from ostrel_curves.curve import EXTENSIONS, BuiltCurve, Pillar, build_curve, forecast_arguments
from ostrel_curves.engine import Curve as EngineCurve
from ostrel_curves.engine import CurveBuildError, saved_curve, spot_date
from ostrel_curves.model import calendars, records
from ostrel_curves.model.settings import CurveSettings, spot_past_the_calendar

# 1: settings and pillars, loaded by rebuilding from the quotes; 2: also the
# nodes, loaded as they are.
SAVED_FORMAT = 2


def document(curve: BuiltCurve) -> dict[str, Any]:
    """BuiltCurve.document: what to_json writes."""
    holidays = curve.file_holidays
    if holidays is None:
        head = records.metadata(curve.settings)
    else:  # the spot of the holidays kept, not of the file as it is now
        spot = spot_date(curve.settings, holidays)
        if spot is None:  # never for a curve that was built: it had a spot
            raise ValueError(spot_past_the_calendar(curve.settings.spot_lag, curve.settings.today))
        head = {**records.metadata(curve.settings, dt.date.fromordinal(spot)),
                "holidays": calendars.holidays_record(holidays)}
    c = curve.engine_curve
    # The fit is reported, not read back. The nodes are what every query
    # reads: loading takes them as they are, with no bootstrap.
    written = {"format_version": SAVED_FORMAT, **versions(), **head, "units": records.curve_units(curve.settings),
                "pillars": curve.records(),
                "nodes": {"dates": [dt.date.fromordinal(o).isoformat() for o in c.keys.tolist()],
                          "rates": c.rates.tolist()},
                "repricing": EXTENSIONS.repricing(curve)}
    # The curves a forecast curve was built on, each a saved curve of its own.
    for name in ("discount_curve", "basis_curve"):
        fixed = getattr(curve, name)
        if fixed is not None:
            written[name] = fixed.document()
    return written


def load(cls: type[BuiltCurve], text: str, verify: bool = False) -> BuiltCurve:
    """BuiltCurve.from_json: the curve of a to_json document, as it was saved."""
    try:
        document = json.loads(text)
    except json.JSONDecodeError as error:
        raise ValueError(f"not a JSON document: {error}") from None
    except RecursionError:  # the decoder recurses once per level of nesting
        raise ValueError("not a JSON document: nested too deeply") from None
    with calendars.files_not_read():
        return from_document(cls, document, verify)


def from_document(cls: type[BuiltCurve], document: Any, verify: bool = False) -> BuiltCurve:
    """The curve of a saved document (a to_json document read), its discount and basis curves with it."""
    if not isinstance(document, dict):
        raise ValueError("a saved curve is a JSON object with settings and pillars")
    missing = [key for key in ("settings", "pillars") if key not in document]
    if missing:
        raise ValueError(f"a saved curve has {' and '.join(missing)}: not found")
    version = document.get("format_version", 1)
    if type(version) is not int or not 1 <= version <= SAVED_FORMAT:
        raise ValueError(f"format_version {version!r}: this release reads saved curves of format 1 to "
                         f"{SAVED_FORMAT} (the document was written by ostrel "
                         f"{document.get('ostrel_version', 'of an unknown version')})")
    settings = records.settings_from_record(document["settings"], CurveSettings)
    holidays = None
    if calendars.names_a_file(settings.calendar):
        if "holidays" not in document:
            raise ValueError(f"the calendar {settings.calendar!r} names a holiday file, and the saved curve "
                             "carries no holidays: a saved curve's holiday files are never read")
        holidays = calendars.calendar_from_record(settings.calendar, document["holidays"])
    if document.get("today", settings.today.isoformat()) != settings.today.isoformat():
        raise ValueError(f"today {document['today']!r} differs from the settings' {settings.today}")
    saved = document["pillars"]
    if not isinstance(saved, list) or not saved or not all(isinstance(p, dict) for p in saved):
        raise ValueError("pillars must be a non-empty list of objects")
    instruments = []
    for number, record in enumerate(saved, 1):
        try:
            instruments.append(records.instrument_from_record(record))
        except ValueError as error:
            raise ValueError(f"pillar {number}: {error}") from None
    fixed = {}
    for name in ("discount_curve", "basis_curve"):
        if name in document:
            nested = document[name]
            if not isinstance(nested, dict):
                raise ValueError(f"{name} must be a saved curve, an object with settings and pillars")
            # A chain is at most a forecast curve, its basis curve and their
            # discount curve: a deeper one is refused before it is read.
            deeper = [inner for inner in ("discount_curve", "basis_curve") if inner in nested
                      and (name == "discount_curve" or inner == "basis_curve")]
            if deeper:
                raise ValueError(f"{name}: a {name.replace('_', ' ')} saved with a {deeper[0].replace('_', ' ')} "
                                 f"of its own: a forecast curve's {name.replace('_', ' ')} is "
                                 f"{'built from OIS alone' if name == 'discount_curve' else 'built from swaps'}")
            try:
                fixed[name] = from_document(cls, nested, verify)
            except ValueError as error:
                raise ValueError(f"{name}: {error}") from None
    if version == 1:  # no nodes saved: the curve is its quotes' rebuild
        try:
            built = build_curve(instruments, settings, holidays, **fixed)
        except CurveBuildError as error:
            raise ValueError(f"the saved quotes build no curve: {error}") from None
        _check_pillars(saved, built.records())
        return built
    forecast_arguments(settings, fixed.get("discount_curve"), fixed.get("basis_curve"))  # the chain, checked
    loaded = cls(_saved_engine_curve(document.get("nodes"), saved, settings), settings, instruments, holidays,
                 **fixed)
    _check_pillars(saved, _read_pillars(loaded), "read from the saved nodes")
    if verify:
        try:
            rebuilt = build_curve(instruments, settings, holidays, **fixed)
        except CurveBuildError as error:
            raise ValueError(f"the saved quotes build no curve now: {error}") from None
        _verify_pillars(loaded, rebuilt)
    return loaded


def _check_pillars(saved: list[dict[str, Any]], rebuilt: list[dict[str, Any]],
                   source: str = "built from its quote") -> None:
    """Refuses a saved curve whose pillars are not the ones its quotes build, or
    its nodes give (each quote has one pillar, in the order saved)."""
    for number, (record, expected) in enumerate(zip(saved, rebuilt), 1):
        for column in ("date", "zero_rate", "discount_factor"):
            value = records.plain(expected[column])
            if record.get(column) != value:
                raise ValueError(f"pillar {number} ({expected['kind']} {expected['maturity']}): {column} "
                                 f"{record.get(column)!r} saved, {value!r} {source}")


def _read_pillars(curve: BuiltCurve) -> list[dict[str, Any]]:
    """The curve's pillar records with their zero rates and discount factors read
    from its nodes (as a build makes them) rather than taken from its pillars."""
    c = curve.engine_curve
    days = c.pillar_dates
    return [records.pillar_record(Pillar(p.instrument, p.date, z, d)) for p, z, d in zip(
        curve.pillars, c.zero_rates(days).tolist(), c.discount_factors(days).tolist())]


def _verify_pillars(loaded: BuiltCurve, rebuilt: BuiltCurve) -> None:
    """Refuses a loaded curve that its quotes no longer build, naming the first
    pillar that differs and by how much."""
    for number, (ours, theirs) in enumerate(zip(loaded.pillars, rebuilt.pillars), 1):
        name = f"pillar {number} ({ours.instrument})"
        if ours.date != theirs.date:
            raise ValueError(f"{name}: date '{ours.date}' saved, '{theirs.date}' built from its quote "
                             f"(a difference of {(theirs.date - ours.date).days:+d} days)")
        for column in ("zero_rate", "discount_factor"):
            mine, again = getattr(ours, column), getattr(theirs, column)
            if mine != again:
                raise ValueError(f"{name}: {column} {mine!r} saved, {again!r} built from its quote "
                                 f"(a difference of {again - mine:+.3e})")
    if not (np.array_equal(loaded.engine_curve.keys, rebuilt.engine_curve.keys)
            and np.array_equal(loaded.engine_curve.rates, rebuilt.engine_curve.rates)):
        raise ValueError("the saved nodes differ from those rebuilt from the quotes, though every pillar agrees")


def _saved_engine_curve(nodes: Any, saved: list[dict[str, Any]], settings: CurveSettings) -> EngineCurve:
    """The engine's curve of saved nodes and pillars, read as they are."""
    if not (isinstance(nodes, dict) and isinstance(nodes.get("dates"), list) and isinstance(nodes.get("rates"), list)):
        raise ValueError("nodes must be an object with lists of dates and rates")
    days = [_saved_day(text, f"nodes: date {number}") for number, text in enumerate(nodes["dates"], 1)]
    rates = nodes["rates"]
    if not all(type(rate) in (int, float) for rate in rates):
        raise ValueError("nodes: rates must be numbers")
    rates = [_saved_number(rate, f"nodes: rate {number}") for number, rate in enumerate(rates, 1)]
    pillar_days = [_saved_day(record.get("date"), f"pillar {number}: date")
                   for number, record in enumerate(saved, 1)]
    values: list[list[Any]] = [[record.get(c) for record in saved] for c in ("zero_rate", "discount_factor")]
    if not all(type(v) in (int, float) for column in values for v in column):
        raise ValueError("pillars: zero_rate and discount_factor must be numbers")
    values = [[_saved_number(v, f"pillar {number}: {c}") for number, v in enumerate(column, 1)]
              for c, column in zip(("zero_rate", "discount_factor"), values)]
    try:
        return saved_curve(settings, days, rates, pillar_days, range(len(saved)), *values)
    except (TypeError, ValueError) as error:
        raise ValueError(f"nodes: {error}") from None


def _saved_number(value: Any, name: str) -> float:
    """A saved number as a float; ValueError, under `name`, for an integer beyond the doubles."""
    try:
        return float(value)
    except OverflowError:
        # Not the number itself: it may run to thousands of digits.
        raise ValueError(f"{name}: an integer beyond the largest float is not a finite number") from None


def _saved_day(text: Any, name: str) -> int:
    """The ordinal of a saved date; ValueError, under `name`, for what is not one."""
    try:
        if isinstance(text, str):
            return dt.date.fromisoformat(text).toordinal()
    except ValueError:
        pass
    raise ValueError(f"{name}: {text!r} is not a date (YYYY-MM-DD)")


def versions() -> dict[str, str]:
    """The releases that made a saved curve: this package and the holiday data."""

    def version(distribution: str) -> str:
        try:
            return importlib.metadata.version(distribution)
        except importlib.metadata.PackageNotFoundError:  # run from a source tree
            return "unknown"

    return {"ostrel_version": version("ostrel"), "holidays_version": version("holidays")}


EXTENSIONS.document = document
EXTENSIONS.load = load
