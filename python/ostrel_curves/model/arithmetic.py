"""The date arithmetic that the model's own objects answer with (a tenor's
end, whether a day is a business day, the spot date of a settings) is the
curve engine's, so that a quote, its settings and the curve built from them
count days alike. The model imports no engine: the engine gateway
(``ostrel_curves.engine``) installs its arithmetic here when the package is
imported, before any model object is made."""
from typing import Any, Optional, Protocol

import numpy as np
import numpy.typing as npt


class Arithmetic(Protocol):
    def tenor_end(self, start: int, count: int, unit: str) -> Optional[int]:
        """The ordinal `count` units (D, W, M or Y) after the ordinal `start`, every day counted; None past the
        calendar."""

    def is_business_day(self, day: int, holidays: npt.NDArray[np.int32], weekend_mask: int) -> bool:
        """Whether the ordinal `day` is neither a weekend day nor one of `holidays`."""

    def spot_date(self, settings: Any) -> Optional[int]:
        """The ordinal of the spot date of CurveSettings `settings`; None past the last date."""


class _NotInstalled:
    def __getattr__(self, name: str) -> Any:
        raise RuntimeError("the engine's date arithmetic is not installed: import ostrel_curves, whose engine "
                           "gateway installs it")


ENGINE: Arithmetic = _NotInstalled()


def install(arithmetic: Arithmetic) -> None:
    """Makes `arithmetic` what the model's dates count with (the engine gateway's, once)."""
    global ENGINE
    ENGINE = arithmetic

