"""Smooth interpolations (natural cubic in the zero rate, natural cubic in
ln DF, monotone convex on the forwards), solved for all pillars at once, and
jumps of the discount factor under every interpolation: against QuantLib's
PiecewiseNaturalCubicZero, PiecewiseNaturalLogCubicDiscount and
PiecewiseConvexMonotoneForward (the basic method) with the same jumps, and
their own properties: every quote repriced, monotone-convex forwards positive
and continuous, a result independent of quote order, exact quote risk against
rebuilt curves, jumps kept by saved curves, and the limit on the pillars
solved at once."""
import datetime as dt
import json
import math
import pickle
import random
import re
from pathlib import Path

import numpy as np
import pytest
from oracles.peer_quantlib import assert_agrees_with_quantlib
from test_market_conventions import ois_market

from test_quote_risk import BASIS_POINT, bump_derivative, engine_sensitivities, shifted

from ostrel_curves import (BuiltCurve, CurveBuildError, CurveSettings, Instrument, LiveCurve, build_curve,
                           build_history, quote_risk, read_quotes)
from ostrel_curves.cli import main
from ostrel_curves.dates import Dated, ForwardMonths, Overnight, Tenor
from ostrel_curves.model.markets import PRESETS
from ostrel_curves.engine import MAX_GLOBAL_PILLARS

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
SMOOTH = ["natural-cubic-zero", "natural-log-cubic-discount", "monotone-convex"]
EVERY = ["linear-zero", "log-linear-discount", *SMOOTH]
TODAY = dt.date(2024, 3, 12)
OIS = ois_market()
# Deposits, FRAs and swaps on the plain market: swaps forecast on the curve itself.
DEPOSIT_FRA_SWAP = ([Instrument("deposit", Overnight("ON"), 0.0531), Instrument("deposit", Tenor(1, "M"), 0.0533),
                     Instrument("deposit", Tenor(3, "M"), 0.0535), Instrument("fra", ForwardMonths(3, 6), 0.0519),
                     Instrument("fra", ForwardMonths(6, 9), 0.0502), Instrument("fra", ForwardMonths(9, 12), 0.0488)]
                    + [Instrument("swap", Tenor(y, "Y"), r) for y, r in
                       [(2, 0.0452), (3, 0.0431), (4, 0.0420), (5, 0.0411), (7, 0.0405), (10, 0.0409),
                        (15, 0.0414), (20, 0.0410), (30, 0.0398)]])
EURIBOR_SWAPS = [Instrument("swap", Tenor(y, "Y"), 0.035 + 0.001 * y) for y in (1, 2, 5, 10, 20)]
# A year-end premium and a quarter-end one, each a few basis points over a day.
JUMPS = ((dt.date(2024, 6, 28), 0.99995), (dt.date(2024, 12, 31), 0.9998))


def settings_of(market, interpolation, jumps=(), today=TODAY):
    return CurveSettings(today=today, market=market, interpolation=interpolation, jumps=jumps)


@pytest.mark.parametrize("jumps", [(), JUMPS], ids=["no jumps", "jumps"])
@pytest.mark.parametrize("interpolation", SMOOTH)
@pytest.mark.parametrize("market", [m for m in PRESETS if m != "plain"])
def test_preset_ois_curves_agree_with_quantlib(market, interpolation, jumps):
    assert_agrees_with_quantlib(OIS, settings_of(market, interpolation, jumps), last_year=TODAY.year + 40)


@pytest.mark.parametrize("jumps", [(), JUMPS], ids=["no jumps", "jumps"])
@pytest.mark.parametrize("interpolation", EVERY)
def test_deposit_fra_swap_curves_agree_with_quantlib(interpolation, jumps):
    assert_agrees_with_quantlib(DEPOSIT_FRA_SWAP, settings_of("plain", interpolation, jumps),
                                last_year=TODAY.year + 40)


# 29 February, the day before Good Friday (spot jumps the Easter holidays), a
# month end and the last business day of a year.
AWKWARD_DATES = [dt.date(2024, 2, 29), dt.date(2024, 3, 28), dt.date(2024, 5, 31), dt.date(2023, 12, 29)]


@pytest.mark.parametrize("today", AWKWARD_DATES, ids=str)
@pytest.mark.parametrize("interpolation", SMOOTH)
@pytest.mark.parametrize("market", ["usd-sofr", "eur-estr"])
def test_smooth_curves_agree_with_quantlib_on_awkward_dates(market, interpolation, today):
    assert_agrees_with_quantlib(OIS, settings_of(market, interpolation, today=today), last_year=today.year + 40)


@pytest.mark.parametrize("interpolation", ["linear-zero", "log-linear-discount"])
def test_local_interpolations_with_jumps_agree_with_quantlib(interpolation):
    assert_agrees_with_quantlib(OIS, settings_of("usd-sofr", interpolation, JUMPS), last_year=TODAY.year + 40)


@pytest.mark.parametrize("jumps", [(), JUMPS], ids=["no jumps", "jumps"])
@pytest.mark.parametrize("interpolation", SMOOTH)
def test_every_quote_repriced(interpolation, jumps):
    for instruments, market in ((OIS, "eur-estr"), (DEPOSIT_FRA_SWAP, "plain")):
        curve = build_curve(instruments, settings_of(market, interpolation, jumps))
        rows = curve.repricing()
        differences = np.abs(np.asarray(rows["rate_difference"] if hasattr(rows, "columns")
                                        else [row["rate_difference"] for row in rows], dtype=float))
        assert len(differences) == len(instruments)
        assert differences.max() <= 1e-12


def daily_forwards(curve, settings):
    """The 1-day forward, continuously compounded, for every day to the last pillar."""
    days = [settings.today + dt.timedelta(days=d) for d in range((curve.pillars[-1].date - settings.today).days + 1)]
    log_dfs = np.log(curve.discount_factors(days))
    return days[:-1], -np.diff(log_dfs) * 365.0


# The overnight-rate markets' OIS quotes, from 1W to 30Y.
SOFR_OIS = [i for i in read_quotes(EXAMPLES / "sofr_quotes.csv") if i.kind == "ois"]
OIS_MARKETS = ["usd-sofr", "eur-estr", "gbp-sonia"]


@pytest.mark.parametrize("today", [dt.date(2024, 2, 27), TODAY], ids=str)
@pytest.mark.parametrize("market", OIS_MARKETS)
def test_monotone_convex_forwards_are_positive_and_continuous(market, today):
    settings = settings_of(market, "monotone-convex", JUMPS, today)
    curve = build_curve(SOFR_OIS, settings)
    days, forwards = daily_forwards(curve, settings)
    assert forwards.min() > 0
    # Day to day, away from the jumps (each moves the day's forward and the next's).
    jump_days = {day for day, _ in JUMPS}
    near_jump = np.array([days[i] in jump_days or days[i + 1] in jump_days for i in range(len(days) - 1)])
    assert np.abs(np.diff(forwards))[~near_jump].max() < 2e-4
    # A jump shows in the day's forward alone: the premium over one day.
    for day, factor in JUMPS:
        i = days.index(day)
        assert forwards[i] - forwards[i - 1] == pytest.approx(-math.log(factor) * 365.0, rel=0.02)


def test_local_interpolations_forwards_move_far_more_than_monotone_convex():
    # Why smooth curves exist: the local interpolations' forwards step at every pillar.
    moves = {}
    for interpolation in EVERY:
        settings = settings_of("usd-sofr", interpolation, today=dt.date(2024, 2, 27))
        moves[interpolation] = np.abs(np.diff(daily_forwards(build_curve(SOFR_OIS, settings), settings)[1])).max()
    assert moves["linear-zero"] > 20 * moves["monotone-convex"]
    assert moves["log-linear-discount"] > 20 * moves["monotone-convex"]
    assert max(moves[i] for i in SMOOTH) < 2e-4


@pytest.mark.parametrize("interpolation", SMOOTH)
def test_result_independent_of_quote_order(interpolation):
    settings = settings_of("gbp-sonia", interpolation, JUMPS)
    curve = build_curve(OIS, settings)
    shuffled = list(OIS)
    random.Random(7).shuffle(shuffled)
    other = build_curve(shuffled, settings)
    days = [TODAY + dt.timedelta(days=d) for d in range(0, 11000, 37)]
    np.testing.assert_allclose(other.discount_factors(days), curve.discount_factors(days), rtol=1e-14, atol=0)


RISK_DATES = [TODAY, dt.date(2024, 4, 30), dt.date(2024, 12, 31), dt.date(2025, 1, 2), dt.date(2031, 7, 15),
              dt.date(2060, 3, 1)]


def assert_risk_matches_rebuilt_curves(instruments, settings):
    """The exact quote risk against central differences of rebuilt curves. The
    step is small: monotone-convex forwards switch shape as their ends cross,
    so a curve can bend sharply within a basis point of its quotes."""
    _, pillar_zeros, zeros, discount_factors = engine_sensitivities(instruments, settings, RISK_DATES)
    base = build_curve(instruments, settings)
    pillar_instruments = base.engine_curve.pillar_instruments.tolist()

    def outputs(j, shift):
        bumped = list(instruments)
        bumped[pillar_instruments[j]] = shifted(instruments[pillar_instruments[j]], shift)
        curve = build_curve(bumped, settings)
        return np.concatenate([curve.engine_curve.pillar_zero_rates, curve.zero_rates(RISK_DATES),
                               curve.discount_factors(RISK_DATES)])

    rebuilt = bump_derivative(outputs, len(instruments), step=1e-6)
    n, m = len(instruments), len(RISK_DATES)
    assert np.abs(pillar_zeros - rebuilt[:n]).max() < 1e-6
    assert np.abs(zeros - rebuilt[n:n + m]).max() < 1e-6
    assert np.abs(discount_factors - rebuilt[n + m:]).max() < 1e-6


@pytest.mark.parametrize("jumps", [(), JUMPS], ids=["no jumps", "jumps"])
@pytest.mark.parametrize("interpolation", EVERY)
def test_quote_risk_matches_rebuilt_curves(interpolation, jumps):
    assert_risk_matches_rebuilt_curves(DEPOSIT_FRA_SWAP, settings_of("plain", interpolation, jumps))


@pytest.mark.parametrize("interpolation", SMOOTH)
def test_quote_risk_with_payment_lag_matches_rebuilt_curves(interpolation):
    assert_risk_matches_rebuilt_curves(SOFR_OIS, settings_of("usd-sofr", interpolation, JUMPS))


@pytest.mark.parametrize("interpolation", SMOOTH)
def test_forecast_risk_chains_through_a_smooth_discount_curve(interpolation):
    # The forecast curve reads its payments' discount factors through every node of the discount curve.
    discount_settings = settings_of("eur-estr", interpolation, JUMPS)
    forecast_settings = settings_of("eur-euribor6m", "linear-zero")
    discount = build_curve(SOFR_OIS, discount_settings)
    table = quote_risk(EURIBOR_SWAPS, forecast_settings, RISK_DATES[1:], discount_curve=discount)
    order = discount.engine_curve.pillar_instruments.tolist()

    def outputs(j, shift):
        bumped = list(SOFR_OIS)
        bumped[order[j]] = shifted(SOFR_OIS[order[j]], shift)
        forecast = build_curve(EURIBOR_SWAPS, forecast_settings, discount_curve=build_curve(bumped, discount_settings))
        return forecast.discount_factors(RISK_DATES[1:])

    rebuilt = bump_derivative(outputs, len(SOFR_OIS), step=1e-6)
    columns = table.discount_factor_sensitivities[:, :len(SOFR_OIS)] / BASIS_POINT
    assert np.abs(columns - rebuilt).max() < 1e-6
    assert np.abs(rebuilt).max() > 0.1


@pytest.mark.parametrize("jumps, message", [
    (((dt.date(2024, 12, 31), 0.0),), "the jump on 2024-12-31 has factor 0.0: a jump factor must be a finite number "
                                      "above 0"),
    (((dt.date(2024, 12, 31), -0.5),), "factor -0.5"),
    (((dt.date(2024, 12, 31), math.inf),), "factor inf"),
    (((dt.date(2024, 12, 31), math.nan),), "factor nan"),
    (((dt.date(2024, 12, 31), "0.99"),), "factor '0.99'"),
    (((dt.date(2024, 3, 11), 0.99),), "the jump on 2024-03-11 is before today 2024-03-12"),
    (((dt.date(2024, 12, 31), 0.99), (dt.date(2024, 12, 31), 0.98)), "the jump on 2024-12-31 is given twice"),
    ((("2024-12-31",),), "a jump is a (date, factor) pair"),
])
def test_bad_jumps_are_refused(jumps, message):
    with pytest.raises(ValueError, match=None) as raised:
        settings_of("plain", "linear-zero", jumps)
    assert message in str(raised.value)


@pytest.mark.parametrize("interpolation", EVERY)
def test_jump_past_the_quotes_scales_discount_factors_strictly_after_its_date(interpolation):
    # No quote reads past the last pillar, so the smooth part is the curve without the jump.
    smooth = build_curve(DEPOSIT_FRA_SWAP, settings_of("plain", interpolation))
    jump = smooth.pillars[-1].date + dt.timedelta(days=100)
    jumped = build_curve(DEPOSIT_FRA_SWAP, settings_of("plain", interpolation, ((jump, 0.97),)))
    days = [TODAY, smooth.pillars[3].date, jump - dt.timedelta(days=1), jump, jump + dt.timedelta(days=1),
            jump + dt.timedelta(days=4000)]
    ratio = jumped.discount_factors(days) / smooth.discount_factors(days)
    np.testing.assert_allclose(ratio, [1, 1, 1, 1, 0.97, 0.97], rtol=1e-12)


@pytest.mark.parametrize("interpolation", EVERY)
def test_saved_curves_keep_jumps_and_interpolation(interpolation):
    curve = build_curve(OIS, settings_of("usd-sofr", interpolation, JUMPS))
    days = [TODAY + dt.timedelta(days=d) for d in range(0, 12000, 53)]
    for restored in (BuiltCurve.from_json(curve.to_json()), pickle.loads(pickle.dumps(curve))):
        assert restored.settings.interpolation == interpolation
        assert restored.settings.jumps == JUMPS
        np.testing.assert_array_equal(restored.discount_factors(days), curve.discount_factors(days))
    saved = json.loads(curve.to_json())["settings"]["jumps"]
    assert saved == [["2024-06-28", 0.99995], ["2024-12-31", 0.9998]]


def test_forecast_curve_refuses_smooth_interpolation():
    discount = build_curve(OIS, settings_of("eur-estr", "linear-zero"))
    swaps = [Instrument("swap", Tenor(y, "Y"), 0.03 + 0.001 * y) for y in (2, 5, 10)]
    with pytest.raises(CurveBuildError, match="a forecast curve of a term index is built pillar by pillar, under "
                                              "linear-zero or log-linear-discount interpolation without jumps, not "
                                              "monotone-convex"):
        build_curve(swaps, settings_of("eur-euribor6m", "monotone-convex"), discount_curve=discount)


def test_quotes_no_curve_reprices_fail_naming_the_worst():
    # A 3-month deposit at -500% needs a negative discount factor: nothing reprices it.
    instruments = [Instrument("deposit", Tenor(3, "M"), -5.0), Instrument("swap", Tenor(2, "Y"), 0.04)]
    with pytest.raises(CurveBuildError, match=r"deposit 3M .*the global solve did not converge: this quote, the "
                                              r"worst repriced, is off by"):
        build_curve(instruments, settings_of("plain", "monotone-convex"))


def test_cli_takes_jumps_and_smooth_interpolations(capsys):
    assert main(["--today", "2024-01-02", "--interpolation", "monotone-convex", "--jump", "2024-12-31=0.9998",
                 "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    assert document["settings"]["interpolation"] == "monotone-convex"
    assert document["settings"]["jumps"] == [["2024-12-31", 0.9998]]
    with pytest.raises(SystemExit) as exited:
        main(["--today", "2024-01-02", "--jump", "2024-12-31"])
    assert exited.value.code == 2
    assert "a jump is DATE=FACTOR" in capsys.readouterr().err


# The global solve's time grows with the cube of the pillars: past the limit a
# build is refused before any work. The same quote 501 times would otherwise
# fail as duplicate end dates, found while the pillars are ordered: refused
# for its count, it never got that far.
TOO_MANY = [Instrument("ois", Tenor(1, "Y"), 0.03)] * (MAX_GLOBAL_PILLARS + 1)
TOO_MANY_MESSAGE = (f"{MAX_GLOBAL_PILLARS + 1} quotes, one pillar each, and a curve solved for all pillars at once "
                    f"\\(.*\\) takes at most {MAX_GLOBAL_PILLARS} pillars")


def dated_ois(count, days=3):
    """`count` OIS from spot, their ends `days` apart: one pillar each."""
    spot = settings_of("plain", "linear-zero").spot
    return [Instrument("ois", Dated(spot, spot + dt.timedelta(days=days * (k + 1))), 0.03 + 0.0001 * (k % 5))
            for k in range(count)]


@pytest.mark.parametrize("interpolation, jumps", [*((i, ()) for i in SMOOTH), ("linear-zero", JUMPS)])
@pytest.mark.parametrize("entry", ["build_curve", "quote_risk", "LiveCurve"])
def test_too_many_pillars_for_the_global_solve_are_refused_at_once(entry, interpolation, jumps):
    settings = settings_of("plain", interpolation, jumps)
    build = {"build_curve": lambda: build_curve(TOO_MANY, settings),
             "quote_risk": lambda: quote_risk(TOO_MANY, settings, [TODAY]),
             "LiveCurve": lambda: LiveCurve(TOO_MANY, settings)}[entry]
    with pytest.raises(CurveBuildError, match=TOO_MANY_MESSAGE):
        build()


def test_too_many_pillars_fail_their_date_of_a_history():
    result = build_history([(TODAY, TOO_MANY), (TODAY + dt.timedelta(days=1), OIS)],
                           settings_of("plain", "monotone-convex"), skip_failed=True)
    [failed] = result.failures
    assert failed.today == TODAY and re.search(TOO_MANY_MESSAGE, failed.message)
    assert list(result.curves) == [TODAY + dt.timedelta(days=1)]


def test_too_many_pillars_refused_by_the_command(tmp_path, capsys):
    quotes = tmp_path / "quotes.csv"
    quotes.write_text("kind,maturity,rate\n" + "".join(
        f"ois,{i.maturity.start}/{i.maturity.end},{i.rate}\n" for i in dated_ois(MAX_GLOBAL_PILLARS + 1)))
    assert main([str(quotes), "--today", str(TODAY), "--interpolation", "natural-cubic-zero"]) == 1
    err = capsys.readouterr().err
    assert f"{MAX_GLOBAL_PILLARS + 1} quotes" in err and f"takes at most {MAX_GLOBAL_PILLARS} pillars" in err


@pytest.mark.parametrize("interpolation, count", [("monotone-convex", MAX_GLOBAL_PILLARS),
                                                  ("linear-zero", MAX_GLOBAL_PILLARS + 1)])
def test_pillar_limit_is_inclusive_and_only_for_the_global_solve(interpolation, count):
    # At the limit a smooth curve is built; a local one, solved pillar by pillar, has no limit.
    curve = build_curve(dated_ois(count), settings_of("plain", interpolation))
    assert len(curve.pillars) == count


def test_pillars_at_the_limit_pass_the_count():
    # The same quote, as many times as the limit, fails on what it is: one end date for all.
    with pytest.raises(CurveBuildError, match="both end on"):
        build_curve(TOO_MANY[1:], settings_of("plain", "natural-cubic-zero"))
