import ostrel_core

import ostrel
from ostrel_curves.model.compounding import Compounding

_RATE_CURVE = ostrel_core.BTraitableClass("RateCurve", ["bcurve", "dc_convention", "compounding"])


class RateCurveView(ostrel_core.BTraitable):
    """A traitable of the core library over an ``ostrel_core.BDateCurve``, with the
    day count and compounding that make its zero rates mean something, so that
    ``ostrel.BRateCurve`` queries work on it:
    ``ostrel.BRateCurve.discount_factor(view, day)``.

    It wraps the date curve (the trait ``bcurve``), not the engine's curve:
    ``BuiltCurve.view`` makes one of a built curve for code written against
    the traits, while ``BuiltCurve``'s own queries answer the same numbers from
    ``_engine.Curve`` without going through the traits.

    Args:
        curve: The core library's date curve of zero rates (decimals) by day ordinal.
        day_count_name: The day count of the curve's times, a member name of ``ostrel.BDayCountConvention`` such
            as ``ACT365``.
        compounding: The compounding of the curve's zero rates.

    Example:
        >>> import datetime as dt
        >>> from ostrel_curves import Compounding, CurveSettings, RateCurveView
        >>> from ostrel_curves import build_curve, sample_quotes
        >>> built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
        >>> import ostrel
        >>> view = RateCurveView(built.curve, "ACT365", Compounding.CONTINUOUS)
        >>> day = dt.date(2029, 1, 2)
        >>> ostrel.BRateCurve.discount_factor(view, day) == built.discount_factor(day)
        True
    """

    def __init__(self, curve: ostrel_core.BDateCurve, day_count_name: str, compounding: Compounding):
        day_count = getattr(ostrel.BDayCountConvention, day_count_name)
        super().__init__(_RATE_CURVE, bcurve=curve, dc_convention=day_count, compounding=compounding)
