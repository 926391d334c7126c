"""Settings and pillars as records of plain values (str, int, float, bool): the
one source of the columns and metadata that CSV, JSON and DataFrames show, and
of reading saved settings back."""
import dataclasses
import datetime as dt
import enum
import json
import math
import typing
from typing import Any, Iterable, Mapping, Optional, Protocol, Sequence, TypeVar

from ostrel_curves.model.dates import Tenor, parse_date
from ostrel_curves.model.kinds import CONVEXITY_KINDS
from ostrel_curves.model.names import check_choice
from ostrel_curves.model.quotes import Instrument, parse_maturity

# Kind, maturity and rate first: a curve's CSV reads back as a quote file.
PILLAR_COLUMNS = ("kind", "maturity", "rate", "date", "zero_rate", "discount_factor")
PILLAR_DATE_COLUMNS = ("date",)
# A history's: the curve's date first, so that its CSV reads back as a quote history.
HISTORY_COLUMNS = ("date", "kind", "maturity", "rate", "pillar_date", "zero_rate", "discount_factor")
HISTORY_DATE_COLUMNS = ("date", "pillar_date")
# A future's convexity adjustment, in records of futures alone: the column
# follows the others in outputs with futures, and outputs without them keep
# their columns.
CONVEXITY_COLUMN = "convexity"
# A curve's quotes repriced off it (BuiltCurve.repricing).
REPRICING_COLUMNS = ("kind", "maturity", "quote", "repriced", "difference", "rate", "repriced_rate",
                     "rate_difference")


class PillarLike(Protocol):
    @property
    def instrument(self) -> Instrument: ...
    @property
    def date(self) -> dt.date: ...
    @property
    def zero_rate(self) -> float: ...
    @property
    def discount_factor(self) -> float: ...


def pillar_record(pillar: PillarLike) -> dict[str, Any]:
    instrument = pillar.instrument
    record = {"kind": instrument.kind, "maturity": str(instrument.maturity), "rate": instrument.rate,
              "date": pillar.date, "zero_rate": pillar.zero_rate, "discount_factor": pillar.discount_factor}
    if instrument.kind in CONVEXITY_KINDS:
        record[CONVEXITY_COLUMN] = instrument.convexity
    return record


def columns_of(rows: Iterable[Mapping[str, Any]], columns: Sequence[str]) -> tuple[str, ...]:
    """`columns`, and the convexity column after them when a row has it."""
    return (*columns, CONVEXITY_COLUMN) if any(CONVEXITY_COLUMN in row for row in rows) else tuple(columns)


def history_record(today: dt.date, pillar: PillarLike) -> dict[str, Any]:
    record = pillar_record(pillar)
    pillar_date = record.pop("date")
    return {"date": today, **record, "pillar_date": pillar_date}


def instrument_from_record(record: Mapping[str, Any]) -> Instrument:
    """The quote of a pillar record; ValueError names the field at fault."""
    kind, maturity, rate = (_field(record, name, types) for name, types in
                            (("kind", str), ("maturity", str), ("rate", (int, float))))
    convexity = _field(record, CONVEXITY_COLUMN, (int, float)) if CONVEXITY_COLUMN in record else 0.0
    try:
        return Instrument(kind, parse_maturity(maturity), rate, convexity)
    except ValueError as error:
        raise ValueError(f"{kind} {maturity}: {error}") from None


def _field(record: Mapping[str, Any], name: str, types: Any) -> Any:
    if name not in record:
        raise ValueError(f"no {name!r}")
    value = record[name]
    if isinstance(value, bool) or not isinstance(value, types):
        raise ValueError(f"{name!r} is {value!r}, not of type {_type_names(types)}")
    return value


def _type_names(types: Any) -> str:
    return " or ".join(t.__name__ for t in types) if isinstance(types, tuple) else types.__name__


def plain(value: Any) -> Any:
    """`value` as JSON writes it: dates in ISO form, enum members by name, tenors as text."""
    if isinstance(value, dt.date):
        return value.isoformat()
    if isinstance(value, enum.Enum):
        return value.name
    if isinstance(value, Tenor):
        return str(value)
    return value


def json_text(document: Any) -> str:
    """`document` as indented JSON with plain values. A number that is not finite
    has no JSON form (json would write the bare token Infinity or NaN, which no
    JSON reader takes): ValueError instead."""
    try:
        return json.dumps(document, indent=2, default=plain, allow_nan=False) + "\n"
    except ValueError as error:
        if "Out of range float values" not in str(error):
            raise
        raise ValueError(f"a value to write as JSON is not a finite number: {_first_not_finite(document)}") from None


def _first_not_finite(value: Any, where: str = "") -> str:
    """Where the first number that is not finite is in `value`, and what it is."""
    if isinstance(value, float) and not math.isfinite(value):
        return f"{where or 'the value'} is {value}"
    items = (value.items() if isinstance(value, Mapping)
             else enumerate(value) if isinstance(value, (list, tuple)) else ())
    for key, item in items:
        found = _first_not_finite(item, f"{where}[{key!r}]")
        if found:
            return found
    return ""


def settings_record(settings: Any) -> dict[str, Any]:
    """Every field of a settings dataclass, whatever fields it has, as plain values."""
    return {field.name: plain(getattr(settings, field.name)) for field in dataclasses.fields(settings)}


S = TypeVar("S")


def settings_from_record(record: Any, settings_type: type[S]) -> S:
    """The settings that settings_record gave `record`, checked by the settings'
    own validation. A field missing from `record` takes what the settings type's
    ABSENT_FROM_OLD_RECORDS gives it, else its default (a market preset's value
    where the type has presets): settings saved before the field existed meant
    just that. ValueError names what is wrong."""
    if not isinstance(record, dict):
        raise ValueError(f"settings must be an object, not {record!r}")
    fields = {field.name: field for field in dataclasses.fields(settings_type)}  # type: ignore[arg-type]
    unknown = sorted(set(record) - set(fields))
    if unknown:
        raise ValueError(f"settings: unknown field(s) {', '.join(unknown)}")
    hints = typing.get_type_hints(settings_type)
    absent: Mapping[str, Any] = getattr(settings_type, "ABSENT_FROM_OLD_RECORDS", {})
    values = {}
    for name, field in fields.items():
        if name in record:
            try:
                values[name] = _from_plain(record[name], hints[name])
            except ValueError as error:
                raise ValueError(f"settings: {name}: {error}") from None
        elif name in absent:
            values[name] = absent[name]
        elif field.default is dataclasses.MISSING and field.default_factory is dataclasses.MISSING:
            raise ValueError(f"settings: no {name!r}")
    try:
        return settings_type(**values)
    except ValueError as error:
        raise ValueError(f"settings: {error}") from None


def _from_plain(value: Any, kind: Any) -> Any:
    """The inverse of plain() for a field declared as `kind`."""
    if kind is dt.date:
        return parse_date(value)
    if isinstance(kind, type) and issubclass(kind, enum.Enum):
        check_choice(value, kind.__members__)
        return kind[value]
    if kind is Tenor:
        if not isinstance(value, str):
            raise ValueError(f"{value!r} is not a tenor such as 6M")
        return Tenor.parse(value)
    if kind is float and isinstance(value, int) and not isinstance(value, bool):
        try:
            return float(value)
        except OverflowError:
            raise ValueError(f"{value!r} is not a finite number") from None
    # Other fields are JSON's own types; a value of another type is refused
    # here rather than left for the settings' checks to misread.
    if isinstance(kind, type) and (not isinstance(value, kind) or (kind is int and isinstance(value, bool))):
        raise ValueError(f"{value!r} is not of type {kind.__name__}")
    return value


def curve_units(settings: Any) -> dict[str, str]:
    """What the numbers of a curve's records are."""
    return {
        "rate": "decimal (0.0535 for 5.35%)",
        "zero_rate": f"decimal, {plain(settings.compounding)} compounding over {settings.time_basis} years "
                     "from today",
        "discount_factor": "value today of 1 paid on the date",
    }


def metadata(settings: Any, spot: Optional[dt.date] = None) -> dict[str, Any]:
    """The dates and settings a curve or its risk was made with; the settings' spot unless given."""
    return {"today": settings.today.isoformat(), "spot": (settings.spot if spot is None else spot).isoformat(),
            "settings": settings_record(settings)}
