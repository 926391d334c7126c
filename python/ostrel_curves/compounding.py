import enum


class Compounding(enum.Enum):
    """Compounding conventions. Member names are those of ``ostrel.BCompounding``
    and values its codes, so a member serves both as a ``comp`` argument of the
    bootstrap routines (by name) and as a "compounding" trait (by value)."""

    SIMPLE = 0
    ANNUAL = 1
    SEMI_ANNUAL = 2
    QUARTERLY = 3
    MONTHLY = 4
    WEEKLY = 5
    CONTINUOUS = 6
