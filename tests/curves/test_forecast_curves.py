"""Forecast curves of a term index on a fixed discount curve: an €STR curve
from OIS, then EURIBOR 6M from a 6M deposit, FRAs and swaps discounted on it,
then EURIBOR 3M from a 3M deposit, FRAs and 3M/6M basis swaps. Pillar dates
and discount factors against QuantLib's builds of the same quotes (its swap
helper with a discounting curve, its Ibor-Ibor basis helper), each quote
repriced on the built curves by the legs' formulas, exact quote risk through
both curves against rebuilt ones, and the build's refusals."""
import dataclasses
import datetime as dt
import json
import pickle

import numpy as np
import pytest
from oracles.formulas import DAY_COUNTS
from oracles.peer_quantlib import FixedCurves, assert_agrees_with_quantlib
from oracles.stepwise_builder import add_months, payment_dates
from sample_inputs import write_quotes
from test_quote_risk import BASIS_POINT, DISCOUNT_FACTOR_TOLERANCE, ZERO_TOLERANCE, bump_derivative

from ostrel_curves import BuiltCurve, CurveSettings, Instrument, build_curve, cli, quote_risk, read_quotes
from ostrel_curves import _engine
from ostrel_curves.engine import CurveBuildError
from ostrel_curves.dates import Dated, ForwardMonths, Overnight, Tenor
from ostrel_curves.model.names import INTERPOLATIONS

# A forecast curve is built pillar by pillar: the local interpolations only
# (smooth discount curves under them: test_smooth_curves.py).
LOCAL_INTERPOLATIONS = [i for i in INTERPOLATIONS if i in ("linear-zero", "log-linear-discount")]

ESTR_TENORS = [(1, "W"), (1, "M"), (3, "M"), (6, "M"), (9, "M"), (1, "Y"), (18, "M"), (2, "Y"), (3, "Y"), (5, "Y"),
               (7, "Y"), (10, "Y"), (15, "Y"), (20, "Y"), (30, "Y"), (40, "Y"), (50, "Y")]
SWAP_YEARS = [2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15, 20, 25, 30, 40, 50]


def humped(i: int, level: float) -> float:
    """Rising to about 7 years, then falling, so that the interpolation matters."""
    return level + 0.0012 * np.log1p(i) - 0.00004 * i * i


ESTR = [Instrument("deposit", Overnight("ON"), 0.0385)] + [
    Instrument("ois", Tenor(count, unit), humped(i, 0.0380)) for i, (count, unit) in enumerate(ESTR_TENORS)]
EURIBOR_6M = ([Instrument("deposit", Tenor(6, "M"), 0.0392)]
              + [Instrument("fra", ForwardMonths(start, start + 6), 0.0388 - 0.0002 * start) for start in (6, 12)]
              + [Instrument("swap", Tenor(years, "Y"), humped(i, 0.0395)) for i, years in enumerate(SWAP_YEARS)])
EURIBOR_3M = ([Instrument("deposit", Tenor(3, "M"), 0.0384)]
              + [Instrument("fra", ForwardMonths(start, start + 3), 0.0381 - 0.0001 * start) for start in (3, 6, 9, 12)]
              + [Instrument("basis", Tenor(years, "Y"), -0.0011 + 0.00002 * years) for years in SWAP_YEARS])

MARKET_DATES = [
    dt.date(2024, 5, 31),   # a month end: end-of-month schedules
    dt.date(2024, 3, 28),   # Thursday before Good Friday and Easter Monday: spot jumps the holidays
    dt.date(2023, 12, 29),  # before New Year, on a month end
    dt.date(2024, 2, 27),   # spot on 29 February
    dt.date(2025, 4, 30),   # month end before 1 May
    # Spot off a month end (30 Mar 2027) whose 3Y ends on March 2030's last
    # business day: the end-of-month rule from the start keeps the 30th.
    dt.date(2027, 3, 24),
]
# Spot on a month end (26 Feb and 30 Apr 2027). QuantLib's Ibor-Ibor basis
# helper ends its swap at spot plus the tenor without the end-of-month rule
# (its other helpers apply it), so there the €STR and 6M curves are compared.
MONTH_END_SPOT_DATES = [dt.date(2027, 2, 24), dt.date(2027, 4, 28)]


def settings_of(market: str, today: dt.date, interpolation: str) -> CurveSettings:
    return CurveSettings(today=today, market=market, interpolation=interpolation)


def curves(today: dt.date, interpolation: str):
    """Ours and QuantLib's €STR, EURIBOR 6M and EURIBOR 3M curves of one day."""
    estr = settings_of("eur-estr", today, interpolation)
    six = settings_of("eur-euribor6m", today, interpolation)
    last_year = today.year + 60
    discount, ql_discount = assert_agrees_with_quantlib(ESTR, estr, last_year)
    six_month, ql_six_month = assert_agrees_with_quantlib(EURIBOR_6M, six, last_year, discount_curve=discount,
                                                          fixed=FixedCurves(ql_discount))
    return discount, ql_discount, six_month, ql_six_month


@pytest.mark.parametrize("interpolation", LOCAL_INTERPOLATIONS)
@pytest.mark.parametrize("today", MARKET_DATES, ids=str)
def test_euribor_curves_agree_with_quantlib(today, interpolation):
    discount, ql_discount, six_month, ql_six_month = curves(today, interpolation)
    assert six_month.discount_curve is discount
    three = settings_of("eur-euribor3m", today, interpolation)
    three_month, _ = assert_agrees_with_quantlib(
        EURIBOR_3M, three, today.year + 60, discount_curve=discount, basis_curve=six_month,
        fixed=FixedCurves(ql_discount, ql_six_month, "6M"))
    assert (three_month.discount_curve, three_month.basis_curve) == (discount, six_month)


@pytest.mark.parametrize("interpolation", LOCAL_INTERPOLATIONS)
@pytest.mark.parametrize("today", MONTH_END_SPOT_DATES, ids=str)
def test_discount_and_6m_curves_from_a_month_end_spot_agree_with_quantlib(today, interpolation):
    spot = {dt.date(2027, 2, 24): dt.date(2027, 2, 26), dt.date(2027, 4, 28): dt.date(2027, 4, 30)}[today]
    assert settings_of("eur-estr", today, interpolation).spot == spot
    curves(today, interpolation)


def chain(today: dt.date, interpolation: str, bumped: tuple[str, int, float] = ("", -1, 0.0)):
    """Our €STR, 6M and 3M curves of one day, each built on the ones before;
    `bumped` shifts one quote (by curve name and index) before its curve is built."""
    curve, index, shift = bumped
    quote_sets = {"estr": list(ESTR), "6m": list(EURIBOR_6M), "3m": list(EURIBOR_3M)}
    if curve:
        moved = quote_sets[curve][index]
        quote_sets[curve][index] = Instrument(moved.kind, moved.maturity, moved.rate + shift)
    discount = build_curve(quote_sets["estr"], settings_of("eur-estr", today, interpolation))
    six_month = build_curve(quote_sets["6m"], settings_of("eur-euribor6m", today, interpolation),
                            discount_curve=discount)
    three_month = build_curve(quote_sets["3m"], settings_of("eur-euribor3m", today, interpolation),
                              discount_curve=discount, basis_curve=six_month)
    return {"estr": discount, "6m": six_month, "3m": three_month}


RISK_DATES = [dt.date(2024, 8, 1), dt.date(2029, 2, 15), dt.date(2036, 11, 3), dt.date(2070, 1, 2)]


@pytest.mark.parametrize("interpolation", LOCAL_INTERPOLATIONS)
@pytest.mark.parametrize("forecast", ["6m", "3m"])
def test_quote_risk_runs_through_the_discount_and_basis_curves(forecast, interpolation):
    today = dt.date(2024, 5, 31)
    base = chain(today, interpolation)
    built = base[forecast]
    table = quote_risk(built.instruments, built.settings, RISK_DATES, discount_curve=built.discount_curve,
                       basis_curve=built.basis_curve)
    # Columns: the discount curve's quotes, the basis curve's own, this curve's, each in pillar order.
    curve_names = ["estr", "6m", "3m"][:2 if forecast == "6m" else 3]
    columns = [(name, base[name].instruments.index(p.instrument)) for name in curve_names
               for p in base[name].pillars]
    assert table.quotes == tuple(base[name].instruments[i] for name, i in columns)
    assert table.pillar_dates == tuple(p.date for p in built.pillars)

    def outputs(j, shift):
        rebuilt = chain(today, interpolation, (*columns[j], shift))[forecast]
        return np.concatenate([rebuilt.engine_curve.pillar_zero_rates, rebuilt.discount_factors(RISK_DATES)])

    bumped = bump_derivative(outputs, len(columns))
    pillars = len(built.pillars)
    assert np.abs(table.zero_rate_sensitivities - bumped[:pillars]).max() < ZERO_TOLERANCE
    assert (np.abs(table.discount_factor_sensitivities - bumped[pillars:] * BASIS_POINT).max()
            < DISCOUNT_FACTOR_TOLERANCE)
    # The discount quotes move the forecast curve: a one-curve answer would leave their columns zero.
    discount_columns = len(base["estr"].pillars)
    assert np.abs(table.discount_factor_sensitivities[:, :discount_columns]).max() > 1e-7


# Plain calendar days, so that each leg's dates are the oracle's: the legs'
# formulas reprice every quote on the built curves, with and without a lag.
PLAIN_TODAY = dt.date(2024, 1, 31)  # spot on 2 February: schedules from a day that months keep
PLAIN_DISCOUNT = [Instrument("deposit", Tenor(1, "M"), 0.031)] + [
    Instrument("swap", Tenor(years, "Y"), 0.03 + 0.0007 * years - 0.00003 * years * years) for years in (1, 2, 5, 10)]
PLAIN_YEARS = (1, 2, 3, 5, 7, 10, 12)


def leg(start: dt.date, end: dt.date, months: int) -> list[tuple[dt.date, dt.date]]:
    dates = [start, *payment_dates(start, end, months)]
    return list(zip(dates, dates[1:]))


def floating_leg(curve, discount, periods, lag: int) -> float:
    """Sum of (P_f(s)/P_f(e) - 1) * P_d(pay), each paid `lag` days after its end."""
    return sum((curve.discount_factor(s) / curve.discount_factor(e) - 1)
               * discount.discount_factor(e + dt.timedelta(days=lag)) for s, e in periods)


def annuity(discount, periods, day_count: str, lag: int) -> float:
    return sum(DAY_COUNTS[day_count](s, e) * discount.discount_factor(e + dt.timedelta(days=lag))
               for s, e in periods)


@pytest.mark.parametrize("lag", [0, 2])
@pytest.mark.parametrize("interpolation", LOCAL_INTERPOLATIONS)
def test_the_legs_reprice_every_quote_on_the_built_curves(interpolation, lag):
    def settings(tenor):
        return CurveSettings(today=PLAIN_TODAY, interpolation=interpolation, payment_lag=lag, float_tenor=tenor)

    discount = build_curve(PLAIN_DISCOUNT, settings("6M"))
    six_quotes = [Instrument("deposit", Tenor(6, "M"), 0.034)] + [
        Instrument("swap", Tenor(years, "Y"), 0.033 + 0.0002 * years) for years in PLAIN_YEARS] + [
        Instrument("swap", Dated(Tenor(15, "Y"), Tenor(20, "Y")), 0.036)]  # forward starting, past the pillars
    six_month = build_curve(six_quotes, settings("6M"), discount_curve=discount)
    three_quotes = [Instrument("deposit", Tenor(3, "M"), 0.0325)] + [
        Instrument("basis", Tenor(years, "Y"), -0.0012 + 0.00003 * years) for years in PLAIN_YEARS]
    three_month = build_curve(three_quotes, settings("3M"), discount_curve=discount, basis_curve=six_month)
    spot = settings("6M").spot
    for quote in six_quotes[1:]:
        maturity = quote.maturity
        first, last = (maturity.start.count, maturity.end.count) if isinstance(maturity, Dated) else (0, maturity.count)
        start, end = add_months(spot, 12 * first), add_months(spot, 12 * last)
        fixed = annuity(discount, leg(start, end, 12), "BB30360", lag)
        par = floating_leg(six_month, discount, leg(start, end, 6), lag) / fixed
        assert par == pytest.approx(quote.rate, abs=1e-13)
    for quote in three_quotes[1:]:
        end = add_months(spot, 12 * quote.maturity.count)
        three_leg = leg(spot, end, 3)
        spread = ((floating_leg(six_month, discount, leg(spot, end, 6), lag)
                   - floating_leg(three_month, discount, three_leg, lag)) / annuity(discount, three_leg, "ACT360", lag))
        assert spread == pytest.approx(quote.rate, abs=1e-13)
    # Deposits fix the index on the curve being built, as ever.
    for curve, quote in ((six_month, six_quotes[0]), (three_month, three_quotes[0])):
        end = add_months(spot, quote.maturity.count)
        forward = (curve.discount_factor(spot) / curve.discount_factor(end) - 1) / DAY_COUNTS["ACT360"](spot, end)
        assert forward == pytest.approx(quote.rate, abs=1e-13)


def test_saved_forecast_curves_load_back_with_their_curves(tmp_path):
    built = chain(dt.date(2024, 5, 31), "log-linear-discount")
    three_month = built["3m"]
    loaded = BuiltCurve.from_json(three_month.to_json())
    assert loaded.to_json() == three_month.to_json()
    for copy in (loaded, pickle.loads(pickle.dumps(three_month))):
        for ours, theirs in ((copy, three_month), (copy.discount_curve, built["estr"]),
                             (copy.basis_curve, built["6m"]), (copy.basis_curve.discount_curve, built["estr"])):
            assert ours.settings == theirs.settings and ours.instruments == theirs.instruments
            assert ours.discount_factors(RISK_DATES).tolist() == theirs.discount_factors(RISK_DATES).tolist()
    assert BuiltCurve.from_json(built["estr"].to_json()).discount_curve is None
    # Verified, each saved curve is checked against its rebuild, the forecast curve's on the discount curve
    # saved with it.
    document = json.loads(built["6m"].to_json())
    edited = json.loads(json.dumps(document))
    edited["discount_curve"]["pillars"][5]["rate"] += 1e-4
    with pytest.raises(ValueError, match=r"^discount_curve: pillar 6 \(ois 9M\): zero_rate .* saved, .* built from"):
        BuiltCurve.from_json(json.dumps(edited), verify=True)
    other = [Instrument(q.kind, q.maturity, q.rate + 1e-4) for q in ESTR]
    edited["discount_curve"] = json.loads(build_curve(other, built["estr"].settings).to_json())
    with pytest.raises(ValueError, match=r"^pillar 4 \(swap 2Y\): zero_rate .* saved, .* built from its quote "
                                         r"\(a difference of [-+]\d\.\d+e-\d+\)$"):
        BuiltCurve.from_json(json.dumps(edited), verify=True)
    del edited["discount_curve"]
    with pytest.raises(ValueError, match=r"^pillar 4 \(swap 2Y\): zero_rate .* saved, .* built from its quote "):
        BuiltCurve.from_json(json.dumps(edited), verify=True)
    edited["discount_curve"] = [1, 2]
    with pytest.raises(ValueError, match=r"^discount_curve must be a saved curve"):
        BuiltCurve.from_json(json.dumps(edited))


def test_the_command_line_builds_the_chain_from_saved_curves(tmp_path, capsys):
    today = dt.date(2024, 5, 31)
    built = chain(today, "linear-zero")
    paths = {}
    for name, quotes in (("estr", ESTR), ("6m", EURIBOR_6M), ("3m", EURIBOR_3M)):
        paths[name] = write_quotes(tmp_path / f"{name}.csv", *(f"{q.kind},{q.maturity},{float(q.rate)!r}"
                                                                for q in quotes))

    def run(*arguments):
        assert cli.main([*arguments]) == 0
        return capsys.readouterr().out

    (tmp_path / "estr.json").write_text(run(paths["estr"], "--market", "eur-estr", "--today", str(today),
                                            "--format", "json"))
    # Today is the discount curve's unless given.
    six = run(paths["6m"], "--market", "eur-euribor6m", "--discount-curve", str(tmp_path / "estr.json"),
              "--format", "json")
    assert six == built["6m"].to_json()
    (tmp_path / "6m.json").write_text(six)
    fixed = ["--discount-curve", str(tmp_path / "estr.json"), "--basis-curve", str(tmp_path / "6m.json")]
    csv_text = run(paths["3m"], "--market", "eur-euribor3m", *fixed, "--format", "csv")
    (tmp_path / "3m_out.csv").write_text(csv_text)
    assert read_quotes(str(tmp_path / "3m_out.csv")) == EURIBOR_3M
    assert run(str(tmp_path / "3m_out.csv"), "--market", "eur-euribor3m", *fixed, "--format", "json") == \
        built["3m"].to_json()
    risk = json.loads(run(paths["3m"], "--market", "eur-euribor3m", *fixed, "--risk", "--format", "json"))
    table = quote_risk(EURIBOR_3M, built["3m"].settings, discount_curve=built["estr"], basis_curve=built["6m"])
    assert [(r["quote"], r["sensitivity"]) for r in risk["sensitivities"]] == \
        [(r["quote"], r["sensitivity"]) for r in table.records()]


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["--basis-curve", "6m.json"], "argument --basis-curve: not allowed without --discount-curve"),
        (["--history", "h.csv", "--discount-curve", "estr.json"], "argument --discount-curve: not allowed with --history"),
    ],
)
def test_forecast_options_the_mode_would_ignore_are_usage_errors(arguments, message, capsys):
    with pytest.raises(SystemExit) as raised:
        cli.main(arguments)
    assert raised.value.code == 2 and message in capsys.readouterr().err


SIX_ON_ESTR = {"market": "eur-euribor6m", "interpolation": "linear-zero"}


@pytest.mark.parametrize(
    "quotes, fixed, error, message",
    [
        ([Instrument("deposit", Tenor(6, "M"), 0.039), Instrument("ois", Tenor(5, "Y"), 0.03)], "estr",
         CurveBuildError, r"^curve of 2024-05-31: ois 5Y: a forecast curve of a term index takes no OIS or futures"),
        ([Instrument("deposit", Tenor(6, "M"), 0.039), Instrument("basis", Tenor(5, "Y"), 0.001)], "estr",
         CurveBuildError, r"^curve of 2024-05-31: basis 5Y: a basis swap is built on a discount curve and the other "
                          r"index's forecast curve"),
        ([Instrument("basis", Tenor(5, "Y"), 0.001)], "none", CurveBuildError, r"^curve of 2024-05-31: basis 5Y: "),
        (EURIBOR_3M, "basis alone", ValueError, r"^a basis curve is given without a discount curve: give both$"),
        (EURIBOR_3M, "6m as discount", ValueError, r"^the discount curve is itself a forecast curve"),
        (EURIBOR_3M, "another day", ValueError, r"^the discount curve is of 2024-06-03, not of today 2024-05-31$"),
        (EURIBOR_3M, "another discount curve", ValueError, r"^the basis curve was not built on this discount curve"),
    ],
)
def test_a_forecast_build_refuses_what_it_cannot_price(quotes, fixed, error, message):
    today = dt.date(2024, 5, 31)
    built = chain(today, "linear-zero")
    other_day = build_curve(ESTR, settings_of("eur-estr", dt.date(2024, 6, 3), "linear-zero"))
    other_discount = build_curve(ESTR[:-1], settings_of("eur-estr", today, "linear-zero"))
    keywords = {"estr": {"discount_curve": built["estr"]}, "none": {},
                "basis alone": {"basis_curve": built["6m"]},
                "6m as discount": {"discount_curve": built["6m"]},
                "another day": {"discount_curve": other_day},
                "another discount curve": {"discount_curve": other_discount, "basis_curve": built["6m"]}}[fixed]
    with pytest.raises(error, match=message):
        build_curve(quotes, settings_of("eur-euribor6m", today, "linear-zero"), **keywords)
    if error is CurveBuildError:
        with pytest.raises(error, match=message):
            quote_risk(quotes, settings_of("eur-euribor6m", today, "linear-zero"), **keywords)


@pytest.mark.parametrize("market, tenor", [("eur-euribor6m", "6M"), ("eur-euribor3m", "3M")])
def test_euribor_presets_and_the_engine_defaults(market, tenor):
    settings = CurveSettings(today=dt.date(2024, 5, 31), market=market)
    assert (settings.calendar, settings.spot_lag, settings.spot_lag_unit, settings.business_day,
            settings.end_of_month) == ("target", 2, "business", "modified-following", "start")
    assert (settings.fixed_tenor, settings.fixed_day_count, settings.float_tenor, settings.float_day_count,
            settings.deposit_day_count, settings.payment_lag) == ("12M", "EB30360", tenor, "ACT360", "ACT360", 0)
    assert CurveSettings(today=dt.date(2024, 5, 31), market=market, float_tenor="1Y").float_tenor == "1Y"
    defaults = _engine.Conventions()
    plain = CurveSettings(today=dt.date(2024, 5, 31))
    assert (plain.float_tenor, plain.float_day_count) == (f"{defaults.float_leg_months}M",
                                                          defaults.float_day_count.name)


@pytest.mark.parametrize("field, value, message", [
    ("float_tenor", "2W", r"^float_tenor must be a whole number of months or years such as 12M, 6M or 1Y"),
    ("float_tenor", 6, r"^float_tenor must be a whole number of months or years"),
    ("float_day_count", "ACT", r"^float_day_count must be one of ACT360, .*, not 'ACT'$"),
])
def test_float_settings_are_checked(field, value, message):
    with pytest.raises(ValueError, match=message):
        CurveSettings(today=dt.date(2024, 5, 31), **{field: value})


def test_a_one_curve_build_ignores_the_float_settings():
    # Without a discount curve a swap's floating leg telescopes on the curve itself.
    settings = CurveSettings(today=dt.date(2024, 5, 31), market="eur-estr")
    swaps = [Instrument("swap", Tenor(years, "Y"), 0.03 + 0.0001 * years) for years in (1, 2, 5, 10)]
    base = build_curve(swaps, settings)
    for tenor, day_count in (("3M", "ACT365"), ("1Y", "EB30360")):
        other = build_curve(swaps, dataclasses.replace(settings, float_tenor=tenor, float_day_count=day_count))
        assert other.discount_factors(RISK_DATES).tolist() == base.discount_factors(RISK_DATES).tolist()
        assert other.discount_curve is None
