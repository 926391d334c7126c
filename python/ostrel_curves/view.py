import ostrel_core

import ostrel
from ostrel_curves.compounding import Compounding

_RATE_CURVE = ostrel_core.BTraitableClass("RateCurve", ["bcurve", "dc_convention", "compounding"])


class RateCurveView(ostrel_core.BTraitable):
    """A traitable over a curve, so that ``ostrel.BRateCurve`` queries work on it:
    ``ostrel.BRateCurve.discount_factor(view, day)``."""

    def __init__(self, curve: ostrel_core.BDateCurve, day_count_name: str, compounding: Compounding):
        day_count = getattr(ostrel.BDayCountConvention, day_count_name)
        super().__init__(_RATE_CURVE, bcurve=curve, dc_convention=day_count, compounding=compounding)
