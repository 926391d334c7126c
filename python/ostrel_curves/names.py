"""The names that settings and quote files give the engine's choices, read from
the engine's enums (``ostrel_curves._engine``) so that the two cannot drift
apart: day counts by their member names (ACT365), the other choices spelled in
lower case with dashes (modified-following, log-linear-discount, deposit).
Also the one check that a value is among the names it may take."""
import functools
from typing import Any, ClassVar, Collection, Protocol, TypeVar

from ostrel_curves import _engine


class EngineEnum(Protocol):
    """What the engine's enums share: members by name, each with its name and code."""

    __members__: ClassVar[dict[str, Any]]

    @property
    def name(self) -> str: ...

    def __int__(self) -> int: ...


E = TypeVar("E", bound=EngineEnum)


def members(enum: type[E]) -> list[E]:
    """The members of `enum` in the order of their codes."""
    return sorted(enum.__members__.values(), key=int)


def spelled(member: EngineEnum) -> str:
    """A member as settings spell it: MODIFIED_FOLLOWING as modified-following."""
    return member.name.lower().replace("_", "-")


def member(enum: type[E], name: str) -> E:
    """The member of `enum` that `name` names, spelled either way (ACT365, SEMI_ANNUAL, modified-following)."""
    found: E = _member(enum, name)
    return found


@functools.cache
def _member(enum: type[EngineEnum], name: str) -> Any:
    # Cached: every settings made looks up seven members, and __members__ makes a new dict at each call.
    return enum.__members__[name.upper().replace("-", "_")]


DAY_COUNTS = tuple(day_count.name for day_count in members(_engine.DayCount))
BUSINESS_DAY_CONVENTIONS = tuple(map(spelled, members(_engine.BusinessDay)))
SCHEDULES = tuple(map(spelled, members(_engine.DateGeneration)))
INTERPOLATIONS = tuple(map(spelled, members(_engine.Interpolation)))
KINDS = tuple(map(spelled, members(_engine.InstrumentKind)))


def check_choice(value: object, choices: Collection[object], name: str = "") -> None:
    """Raises choice_error(value, choices, name) unless `value` is one of `choices`."""
    # A tuple: `in` on a mapping would hash an unhashable value, on a str match a substring.
    if value not in tuple(choices):
        raise choice_error(value, choices, name)


def choice_error(value: object, choices: Collection[object], name: str = "") -> ValueError:
    """"NAME must be one of A, B, not 'x'", or without a name (where the caller's
    message already names the field) "'x' is not one of A, B"."""
    listed = ", ".join(str(choice) for choice in choices)
    return ValueError(f"{name} must be one of {listed}, not {value!r}" if name
                      else f"{value!r} is not one of {listed}")
