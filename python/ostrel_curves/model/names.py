"""The names that settings and quote files give the engine's choices: day
counts by their member names (ACT365), the other choices spelled in lower case
with dashes (modified-following, log-linear-discount). The engine gateway
(``ostrel_curves.engine``) checks at import that they are its enums' members,
so that the two cannot drift apart. Also the one check that a value is among
the names it may take."""
from types import MappingProxyType
from typing import Collection, Mapping, Union

# Each list in the order of the engine's codes: the engine gateway
# (ostrel_curves.engine) maps each name to its member, and refuses at import a
# list that differs from its enum by a member.
DAY_COUNTS = ("ACT360", "ACT365", "ACTACT", "BB30360", "US30360", "EB30360")
BUSINESS_DAY_CONVENTIONS = ("unadjusted", "following", "modified-following", "preceding", "modified-preceding")
SCHEDULES = ("backward", "forward")
INTERPOLATIONS = ("linear-zero", "log-linear-discount", "natural-cubic-zero", "natural-log-cubic-discount",
                  "monotone-convex")
# The end-of-month rules by name: never, always, and from the start.
END_OF_MONTH_RULES = ("never", "always", "start")
# The end-of-month rule from the start, by its name ("start"): the market presets' rule.
END_OF_MONTH_FROM_START = END_OF_MONTH_RULES[2]
# The settings' end_of_month value of each rule, by the rule's name:
# False and True are never and always, and the rule from the start is its name.
END_OF_MONTH_VALUES: Mapping[str, Union[bool, str]] = MappingProxyType({
    END_OF_MONTH_RULES[0]: False, END_OF_MONTH_RULES[1]: True, END_OF_MONTH_FROM_START: END_OF_MONTH_FROM_START})


def spelled(name: str) -> str:
    """An engine member's name as settings spell it: MODIFIED_FOLLOWING as modified-following."""
    return name.lower().replace("_", "-")


def end_of_month_rule(value: object) -> str:
    """The name of the end-of-month rule of an end_of_month value: False, True
    or "start" (END_OF_MONTH_VALUES); ValueError for any other."""
    for name, known in END_OF_MONTH_VALUES.items():
        # Identity for the bools, so that neither 1 nor 0 passes for one.
        if value is known or (isinstance(value, str) and value == known):
            return name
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
