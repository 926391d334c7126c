"""The names that settings and quote files give the engine's choices, read from
the engine's enums (``ostrel_curves._engine``) so that the two cannot drift
apart: day counts by their member names (ACT365), the other choices spelled in
lower case with dashes (modified-following, log-linear-discount, deposit).
Also the one check that a value is among the names it may take."""
import functools
from types import MappingProxyType
from typing import Any, ClassVar, Collection, Mapping, Protocol, TypeVar, Union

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
# The end-of-month rule from the start, by its name ("start"): the market presets' rule.
END_OF_MONTH_FROM_START = spelled(_engine.EndOfMonth.START)
# The settings' end_of_month value of each engine rule, by the rule's name:
# False and True are never and always, and the rule from the start is its name.
END_OF_MONTH_VALUES: Mapping[str, Union[bool, str]] = MappingProxyType({
    spelled(_engine.EndOfMonth.NEVER): False, spelled(_engine.EndOfMonth.ALWAYS): True,
    END_OF_MONTH_FROM_START: END_OF_MONTH_FROM_START})


def end_of_month_rule(value: object) -> _engine.EndOfMonth:
    """The engine's rule of an end_of_month value: False, True or "start" (END_OF_MONTH_VALUES);
    ValueError for any other."""
    for name, known in END_OF_MONTH_VALUES.items():
        # Identity for the bools, so that neither 1 nor 0 passes for one.
        if value is known or (isinstance(value, str) and value == known):
            return member(_engine.EndOfMonth, name)
    raise ValueError(f"end_of_month must be True (always), False (never) or {END_OF_MONTH_FROM_START!r} "
                     f"(month ends when a schedule's start is at one), not {value!r}")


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
