"""The kinds of instrument, one row each: what the package knows of a kind
outside the engine's own terms. A new kind is a row here (and its member in
the engine's InstrumentKind, which the engine gateway maps it to by name)."""
import datetime as dt
from dataclasses import dataclass
from types import MappingProxyType
from typing import Mapping

from ostrel_curves.model.dates import ContractMonth, Dated, ForwardMonths, Overnight, Tenor

# The curves a kind's rate is read from: the curve it is priced on, or the
# discount curve beneath it (an OIS forecasts the overnight rate, the discount curve's).
OWN_CURVE, DISCOUNT_CURVE = "own", "discount"


@dataclass(frozen=True)
class Kind:
    name: str  # as a quote file writes it, lower case
    maturities: tuple[type, ...]  # the forms its maturity may take
    by_price: bool  # quoted by its price, 100 less its rate in percent, rather than by a decimal rate
    convexity: bool  # has a convexity adjustment (the futures rate less the forward rate)
    curve: str  # where a trade of the kind reads its forecast rate: OWN_CURVE or DISCOUNT_CURVE
    marker: str  # its quotes' marker in a plot
    spread: bool = False  # quoted as a spread between two floating legs, whose delta is per basis point of spread


# In the order of the engine's codes (InstrumentKind).
KIND_TABLE: Mapping[str, Kind] = MappingProxyType({kind.name: kind for kind in (
    Kind("deposit", (Tenor, dt.date, Overnight), by_price=False, convexity=False, curve=OWN_CURVE, marker="o"),
    Kind("swap", (Tenor, dt.date, Dated), by_price=False, convexity=False, curve=OWN_CURVE, marker="s"),
    Kind("fra", (ForwardMonths,), by_price=False, convexity=False, curve=OWN_CURVE, marker="^"),
    Kind("ois", (Tenor, dt.date, Dated), by_price=False, convexity=False, curve=DISCOUNT_CURVE, marker="D"),
    Kind("future", (ContractMonth,), by_price=True, convexity=True, curve=OWN_CURVE, marker="v"),
    Kind("basis", (Tenor, dt.date), by_price=False, convexity=False, curve=OWN_CURVE, marker="P", spread=True),
)})
KINDS = tuple(KIND_TABLE)


def kinds_with(form: type) -> tuple[str, ...]:
    """The kinds whose maturity may take the form `form` (ContractMonth: future)."""
    return tuple(kind.name for kind in KIND_TABLE.values() if form in kind.maturities)


PRICED_KINDS = tuple(kind.name for kind in KIND_TABLE.values() if kind.by_price)
CONVEXITY_KINDS = tuple(kind.name for kind in KIND_TABLE.values() if kind.convexity)
SPREAD_KINDS = tuple(kind.name for kind in KIND_TABLE.values() if kind.spread)
