import enum

from ostrel_curves import _engine


class Compounding(enum.Enum):
    """Compounding conventions. Member names are those of ``ostrel.BCompounding``
    and values its codes, so a member serves both as a ``comp`` argument of the
    bootstrap routines (by name) and as a "compounding" trait (by value).

    Each value is read from the engine's enum of the same name (a member the
    engine lacks fails the import). The names are written out rather than
    read, so that type checkers know the members.

    Example:
        >>> Compounding.CONTINUOUS.value, Compounding["ANNUAL"].name
        (6, 'ANNUAL')
    """

    SIMPLE = _engine.Compounding.SIMPLE.value
    ANNUAL = _engine.Compounding.ANNUAL.value
    SEMI_ANNUAL = _engine.Compounding.SEMI_ANNUAL.value
    QUARTERLY = _engine.Compounding.QUARTERLY.value
    MONTHLY = _engine.Compounding.MONTHLY.value
    WEEKLY = _engine.Compounding.WEEKLY.value
    CONTINUOUS = _engine.Compounding.CONTINUOUS.value
