"""Market presets and the options that override them, in CurveSettings and on
the command line, and the quote forms the conventions bring (ON, TN, AxB)."""
import datetime as dt
import json
from pathlib import Path

import pytest

from ostrel_curves import CurveSettings, Instrument, build_curve
from ostrel_curves.cli import main
from ostrel_curves.dates import ForwardMonths, Overnight, Tenor
from ostrel_curves.markets import PRESETS
from ostrel_curves.quotes import parse_quotes

TODAY = dt.date(2024, 2, 27)
SOFR_QUOTES = Path(__file__).parent.parent / "examples" / "sofr_quotes.csv"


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
        ({"interpolation": "cubic"}, "interpolation must be one of linear-zero, log-linear-discount"),
        ({"spot_lag_unit": "weeks"}, "spot_lag_unit must be one of calendar, business"),
        ({"end_of_month": "yes"}, "end_of_month must be True or False"),
    ],
)
def test_bad_convention_settings_are_refused(changes, message):
    with pytest.raises(ValueError, match=message):
        CurveSettings(today=TODAY, **changes)


@pytest.mark.parametrize(
    "text, maturity",
    [("ON", Overnight("ON")), ("tn", Overnight("TN")), ("3x6", ForwardMonths(3, 6)), ("1X12", ForwardMonths(1, 12))],
)
def test_overnight_and_fra_maturities_parse(text, maturity):
    kind = "fra" if isinstance(maturity, ForwardMonths) else "deposit"
    assert parse_quotes(f"kind,maturity,rate\n{kind},{text},0.05\n", "q.csv")[0].maturity == maturity


@pytest.mark.parametrize(
    "row, message",
    [("fra,6x3,0.05", "must start before it ends"), ("swap,3x6,0.05", "only a FRA, has a maturity AxB"),
     ("ois,ON,0.05", "only a deposit has the maturity ON"), ("fra,3M,0.05", "a FRA, and only a FRA")],
)
def test_bad_overnight_and_fra_quotes_name_the_line(row, message):
    with pytest.raises(ValueError, match=message):
        parse_quotes(f"kind,maturity,rate\n{row}\n", "q.csv")


def test_a_fra_pillar_is_its_end_and_its_start_lies_on_the_curve():
    settings = CurveSettings(today=TODAY, market="usd-sofr")
    built = build_curve([Instrument("deposit", Tenor(3, "M"), 0.05), Instrument("fra", ForwardMonths(3, 6), 0.048)],
                        settings)
    start, end = (p.date for p in built.pillars)
    # The FRA's forward over its own period is its quote, on ACT/360.
    forward = (built.discount_factor(start) / built.discount_factor(end) - 1) / ((end - start).days / 360)
    assert forward == pytest.approx(0.048, abs=1e-12)


def test_the_command_line_applies_a_market_and_reports_dates(capsys):
    dates = "2024-06-28,2025-02-28"
    assert main([str(SOFR_QUOTES), "--market", "usd-sofr", "--today", "2024-02-27", "--dates", dates,
                 "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    assert {"today", "pillars", "dates"} <= set(document)
    assert [d["date"] for d in document["dates"]] == dates.split(",")
    assert set(document["dates"][0]) == {"date", "discount_factor", "zero_rate", "forward_rate"}
    built = build_curve(parse_quotes(SOFR_QUOTES.read_text(), "q"), CurveSettings(today=TODAY, market="usd-sofr"))
    assert document["dates"][1]["discount_factor"] == built.discount_factor(dt.date(2025, 2, 28))
    # ON ends on the next business day: 2024-02-28.
    assert document["pillars"][0]["date"] == "2024-02-28"


def test_an_option_overrides_its_preset_field(capsys):
    args = [str(SOFR_QUOTES), "--market", "gbp-sonia", "--today", "2024-02-27", "--format", "json"]
    assert main(args) == 0
    spot_zero = json.loads(capsys.readouterr().out)
    assert main(args + ["--spot-lag", "2"]) == 0
    spot_two = json.loads(capsys.readouterr().out)
    # ON and TN start from today either way; the 1M OIS runs from spot. From
    # 29 February it would end on Good Friday, and Easter Monday is a holiday
    # too: modified following stays in March.
    assert spot_zero["pillars"][2]["date"] == "2024-03-27"
    assert spot_two["pillars"][2]["date"] == "2024-03-28"


def test_a_log_linear_curve_refuses_the_linear_zero_date_curve():
    built = build_curve([Instrument("deposit", Tenor(3, "M"), 0.05)],
                        CurveSettings(today=TODAY, interpolation="log-linear-discount"))
    with pytest.raises(ValueError, match="linear-zero curves only"):
        built.curve
