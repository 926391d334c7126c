"""Market presets: each names the conventions of one market's overnight-indexed
curve, or of a term index's forecast curve (eur-euribor6m, eur-euribor3m),
built on a discount curve. A preset fills the CurveSettings fields it lists; a field given
explicitly keeps its own value. Every preset keeps continuous zero rates on an
Actual/365 (Fixed) time basis, the CurveSettings defaults, and the end-of-month
rule from the start: a schedule whose start is its month's last business day
rolls on month ends, any other on its day of the month."""
from types import MappingProxyType
from typing import Mapping

from ostrel_curves.model.names import END_OF_MONTH_FROM_START, check_choice

SPOT_LAG_UNITS = ("calendar", "business")

# market: {CurveSettings field: value}. `plain` is the settings' own defaults:
# unadjusted calendar days with no holidays.
PRESETS: Mapping[str, Mapping[str, object]] = MappingProxyType({
    "plain": MappingProxyType({}),
    "usd-sofr": MappingProxyType({
        "calendar": "sifma", "business_day": "modified-following", "end_of_month": END_OF_MONTH_FROM_START,
        "spot_lag": 2, "spot_lag_unit": "business", "fixed_tenor": "12M", "fixed_day_count": "ACT360",
        "deposit_day_count": "ACT360", "payment_lag": 2,
    }),
    "eur-estr": MappingProxyType({
        "calendar": "target", "business_day": "modified-following", "end_of_month": END_OF_MONTH_FROM_START,
        "spot_lag": 2, "spot_lag_unit": "business", "fixed_tenor": "12M", "fixed_day_count": "ACT360",
        "deposit_day_count": "ACT360", "payment_lag": 1,
    }),
    # EURIBOR forecast curves: annual 30E/360 fixed legs against the index's
    # ACT/360 coupons of its tenor.
    "eur-euribor6m": MappingProxyType({
        "calendar": "target", "business_day": "modified-following", "end_of_month": END_OF_MONTH_FROM_START,
        "spot_lag": 2, "spot_lag_unit": "business", "fixed_tenor": "12M", "fixed_day_count": "EB30360",
        "deposit_day_count": "ACT360", "payment_lag": 0, "float_tenor": "6M", "float_day_count": "ACT360",
    }),
    "eur-euribor3m": MappingProxyType({
        "calendar": "target", "business_day": "modified-following", "end_of_month": END_OF_MONTH_FROM_START,
        "spot_lag": 2, "spot_lag_unit": "business", "fixed_tenor": "12M", "fixed_day_count": "EB30360",
        "deposit_day_count": "ACT360", "payment_lag": 0, "float_tenor": "3M", "float_day_count": "ACT360",
    }),
    "gbp-sonia": MappingProxyType({
        "calendar": "london", "business_day": "modified-following", "end_of_month": END_OF_MONTH_FROM_START,
        "spot_lag": 0, "spot_lag_unit": "business", "fixed_tenor": "12M", "fixed_day_count": "ACT365",
        "deposit_day_count": "ACT365", "payment_lag": 0,
    }),
})


def preset(market: str) -> Mapping[str, object]:
    """The fields that `market` sets; ValueError for an unknown market."""
    check_choice(market, PRESETS, "market")
    return PRESETS[market]
