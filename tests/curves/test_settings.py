"""How curve settings are made: a field given, by name or by place, keeps its
value against the market preset, and the settings stay a plain record of their
fields (equal, hashed, copied, pickled and saved by those alone); and the one
check of a value against the names it may take."""
import copy
import dataclasses
import datetime as dt
import functools
import json
import pickle

import pytest

from ostrel_curves import BuiltCurve, CurveSettings, Instrument, build_curve, sample_quotes
from ostrel_curves.dates import Tenor
from ostrel_curves.model.markets import PRESETS

TODAY = dt.date(2024, 2, 27)
FIELDS = [field.name for field in dataclasses.fields(CurveSettings)]


@pytest.mark.parametrize(
    "make",
    [
        lambda: CurveSettings(TODAY, 2, market="gbp-sonia"),
        lambda: CurveSettings(today=TODAY, spot_lag=2, market="gbp-sonia"),
        lambda: CurveSettings(**{"today": TODAY, "market": "gbp-sonia", "spot_lag": 2}),
    ],
    ids=["by place", "by name", "unpacked"],
)
def test_a_field_given_keeps_its_value_against_the_preset(make):
    # gbp-sonia's spot lag is 0; 2 is also the plain default, so only "was it given" tells them apart.
    settings = make()
    assert settings.spot_lag == 2
    assert (settings.calendar, settings.fixed_day_count) == ("london", "ACT365")  # the others come from the preset


def test_settings_are_a_record_of_their_fields_alone():
    settings = CurveSettings(today=TODAY, market="usd-sofr", spot_lag=1)
    # Nothing beside the fields: anything more would be compared, hashed or pickled apart from them.
    assert sorted(vars(settings)) == sorted(FIELDS)
    spelled_out = CurveSettings(**{name: getattr(settings, name) for name in FIELDS})
    assert spelled_out == settings and hash(spelled_out) == hash(settings)
    for twin in (copy.copy(settings), copy.deepcopy(settings), pickle.loads(pickle.dumps(settings))):
        assert twin == settings and hash(twin) == hash(settings) and vars(twin) == vars(settings)
    with pytest.raises(dataclasses.FrozenInstanceError):
        settings.spot_lag = 3  # type: ignore[misc]


def test_replacing_a_field_keeps_the_others_as_they_were_resolved():
    settings = CurveSettings(today=TODAY, market="gbp-sonia", business_day="following")
    moved = dataclasses.replace(settings, today=TODAY + dt.timedelta(days=1))
    assert moved == CurveSettings(today=TODAY + dt.timedelta(days=1), market="gbp-sonia", business_day="following")
    # The market's spot lag stays even though the field's own default differs.
    assert dataclasses.replace(settings, spot_lag_unit="calendar").spot_lag == 0


def test_settings_key_a_cache_by_value():
    calls = []

    @functools.lru_cache(maxsize=None)
    def resolved(settings):
        calls.append(settings)
        return settings.spot

    first = resolved(CurveSettings(today=TODAY, market="eur-estr"))
    assert resolved(CurveSettings(today=TODAY, market="eur-estr", calendar="target")) == first
    assert len(calls) == 1


@pytest.mark.parametrize(
    "arguments, message",
    [
        ({"today": TODAY, "spot_lags": 2}, "unexpected keyword argument 'spot_lags'"),
        ({"spot_lag": 2}, "missing 1 required positional argument: 'today'"),
    ],
)
def test_an_unknown_or_missing_field_is_a_type_error(arguments, message):
    with pytest.raises(TypeError, match=message):
        CurveSettings(**arguments)


def test_a_saved_curve_keeps_settings_given_and_filled_in_alike():
    settings = CurveSettings(today=TODAY, market="eur-estr", spot_lag=1, interpolation="log-linear-discount")
    built = build_curve(sample_quotes()[:12], settings)
    restored = BuiltCurve.from_json(built.to_json())
    assert restored.settings == settings
    assert repr(restored) == repr(built)
    assert "market=eur-estr" in repr(built) and "spot_lag=1" in repr(built)


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: CurveSettings(today=TODAY, market=["usd-sofr"]),
         rf"^market must be one of {', '.join(PRESETS)}, not \['usd-sofr'\]$"),
        (lambda: CurveSettings(today=TODAY, business_day="Following"),
         r"^business_day must be one of unadjusted, following, modified-following, preceding, modified-preceding, "
         r"not 'Following'$"),
        (lambda: CurveSettings(today=TODAY, time_basis="ACT"), r"^time_basis must be one of ACT360, .*, not 'ACT'$"),
        (lambda: CurveSettings(today=TODAY, interpolation="linear"),
         r"^interpolation must be one of linear-zero, log-linear-discount, natural-cubic-zero, "
         r"natural-log-cubic-discount, monotone-convex, not 'linear'$"),
        (lambda: Instrument(["deposit"], Tenor(1, "M"), 0.05),
         r"^kind must be one of deposit, swap, fra, ois, future, basis, not \['deposit'\]$"),
        (lambda: Instrument("Caps", Tenor(1, "M"), 0.05), r"^kind: 'Caps' is not one of deposit, swap, fra, ois, future, basis$"),
        # A part of a name is no name: "" and "MY" are in "DWMY" as a string.
        (lambda: Tenor(1, ""), r"^a tenor's unit must be one of D, W, M, Y, not ''$"),
        (lambda: Tenor(1, "MY"), r"^a tenor's unit must be one of D, W, M, Y, not 'MY'$"),
    ],
)
def test_a_value_outside_its_names_is_refused_with_them(make, message):
    with pytest.raises(ValueError, match=message):
        make()


@pytest.mark.parametrize(
    "choices, today, spot",
    [
        ({}, dt.date(9999, 12, 29), dt.date(9999, 12, 31)),  # the last date there is
        ({}, dt.date(2024, 3, 29), dt.date(2024, 3, 31)),  # a Sunday: calendar days are not adjusted
        # Calendar days with a calendar: today plus the lag, rolled following whatever the instruments'
        # rule (here unadjusted): Sunday 2024-03-31 rolls past Easter Monday.
        ({"calendar": "target"}, dt.date(2024, 3, 29), dt.date(2024, 4, 2)),
        ({"calendar": "none", "spot_lag_unit": "business", "spot_lag": 3}, dt.date(2024, 3, 29),
         dt.date(2024, 4, 1)),
        # Business days of a calendar: Good Friday and Easter Monday are TARGET2 holidays.
        ({"market": "eur-estr"}, dt.date(2024, 3, 28), dt.date(2024, 4, 3)),
        ({"market": "gbp-sonia"}, dt.date(2024, 3, 30), dt.date(2024, 4, 2)),  # lag 0: rolled to a business day
    ],
)
def test_the_spot_date_of_any_settings(choices, today, spot):
    assert CurveSettings(today=today, **choices).spot == spot


def test_a_spot_rolled_where_the_calendar_has_no_data_is_refused():
    # TARGET2 has no holiday data before 1999: the roll cannot be known, so it is not guessed.
    with pytest.raises(ValueError, match="the holiday data of XECB covers the years 1999 to 2100, not 1500 to"):
        CurveSettings(today=dt.date(1500, 3, 29), calendar="target").spot


@pytest.mark.parametrize("market", ["plain", "usd-sofr"])
@pytest.mark.parametrize("spot_lag", [dt.date.max.toordinal(), 2**63, 10**30])
def test_a_spot_lag_longer_than_the_calendar_is_refused_by_any_settings(market, spot_lag):
    with pytest.raises(ValueError, match=f"^spot_lag of {spot_lag} days after today {TODAY} passes the last date "
                                         f"9999-12-31$"):
        CurveSettings(today=TODAY, market=market, spot_lag=spot_lag)


@pytest.mark.parametrize("field", ["lo", "hi", "xtol"])
@pytest.mark.parametrize("value", [10**400, -(10**400)], ids=["1e400", "-1e400"])
def test_an_integer_too_large_for_a_float_is_a_settings_error(field, value):
    with pytest.raises(ValueError, match=rf"^{field} must be .*not -?1000000000"):
        CurveSettings(today=TODAY, **{field: value})
    document = json.loads(build_curve(sample_quotes(), CurveSettings(today=TODAY)).to_json())
    text = json.dumps(document).replace(f'"{field}": {json.dumps(document["settings"][field])}', f'"{field}": {value}')
    assert str(value) in text
    with pytest.raises(ValueError, match=rf"^settings: {field}"):
        BuiltCurve.from_json(text)
