"""Market presets: each names the conventions of one market's overnight-indexed
curve. A preset fills the CurveSettings fields it lists; a field given
explicitly keeps its own value. Every preset keeps continuous zero rates on an
Actual/365 (Fixed) time basis, the CurveSettings defaults."""
from types import MappingProxyType
from typing import Mapping

BUSINESS_DAY_CONVENTIONS = ("unadjusted", "following", "modified-following", "preceding", "modified-preceding")
SPOT_LAG_UNITS = ("calendar", "business")
SCHEDULES = ("backward", "forward")
INTERPOLATIONS = ("linear-zero", "log-linear-discount")

# market: {CurveSettings field: value}. `plain` is the settings' own defaults:
# unadjusted calendar days with no holidays.
PRESETS: Mapping[str, Mapping[str, object]] = MappingProxyType({
    "plain": MappingProxyType({}),
    "usd-sofr": MappingProxyType({
        "calendar": "sifma", "business_day": "modified-following", "end_of_month": True, "spot_lag": 2,
        "spot_lag_unit": "business", "fixed_tenor": "12M", "fixed_day_count": "ACT360",
        "deposit_day_count": "ACT360",
    }),
    "eur-estr": MappingProxyType({
        "calendar": "target", "business_day": "modified-following", "end_of_month": True, "spot_lag": 2,
        "spot_lag_unit": "business", "fixed_tenor": "12M", "fixed_day_count": "ACT360",
        "deposit_day_count": "ACT360",
    }),
    "gbp-sonia": MappingProxyType({
        "calendar": "london", "business_day": "modified-following", "end_of_month": True, "spot_lag": 0,
        "spot_lag_unit": "business", "fixed_tenor": "12M", "fixed_day_count": "ACT365",
        "deposit_day_count": "ACT365",
    }),
})


def preset(market: str) -> Mapping[str, object]:
    """The fields that `market` sets; ValueError for an unknown market."""
    try:
        return PRESETS[market]
    except (KeyError, TypeError):
        raise ValueError(f"market must be one of {', '.join(PRESETS)}, not {market!r}") from None
