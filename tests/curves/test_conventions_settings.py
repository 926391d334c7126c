"""Market presets and the settings that override them in CurveSettings, and the
FRA pillar the conventions bring (the command line's options: test_cli.py; the
ON, TN and AxB quote forms: test_quotes.py)."""
import datetime as dt

import pytest

from ostrel_curves import CurveSettings, Instrument, build_curve
from ostrel_curves.dates import ForwardMonths, Tenor
from ostrel_curves.model.markets import PRESETS
from ostrel_curves.engine import engine_conventions

TODAY = dt.date(2024, 2, 27)


@pytest.mark.parametrize("market", PRESETS)
def test_a_preset_fills_only_the_fields_not_given(market):
    settings = CurveSettings(today=TODAY, market=market)
    for field, value in PRESETS[market].items():
        assert getattr(settings, field) == value
    # Explicit values win, even one equal to the plain default.
    overridden = CurveSettings(today=TODAY, market=market, spot_lag=2, business_day="unadjusted",
                               interpolation="log-linear-discount")
    assert (overridden.spot_lag, overridden.business_day, overridden.interpolation) == (
        2, "unadjusted", "log-linear-discount")
    assert overridden.time_basis == "ACT365" and overridden.compounding.name == "CONTINUOUS"


def test_fixed_frequency_is_the_older_spelling_of_fixed_tenor():
    assert CurveSettings(today=TODAY, fixed_frequency=6) == CurveSettings(today=TODAY, fixed_tenor="6M")
    assert CurveSettings(today=TODAY, fixed_tenor="1Y") .fixed_tenor == "1Y"
    with pytest.raises(ValueError, match="fixed_frequency 6 and fixed_tenor '3M' disagree"):
        CurveSettings(today=TODAY, fixed_frequency=6, fixed_tenor="3M")


@pytest.mark.parametrize(
    "changes, message",
    [
        ({"market": "jpy-tona"}, "market must be one of plain, usd-sofr"),
        ({"business_day": "modified_following"}, "business_day must be one of"),
        ({"calendar": "atlantis"}, "unknown calendar 'atlantis'"),
        ({"fixed_tenor": "2W"}, "fixed_tenor must be a whole number of months or years"),
        # Past the longest period the engine takes: refused here, not by the engine at a build.
        ({"fixed_tenor": "101Y"}, "fixed_tenor must be .* within 1200 months, not '101Y'"),
        ({"fixed_tenor": "1201M"}, "fixed_tenor must be .* within 1200 months, not '1201M'"),
        ({"fixed_tenor": "0M"}, "fixed_tenor must be .* within 1200 months, not '0M'"),
        ({"interpolation": "cubic"}, "interpolation must be one of linear-zero, log-linear-discount"),
        ({"spot_lag_unit": "weeks"}, "spot_lag_unit must be one of calendar, business"),
        ({"end_of_month": "yes"}, r"end_of_month must be True \(always\), False \(never\) or 'start'"),
        ({"end_of_month": 1}, r"end_of_month must be True .*, not 1$"),
        ({"end_of_month": "always"}, r"end_of_month must be True .*, not 'always'"),
    ],
)
def test_bad_convention_settings_are_refused(changes, message):
    with pytest.raises(ValueError, match=message):
        CurveSettings(today=TODAY, **changes)


@pytest.mark.parametrize("tenor, months", [("100Y", 1200), ("1200M", 1200), ("1M", 1), ("1Y", 12)])
def test_fixed_tenors_up_to_1200_months_reach_the_engine(tenor, months):
    settings = CurveSettings(today=TODAY, fixed_tenor=tenor)
    assert engine_conventions(settings).fixed_leg_months == months


@pytest.mark.parametrize("market", ["plain", "usd-sofr", "eur-estr", "gbp-sonia"])
@pytest.mark.parametrize("spot_lag_unit", [None, "calendar", "business"])
@pytest.mark.parametrize("spot_lag", [2**31, 2**31 - 1, 2**63, 10**30])
def test_spot_lags_past_the_last_date_are_refused_by_the_settings(market, spot_lag_unit, spot_lag):
    unit = {} if spot_lag_unit is None else {"spot_lag_unit": spot_lag_unit}
    with pytest.raises(ValueError, match=f"^spot_lag of {spot_lag} days after today {TODAY} passes the last date"):
        CurveSettings(today=TODAY, market=market, spot_lag=spot_lag, **unit)


def test_a_fra_pillar_is_its_end_and_its_start_lies_on_the_curve():
    settings = CurveSettings(today=TODAY, market="usd-sofr")
    built = build_curve([Instrument("deposit", Tenor(3, "M"), 0.05), Instrument("fra", ForwardMonths(3, 6), 0.048)],
                        settings)
    start, end = (p.date for p in built.pillars)
    # The FRA's forward over its own period is its quote, on ACT/360.
    forward = (built.discount_factor(start) / built.discount_factor(end) - 1) / ((end - start).days / 360)
    assert forward == pytest.approx(0.048, abs=1e-12)


def test_a_log_linear_curve_refuses_the_linear_zero_date_curve():
    built = build_curve([Instrument("deposit", Tenor(3, "M"), 0.05)],
                        CurveSettings(today=TODAY, interpolation="log-linear-discount"))
    with pytest.raises(ValueError, match="linear-zero curves only"):
        built.curve
