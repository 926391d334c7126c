"""The names that settings and quote files give the engine's choices (day
counts, business-day conventions, schedules, interpolations, kinds of quote),
and the one check that a value is among the names it may be."""
from typing import Collection

DAY_COUNTS = ("ACT360", "ACT365", "ACTACT", "BB30360", "US30360", "EB30360")
BUSINESS_DAY_CONVENTIONS = ("unadjusted", "following", "modified-following", "preceding", "modified-preceding")
SCHEDULES = ("backward", "forward")
INTERPOLATIONS = ("linear-zero", "log-linear-discount")
KINDS = ("deposit", "swap", "fra", "ois")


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
