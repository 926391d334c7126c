import enum


class Compounding(enum.Enum):
    """Compounding conventions. Member names are those of ``ostrel.BCompounding``
    and values its codes, so a member serves both as a ``comp`` argument of the
    bootstrap routines (by name) and as a "compounding" trait (by value).

    Each value is the code of the engine's member of the same name: the
    engine gateway (``ostrel_curves.engine``) refuses at import a member that
    differs from the engine's. The members are written out rather than read,
    so that type checkers know them.

    Example:
        >>> from ostrel_curves import Compounding
        >>> Compounding.CONTINUOUS.value, Compounding["ANNUAL"].name
        (6, 'ANNUAL')
    """

    SIMPLE = 0
    ANNUAL = 1
    SEMI_ANNUAL = 2
    QUARTERLY = 3
    MONTHLY = 4
    WEEKLY = 5
    CONTINUOUS = 6
