"""Swaps and OIS whose legs pay a lag of business days after each period's
end: the pillar is the last payment date, and each period's compounded
overnight amount and fixed amount are discounted from its payment date.
Against QuantLib's lagged OIS helpers for lags 0 to 3, against the par rate
recomputed from the built curve (swaps too, which QuantLib's swap helper
cannot lag), quote risk against rebuilt curves, and the setting through the
engine, the settings, the presets, saved curves and the command line."""
import datetime as dt
import json

import numpy as np
import pytest
from oracles.formulas import DAY_COUNTS
from oracles.peer_quantlib import assert_agrees_with_quantlib as agrees_with_quantlib
from oracles.stepwise_builder import add_months, payment_dates
from test_ois_only_curves import MARKET_DATES, OIS_ONLY, OVERNIGHT_THEN_OIS, SWAP_ONLY
from test_quote_risk import DIFFERENTIABLE, assert_matches_rebuilt_curves

from ostrel_curves import (BuiltCurve, Compounding, CurveSettings, Instrument, build_curve, build_history, cli,
                           read_quotes, sample_quotes)
from ostrel_curves.engine import CurveBuildError
from ostrel_curves import _engine
from ostrel_curves.dates import Tenor
from ostrel_curves.model.markets import PRESETS
from ostrel_curves.model.names import INTERPOLATIONS
from ostrel_curves.model.settings import MAX_PAYMENT_LAG


def assert_agrees_with_quantlib(instruments, settings):
    built, _ = agrees_with_quantlib(instruments, settings, last_year=settings.today.year + 60)
    return built


# The presets' own lags against QuantLib: tests/curves/test_ois_only_curves.py.
@pytest.mark.parametrize("lag", range(4))
@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("today", MARKET_DATES, ids=str)
def test_ois_with_lags_0_to_3_agree_with_quantlib(today, interpolation, lag):
    settings = CurveSettings(today=today, market="usd-sofr", interpolation=interpolation, payment_lag=lag)
    assert_agrees_with_quantlib(OIS_ONLY, settings)


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("market", ["eur-estr", "gbp-sonia"])
def test_a_deposit_before_lagged_ois_agrees_with_quantlib(market, interpolation):
    # An overnight pillar before spot, then lagged OIS: their first spot and
    # period ends fall between pillars, their payments in the gap.
    settings = CurveSettings(today=dt.date(2024, 3, 28), market=market, interpolation=interpolation, payment_lag=3)
    assert_agrees_with_quantlib(OVERNIGHT_THEN_OIS, settings)


def par_rate(built: BuiltCurve, periods: list[tuple[dt.date, dt.date]], lag: int, day_count: str) -> float:
    """The par rate of a swap on the built curve, both legs paying `lag`
    calendar days (business days of the plain market) after each period's end."""
    starts, ends = zip(*periods)
    pays = [end + dt.timedelta(days=lag) for end in ends]
    df_start, df_end, df_pay = (built.discount_factors(list(days)) for days in (starts, ends, pays))
    fractions = np.array([DAY_COUNTS[day_count](s, e) for s, e in periods])
    return float(np.sum((df_start / df_end - 1) * df_pay) / np.sum(fractions * df_pay))


def plain_periods(settings: CurveSettings, instrument: Instrument) -> list[tuple[dt.date, dt.date]]:
    spot = settings.spot
    tenor = instrument.maturity
    end = add_months(spot, tenor.count * (12 if tenor.unit == "Y" else 1))
    if instrument.kind == "ois" and end <= add_months(spot, 12):
        return [(spot, end)]  # an OIS of a year or less pays once
    dates = [spot, *payment_dates(spot, end, 6 if settings.fixed_tenor == "6M" else 12)]
    return list(zip(dates, dates[1:]))


MIXED = ([Instrument("ois", Tenor(count, unit), 0.05 - 0.0007 * i)
          for i, (count, unit) in enumerate([(1, "M"), (3, "M"), (6, "M"), (1, "Y"), (18, "M")])]
         + [Instrument("swap", Tenor(years, "Y"), 0.043 + 0.0003 * years) for years in (2, 3, 5, 7, 10, 30)])


@pytest.mark.parametrize("fixed_tenor", ["12M", "6M"])
@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("lag", [1, 2, 5])
def test_every_lagged_quote_reprices_on_the_built_curve(lag, interpolation, fixed_tenor):
    settings = CurveSettings(today=dt.date(2024, 1, 31), payment_lag=lag, interpolation=interpolation,
                             fixed_tenor=fixed_tenor, compounding=Compounding.ANNUAL)
    built = build_curve(MIXED, settings)
    for pillar in built.pillars:
        periods = plain_periods(settings, pillar.instrument)
        assert pillar.date == periods[-1][1] + dt.timedelta(days=lag)  # the last payment
        assert par_rate(built, periods, lag, settings.fixed_day_count) == pytest.approx(
            pillar.instrument.rate, rel=0, abs=1e-12)
    # With the lag the floating leg no longer telescopes: the unlagged formula misses the quote.
    unlagged = build_curve(MIXED, CurveSettings(today=settings.today, interpolation=interpolation,
                                                fixed_tenor=fixed_tenor, compounding=Compounding.ANNUAL))
    assert unlagged.discount_factor(dt.date(2034, 2, 2)) != built.discount_factor(dt.date(2034, 2, 2))


@pytest.mark.parametrize("interpolation", DIFFERENTIABLE)
@pytest.mark.parametrize(
    "instruments, changes",
    [
        (OIS_ONLY[:14], dict(market="usd-sofr")),  # the preset's lag of 2
        (OVERNIGHT_THEN_OIS[:10], dict(market="eur-estr", payment_lag=3, compounding=Compounding.SEMI_ANNUAL)),
        (SWAP_ONLY[:8], dict(market="plain", payment_lag=2, fixed_frequency=6, compounding=Compounding.QUARTERLY)),
        (MIXED, dict(market="plain", payment_lag=5, spot_lag=0, compounding=Compounding.SIMPLE)),
    ],
    ids=["usd-sofr ois", "deposit then ois, lag 3", "swaps, lag 2", "ois and swaps from today, lag 5"],
)
def test_quote_risk_with_a_payment_lag_matches_rebuilt_curves(instruments, changes, interpolation):
    settings = CurveSettings(today=dt.date(2024, 2, 27), interpolation=interpolation, **changes)
    dates = [settings.today, settings.spot, settings.spot + dt.timedelta(days=3), dt.date(2026, 8, 31),
             dt.date(2031, 5, 17)]
    assert_matches_rebuilt_curves(instruments, settings, dates)


@pytest.mark.parametrize("market, lag", [("plain", 0), ("usd-sofr", 2), ("eur-estr", 1), ("gbp-sonia", 0),
                                          ("eur-euribor6m", 0), ("eur-euribor3m", 0)])
def test_presets_set_the_lag_and_an_explicit_lag_wins(market, lag):
    assert set(PRESETS) == {"plain", "usd-sofr", "eur-estr", "gbp-sonia", "eur-euribor6m", "eur-euribor3m"}
    assert CurveSettings(today=dt.date(2024, 2, 27), market=market).payment_lag == lag
    assert CurveSettings(today=dt.date(2024, 2, 27), market=market, payment_lag=3).payment_lag == 3
    assert CurveSettings(today=dt.date(2024, 2, 27), market=market, payment_lag=0).payment_lag == 0


def test_the_default_lag_is_the_engines():
    assert CurveSettings(today=dt.date(2024, 1, 2)).payment_lag == _engine.Conventions().payment_lag == 0
    assert _engine.Conventions(payment_lag=MAX_PAYMENT_LAG).payment_lag == MAX_PAYMENT_LAG


@pytest.mark.parametrize("lag", [-1, MAX_PAYMENT_LAG + 1, 10**20, True, 1.0, "2", None])
def test_a_bad_lag_is_refused_naming_payment_lag(lag):
    with pytest.raises(ValueError, match=r"^payment_lag must be a whole number of business days from 0 to 30"):
        CurveSettings(today=dt.date(2024, 1, 2), payment_lag=lag)
    with pytest.raises((ValueError, TypeError), match="payment_lag"):
        _engine.Conventions(payment_lag=lag)


@pytest.mark.parametrize("value", ["-1", "31", "two", "1.5", ""])
def test_a_bad_lag_option_is_a_usage_error(value, capsys):
    with pytest.raises(SystemExit) as exit_:
        cli.main(["--today", "2024-01-02", "--payment-lag", value])
    assert exit_.value.code == 2
    assert "--payment-lag" in capsys.readouterr().err


def test_the_lag_option_overrides_the_market_and_shows_in_the_json(capsys):
    assert cli.main(["--today", "2024-02-27", "--market", "usd-sofr", "--payment-lag", "3", "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    assert document["settings"]["payment_lag"] == 3
    settings = CurveSettings(today=dt.date(2024, 2, 27), market="usd-sofr", payment_lag=3)
    built = build_curve(sample_quotes(), settings)
    assert [p["date"] for p in document["pillars"]] == [p.date.isoformat() for p in built.pillars]
    assert cli.main(["--today", "2024-02-27", "--market", "usd-sofr", "--payment-lag", "0", "--format", "csv"]) == 0
    unlagged = capsys.readouterr().out.splitlines()
    assert unlagged[-1].split(",")[3] < document["pillars"][-1]["date"]  # the 40Y pays 3 business days late


def test_a_lagged_curve_saves_and_loads_identically():
    settings = CurveSettings(today=dt.date(2024, 2, 29), market="eur-estr", payment_lag=2,
                             interpolation="log-linear-discount")
    built = build_curve(OIS_ONLY, settings)
    document = json.loads(built.to_json())
    assert document["settings"]["payment_lag"] == 2
    restored = BuiltCurve.from_json(built.to_json())
    assert restored.settings == settings and restored.pillars == built.pillars
    days = [settings.today + dt.timedelta(days=d) for d in range(0, 20000, 97)]
    assert np.array_equal(restored.discount_factors(days), built.discount_factors(days))


@pytest.mark.parametrize("market", ["usd-sofr", "eur-estr"])
def test_a_document_saved_before_lags_loads_the_curve_it_was_saved_with(market):
    # Such a document has no payment_lag, and its curve was built without one,
    # whatever the preset says now: a missing field is a lag of 0.
    old = build_curve(OIS_ONLY, CurveSettings(today=dt.date(2024, 2, 27), market=market, payment_lag=0))
    document = json.loads(old.to_json())
    del document["settings"]["payment_lag"]
    loaded = BuiltCurve.from_json(json.dumps(document))
    assert loaded.settings.payment_lag == 0
    assert loaded.pillars == old.pillars
    # The same document naming the preset's lag would not build those pillars: a rebuild shows it.
    document["settings"]["payment_lag"] = PRESETS[market]["payment_lag"]
    with pytest.raises(ValueError, match=r"^pillar \d+ \(ois .*\): date '.*' saved, '.*' built from its quote"):
        BuiltCurve.from_json(json.dumps(document), verify=True)


def test_a_history_builds_each_date_with_the_lag():
    settings = CurveSettings(today=dt.date(2024, 1, 2), market="usd-sofr")
    todays = [dt.date(2024, 2, 27), dt.date(2024, 3, 28)]
    result = build_history({today: OIS_ONLY[:12] for today in todays}, settings)
    for today in todays:
        built = build_curve(OIS_ONLY[:12], CurveSettings(today=today, market="usd-sofr"))
        rows = [r for r in result.records() if r["date"] == today]
        assert [(r["pillar_date"], r["discount_factor"]) for r in rows] == [
            (p.date, p.discount_factor) for p in built.pillars]


def test_a_lag_past_the_last_date_fails_naming_the_instrument():
    quotes = [Instrument("ois", Tenor(1, "M"), 0.04), Instrument("swap", dt.date(9999, 12, 30), 0.04)]
    with pytest.raises(CurveBuildError, match=r"swap 9999-12-30: its payment 2 business days after its period "
                                              r"ending 9999-12-30 is past the last date 9999-12-31"):
        build_curve(quotes, CurveSettings(today=dt.date(2024, 1, 2), payment_lag=2))
    build_curve(quotes, CurveSettings(today=dt.date(2024, 1, 2), payment_lag=0))


# A 1W OIS paid 21 business days after its end has its pillar past the 3W
# deposit's, while its one period ends before it: the pillar discounts its
# payment but moves no amount it pays.
UNMOVED_BY_ITS_PILLAR = "deposit,3W,0.043\nois,1W,0.05\nois,1Y,0.041\n"


def test_a_lagged_ois_its_pillar_cannot_move_says_why_and_when_it_is_paid(tmp_path, capsys):
    quotes_file = tmp_path / "quotes.csv"
    quotes_file.write_text("kind,maturity,rate\n" + UNMOVED_BY_ITS_PILLAR)
    settings = CurveSettings(today=dt.date(2024, 1, 2), payment_lag=21)
    with pytest.raises(CurveBuildError) as error:
        build_curve(read_quotes(quotes_file), settings)
    message = str(error.value)
    assert message.startswith("curve of 2024-01-02: ois 1W paid 2024-02-01, its last period ending 2024-01-11, quote "
                              "0.05: its pillar, its last payment date, cannot reprice it: its periods end by "
                              "2024-01-11, on or before the pillar before it 2024-01-25, so the curve there already "
                              "fixes every amount it pays")
    assert "a payment lag of 21 business days after each period's end" in message
    assert cli.main(["--today", "2024-01-02", "--payment-lag", "21", str(quotes_file)]) == 1
    assert message in capsys.readouterr().err
    # Without the lag the same quotes build.
    build_curve(read_quotes(quotes_file), CurveSettings(today=dt.date(2024, 1, 2), payment_lag=0))
