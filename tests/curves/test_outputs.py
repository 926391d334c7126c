"""Results that travel: saved curves (JSON and pickle), the risk table's long
records, DataFrames, and the plot's title and markers (the command's CSV, JSON
and plots: test_cli.py)."""
import dataclasses
import datetime as dt
import json
import pickle
import sys

import numpy as np
import pytest
from sample_inputs import write_quotes

from ostrel_curves import (
    BuiltCurve,
    Compounding,
    CurveSettings,
    Instrument,
    build_curve,
    build_history,
    quote_risk,
    read_quotes,
    sample_history,
    sample_quotes,
)
from ostrel_curves.dates import Tenor
from ostrel_curves.io.plot import title

TODAY = dt.date(2024, 1, 2)
SETTINGS = CurveSettings(today=TODAY)
# Every day of the curve and beyond its last pillar, where it is extrapolated.
DAYS = np.arange(np.datetime64("2024-01-02"), np.datetime64("2070-01-01"))


@pytest.fixture(scope="module")
def built():
    return build_curve(sample_quotes(), SETTINGS)


@pytest.fixture(scope="module")
def risk():
    return quote_risk(sample_quotes(), SETTINGS, [dt.date(2026, 1, 2), dt.date(2034, 1, 2)])


def same_bits(a, b):
    return np.array_equal(np.asarray(a).view(np.int64), np.asarray(b).view(np.int64))


@pytest.mark.parametrize(
    "settings",
    [
        SETTINGS,
        CurveSettings(today=dt.date(2023, 12, 29), spot_lag=3, compounding=Compounding.SEMI_ANNUAL,
                      time_basis="ACTACT", deposit_day_count="ACT365", fixed_frequency=6, fixed_day_count="ACT360",
                      lo=-0.5, hi=0.5, xtol=1e-12),
    ],
    ids=["defaults", "every-setting-changed"],
)
@pytest.mark.parametrize("restore", [lambda b: BuiltCurve.from_json(b.to_json()), lambda b: pickle.loads(pickle.dumps(b))],
                         ids=["json", "pickle"])
def test_a_saved_curve_gives_the_same_discount_factors_to_the_bit(settings, restore):
    original = build_curve(sample_quotes(), settings)
    restored = restore(original)
    assert restored.settings == settings
    assert restored.pillars == original.pillars
    assert same_bits(restored.discount_factors(DAYS), original.discount_factors(DAYS))
    assert same_bits(restored.forward_rates(DAYS[1:]), original.forward_rates(DAYS[1:]))  # DAYS[0] is today


def test_the_json_carries_today_spot_every_setting_and_units(built):
    document = json.loads(built.to_json())
    assert (document["today"], document["spot"]) == ("2024-01-02", "2024-01-04")
    assert set(document["settings"]) == {field.name for field in dataclasses.fields(CurveSettings)}
    assert document["settings"]["compounding"] == "CONTINUOUS"
    assert "CONTINUOUS" in document["units"]["zero_rate"] and "ACT365" in document["units"]["zero_rate"]
    assert document["pillars"][0] == {"kind": "deposit", "maturity": "1W", "rate": 0.0531, "date": "2024-01-11",
                                      "zero_rate": built.pillars[0].zero_rate,
                                      "discount_factor": built.pillars[0].discount_factor}


def test_a_setting_missing_from_a_saved_curve_takes_its_default(built):
    document = json.loads(built.to_json())
    del document["settings"]["xtol"]
    assert BuiltCurve.from_json(json.dumps(document)).settings == SETTINGS


def edited(built, change):
    document = json.loads(built.to_json())
    change(document)
    return json.dumps(document)


@pytest.mark.parametrize(
    "change, message",
    [
        (lambda d: d.clear(), r"a saved curve has settings and pillars: not found"),
        (lambda d: d["settings"].update(compounding="DAILY"), r"settings: compounding: 'DAILY' is not one of SIMPLE"),
        (lambda d: d["settings"].update(spot_lag="2"), r"settings: spot_lag: '2' is not of type int"),
        (lambda d: d["settings"].update(today="02/01/2024"), r"settings: today: '02/01/2024' is not a date"),
        (lambda d: d["settings"].update(fixed_frequency=5), r"settings: fixed_frequency must be 1, 2, 3, 4, 6 or 12"),
        (lambda d: d["settings"].update(colour="red"), r"settings: unknown field\(s\) colour"),
        (lambda d: d["settings"].pop("today"), r"settings: no 'today'"),
        (lambda d: d.update(today="2024-01-03"), r"today '2024-01-03' differs from the settings' 2024-01-02"),
        (lambda d: d.update(pillars=[]), r"pillars must be a non-empty list of objects"),
        (lambda d: d["pillars"][2].update(kind="option"), r"pillar 3: option 3W: kind: 'option' is not one of"),
        (lambda d: d["pillars"][2].pop("rate"), r"pillar 3: no 'rate'"),
        (lambda d: d["pillars"][2].update(rate="0.05"), r"pillar 3: 'rate' is '0.05', not of type int or float"),
        (lambda d: d["pillars"][3].update(zero_rate=0.05),
         r"pillar 4 \(deposit 1M\): zero_rate 0.05 saved, 0.0539\d+ read from the saved nodes"),
        (lambda d: d["pillars"][3].update(rate=5.0), r"the saved quotes build no curve now: .*deposit 1M"),
    ],
    ids=["empty", "compounding", "spot-lag-type", "today-form", "invalid-setting", "unknown-setting",
         "no-today", "today-mismatch", "no-pillars", "kind", "no-rate", "rate-type", "edited-zero-rate",
         "no-curve"],
)
def test_from_json_names_what_is_wrong(built, change, message):
    with pytest.raises(ValueError, match=message):
        BuiltCurve.from_json(edited(built, change), verify=True)  # an edited quote shows only on a rebuild


@pytest.mark.parametrize(
    "text, message",
    [
        ("{", "not a JSON document"),
        ("[1]", "a saved curve is a JSON object"),
        # Deeper than the decoder's recursion limit: a ValueError like any other bad document.
        ("[" * 100_000 + "]" * 100_000, "not a JSON document: nested too deeply"),
        ('{"settings": ' * 100_000 + "1" + "}" * 100_000, "not a JSON document: nested too deeply"),
    ],
    ids=["truncated", "array", "nested-arrays", "nested-objects"],
)
def test_from_json_refuses_what_is_not_a_saved_curve(text, message):
    with pytest.raises(ValueError, match=message):
        BuiltCurve.from_json(text)


def test_repr_names_today_the_pillars_and_the_settings_that_differ(built):
    assert repr(built) == ("<BuiltCurve of 2024-01-02: 30 pillars from deposit 1W (2024-01-11) to swap 40Y "
                           "(2064-01-04); default settings>")
    annual = build_curve(sample_quotes(), dataclasses.replace(SETTINGS, compounding=Compounding.ANNUAL))
    assert repr(annual).endswith("; compounding=ANNUAL>")
    # Defaults are the fields' own: a spot lag of 2 days would not fit this today.
    last_week = build_curve([Instrument("deposit", Tenor(1, "W"), 0.05)],
                            CurveSettings(today=dt.date(9999, 12, 20), spot_lag=0))
    assert repr(last_week).endswith("(9999-12-27); spot_lag=0>")


def test_risk_is_one_row_per_output_and_quote_with_its_unit(risk):
    rows = risk.records()
    assert len(rows) == (30 + 2) * 30
    assert rows[0] == {"output": "zero_rate", "date": dt.date(2024, 1, 11), "quote": "deposit 1W",
                       "sensitivity": risk.zero_rate_sensitivities[0, 0], "unit": "bp per bp"}
    assert rows[-1] == {"output": "discount_factor", "date": dt.date(2034, 1, 2), "quote": "swap 40Y",
                        "sensitivity": risk.discount_factor_sensitivities[1, 29], "unit": "per bp"}
    assert {(row["output"], row["unit"]) for row in rows} == {("zero_rate", "bp per bp"),
                                                              ("discount_factor", "per bp")}


def test_data_frames_hold_the_records(built, risk):
    pytest.importorskip("pandas")
    curve = built.to_pandas()
    assert list(curve.columns) == ["kind", "maturity", "rate", "date", "zero_rate", "discount_factor"]
    assert curve["date"].dtype.kind == "M" and len(curve) == 30
    assert curve["discount_factor"].to_numpy().tolist() == [p.discount_factor for p in built.pillars]
    assert curve["date"].iloc[-1].date() == dt.date(2064, 1, 4)

    history = build_history(sample_history(TODAY, 2), SETTINGS).to_pandas()
    assert list(history.columns) == ["date", "kind", "maturity", "rate", "pillar_date", "zero_rate",
                                     "discount_factor"]
    assert len(history) == 60 and history["date"].nunique() == 2 and history["pillar_date"].dtype.kind == "M"

    sensitivities = risk.to_pandas()
    assert list(sensitivities.columns) == ["output", "date", "quote", "sensitivity", "unit"]
    zero = sensitivities[sensitivities["output"] == "zero_rate"].pivot(index="date", columns="quote",
                                                                      values="sensitivity")
    assert zero.shape == (30, 30)
    assert zero.loc["2024-01-11", "deposit 1W"] == risk.zero_rate_sensitivities[0, 0]


def test_a_date_beyond_pandas_nanoseconds_keeps_its_day(tmp_path):
    pytest.importorskip("pandas")
    frame = build_curve(read_quotes(write_quotes(tmp_path / "quotes.csv", "deposit,3M,0.05", "swap,2300-01-04,0.04")), SETTINGS).to_pandas()
    assert frame["date"].iloc[-1].date() == dt.date(2300, 1, 4)


def test_to_pandas_without_pandas_says_what_to_install(monkeypatch, built):
    monkeypatch.setitem(sys.modules, "pandas", None)  # an import of it then fails
    with pytest.raises(ImportError, match=r"to_pandas\(\) needs pandas: pip install 'ostrel\[pandas\]'"):
        built.to_pandas()


def test_the_plot_title_gives_market_today_and_interpolation():
    assert title(SETTINGS) == ("market plain  ·  today 2024-01-02  ·  linear-zero interpolation  ·  "
                               "continuous zero rates on ACT365")


def test_every_kind_of_quote_has_a_pillar_marker():
    from ostrel_curves.io.plot import MARKERS
    from ostrel_curves.model.kinds import KINDS

    assert set(MARKERS) == set(KINDS)
