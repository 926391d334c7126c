"""Trades on a forecast curve of a term index: swaps against QuantLib's vanilla
swap on its own build of the €STR and EURIBOR 6M curves, OIS, deposits and
FRAs read off the right curve, the quotes repriced as trades, and the delta
through the chain of curves against rebuilt chains."""
import dataclasses
import datetime as dt
import json
from pathlib import Path

import numpy as np
import pytest

ql = pytest.importorskip("QuantLib")

from oracles.peer_quantlib import quantlib_calendar, quantlib_vanilla_swap  # noqa: E402
from sample_inputs import write_quotes  # noqa: E402
from test_forecast_curves import (ESTR, EURIBOR_6M, PLAIN_DISCOUNT, PLAIN_TODAY, PLAIN_YEARS, chain,  # noqa: E402
                                  curves)
from test_quote_risk import BASIS_POINT, bump_derivative  # noqa: E402

from ostrel_curves import CurveSettings, Instrument, build_curve, cli, read_quotes  # noqa: E402
from ostrel_curves.dates import ContractMonth, ForwardMonths, Tenor  # noqa: E402
from ostrel_curves.pricing.trades import Trade, TradeError, year_fraction  # noqa: E402

NOTIONAL = 10_000_000.0
TODAY = dt.date(2024, 5, 31)

# start, end: spot-starting, forward-starting by tenor and by date, an odd end date.
SWAPS = [
    (None, Tenor(7, "Y")),
    (None, Tenor(30, "Y")),
    (Tenor(1, "Y"), Tenor(4, "Y")),
    (dt.date(2026, 3, 16), Tenor(5, "Y")),
    (None, dt.date(2031, 11, 20)),
]


@pytest.mark.parametrize("interpolation", ["linear-zero", "log-linear-discount"])
@pytest.mark.parametrize("today", [TODAY, dt.date(2024, 2, 27)], ids=str)
def test_swaps_on_a_forecast_curve_are_quantlibs_vanilla_swaps(today, interpolation):
    discount, ql_discount, six_month, ql_six_month = curves(today, interpolation)
    settings = six_month.settings
    calendar = quantlib_calendar(settings.calendar, today.year, today.year + 60)
    for start, end in SWAPS:
        par = Trade("swap", end, 0.04, NOTIONAL, start=start).par_rate(six_month)
        for side in ("receive", "pay"):
            for rate in (par, par + 0.005, par - 0.0125):  # on market and off it both ways
                trade = Trade("swap", end, rate, NOTIONAL, side, start=start)
                swap = quantlib_vanilla_swap(trade, settings, ql_six_month, ql_discount, calendar)
                assert trade.npv(six_month) == pytest.approx(swap.NPV(), abs=1e-8 * NOTIONAL)
                assert trade.par_rate(six_month) == pytest.approx(swap.fairRate(), abs=1e-12)
        assert abs(Trade("swap", end, par, NOTIONAL, start=start).npv(six_month)) < 1e-8 * NOTIONAL
        # The same swap on the discount curve alone is another trade: overnight amounts over the fixed periods.
        assert abs(Trade("swap", end, par, NOTIONAL, start=start).par_rate(discount) - par) > 1e-4


def test_a_swaps_floating_leg_is_the_index_on_its_own_schedule():
    built = chain(TODAY, "linear-zero")
    six_month, discount = built["6m"], built["estr"]
    trade = Trade("swap", Tenor(3, "Y"), 0.04, NOTIONAL, "pay")
    flows = trade.cashflow_records(six_month)
    fixed = [f for f in flows if f["leg"] == "fixed"]
    floating = [f for f in flows if f["leg"] == "floating"]
    assert (len(fixed), len(floating)) == (3, 6)
    assert [f["start"] for f in floating[::2]] == [f["start"] for f in fixed]
    for f in floating:
        forward = six_month.discount_factor(f["start"]) / six_month.discount_factor(f["end"]) - 1
        assert f["accrual"] == year_fraction("ACT360", f["start"], f["end"])
        assert f["rate"] == pytest.approx(forward / f["accrual"], abs=1e-15)
        assert f["amount"] == pytest.approx(NOTIONAL * forward, rel=1e-14)
        assert f["discount_factor"] == discount.discount_factor(f["payment_date"])


@pytest.mark.parametrize("forecast", ["6m", "3m"])
def test_a_forecast_curve_reprices_its_quotes_as_trades(forecast):
    built = chain(TODAY, "log-linear-discount")[forecast]
    rows = built.repricing()
    assert set(rows["kind"]) >= {"deposit", "fra", "swap" if forecast == "6m" else "basis"}
    assert np.abs(rows["rate_difference"]).max() < 1e-12
    saved = json.loads(built.to_json())["repricing"]
    assert [r["repriced_rate"] for r in saved] == rows["repriced_rate"].tolist()


@pytest.mark.parametrize("lag", [0, 2])
def test_forecast_curves_paying_a_lag_reprice_their_quotes(lag):
    def settings(tenor):
        return CurveSettings(today=PLAIN_TODAY, payment_lag=lag, float_tenor=tenor)

    discount = build_curve(PLAIN_DISCOUNT, settings("6M"))
    six_month = build_curve([Instrument("deposit", Tenor(6, "M"), 0.034)] + [
        Instrument("swap", Tenor(years, "Y"), 0.033 + 0.0002 * years) for years in PLAIN_YEARS], settings("6M"),
        discount_curve=discount)
    three_month = build_curve([Instrument("deposit", Tenor(3, "M"), 0.0325)] + [
        Instrument("basis", Tenor(years, "Y"), -0.0012 + 0.00003 * years) for years in PLAIN_YEARS], settings("3M"),
        discount_curve=discount, basis_curve=six_month)
    for curve in (six_month, three_month):
        assert np.abs(curve.repricing()["rate_difference"]).max() < 1e-12
    (flow, *_) = [f for f in Trade("swap", Tenor(2, "Y"), 0.03).cashflow_records(six_month) if f["leg"] == "floating"]
    assert flow["payment_date"] > flow["end"] if lag else flow["payment_date"] == flow["end"]


@pytest.mark.parametrize("start, end", [(None, Tenor(5, "Y")), (Tenor(1, "Y"), Tenor(2, "Y")), (None, Tenor(6, "M"))])
def test_an_ois_on_a_forecast_curve_is_the_discount_curves(start, end):
    built = chain(TODAY, "linear-zero")
    trade = Trade("ois", end, 0.037, NOTIONAL, "pay", start=start)
    for forecast in ("6m", "3m"):
        assert trade.cashflow_records(built[forecast]) == trade.cashflow_records(built["estr"])
        assert trade.par_rate(built[forecast]) == trade.par_rate(built["estr"])


@pytest.mark.parametrize("forecast, end, start", [("6m", Tenor(6, "M"), Tenor(1, "Y")), ("6m", ForwardMonths(6, 12), None),
                                                  ("3m", ForwardMonths(9, 12), None)])
def test_deposits_and_fras_forecast_on_the_forecast_curve_and_discount_on_the_discount_curve(forecast, end, start):
    built = chain(TODAY, "linear-zero")
    curve, discount = built[forecast], built["estr"]
    trade = Trade("deposit" if start else "fra", end, 0.036, NOTIONAL, "receive", start=start)
    (flow,) = [f for f in trade.cashflow_records(curve) if f["leg"] == "floating"]
    forward = (curve.discount_factor(flow["start"]) / curve.discount_factor(flow["end"]) - 1) / flow["accrual"]
    expected = NOTIONAL * (0.036 - forward) * flow["accrual"] * discount.discount_factor(flow["end"])
    assert trade.npv(curve) == pytest.approx(expected, abs=1e-9 * NOTIONAL)
    assert trade.par_rate(curve) == pytest.approx(forward, abs=1e-14)


@pytest.mark.parametrize("forecast, trade", [
    ("6m", Trade("swap", Tenor(7, "Y"), 0.04, NOTIONAL, "pay")),
    ("6m", Trade("swap", Tenor(3, "Y"), 0.035, NOTIONAL, start=Tenor(2, "Y"))),
    ("6m", Trade("ois", Tenor(4, "Y"), 0.035, NOTIONAL)),
    ("3m", Trade("swap", Tenor(5, "Y"), 0.04, NOTIONAL)),
    ("3m", Trade("fra", ForwardMonths(6, 9), 0.038, NOTIONAL, "pay")),
    ("3m", Trade("basis", Tenor(10, "Y"), -0.0005, NOTIONAL, "pay")),
])
def test_delta_runs_through_the_chain_of_curves(forecast, trade):
    base = chain(TODAY, "linear-zero")
    built = base[forecast]
    names = ["estr", "6m", "3m"][:2 if forecast == "6m" else 3]
    columns = [(name, base[name].instruments.index(p.instrument)) for name in names for p in base[name].pillars]
    delta = trade.delta(built)
    assert delta.quotes == tuple(base[name].instruments[i] for name, i in columns)
    bumped = bump_derivative(lambda j, shift: [trade.npv(chain(TODAY, "linear-zero", (*columns[j], shift))[forecast])],
                             len(columns))[0] * BASIS_POINT
    np.testing.assert_allclose(delta.sensitivities, bumped, rtol=1e-6, atol=1e-6)
    discount_columns = len(base["estr"].pillars)
    # The discount curve's quotes move it (a FRA's only through discounting its one payment).
    assert np.abs(delta.sensitivities[:discount_columns]).max() > (0.01 if trade.kind == "fra" else 1.0)
    if trade.kind == "ois":
        assert not delta.sensitivities[discount_columns:].any()
    else:
        assert np.abs(delta.sensitivities[discount_columns:]).max() > 1.0
    # DV01 holds the basis spreads: the sum over every other quote.
    outright = [base[name].instruments[i].kind != "basis" for name, i in columns]
    assert delta.dv01 == pytest.approx(bumped[outright].sum(), rel=1e-6)


def test_a_seasoned_swap_on_a_forecast_curve_takes_its_coupons_fixing():
    built = chain(TODAY, "linear-zero")
    six_month, discount = built["6m"], built["estr"]
    start = dt.date(2024, 2, 29)
    trade = Trade("swap", Tenor(2, "Y"), 0.04, NOTIONAL, start=start)
    with pytest.raises(TradeError, match=r"floating period from 2024-02-29 to 2024-08-30 began before today"):
        trade.npv(six_month)
    fixed = Trade("swap", Tenor(2, "Y"), 0.04, NOTIONAL, start=start, fixing=0.0391)
    (current, *_) = [f for f in fixed.cashflow_records(six_month) if f["leg"] == "floating"]
    # A term rate fixed at the period's start is paid over the whole period, not only to today.
    assert current["amount"] == pytest.approx(-NOTIONAL * 0.0391 * current["accrual"], rel=1e-14)
    assert current["discount_factor"] == discount.discount_factor(dt.date(2024, 8, 30))  # a month end rolled back


def test_the_command_line_values_trades_on_a_forecast_curve(tmp_path, capsys):
    built = chain(TODAY, "linear-zero")
    paths = {name: write_quotes(tmp_path / f"{name}.csv", *(f"{q.kind},{q.maturity},{float(q.rate)!r}" for q in quotes))
             for name, quotes in (("estr", ESTR), ("6m", EURIBOR_6M))}
    assert cli.main([paths["estr"], "--market", "eur-estr", "--today", str(TODAY), "--format", "json"]) == 0
    (tmp_path / "estr.json").write_text(capsys.readouterr().out)
    trades = tmp_path / "trades.csv"
    trades.write_text("kind,start,end,rate,notional,side\nswap,1Y,5Y,0.04,1000000,pay\nois,,3Y,0.035,2000000,receive\n")
    assert cli.main([paths["6m"], "--market", "eur-euribor6m", "--discount-curve", str(tmp_path / "estr.json"),
                     "--trades", str(trades), "--format", "json"]) == 0
    valued = json.loads(capsys.readouterr().out)["trades"]
    expected = [Trade("swap", Tenor(5, "Y"), 0.04, 1e6, "pay", start=Tenor(1, "Y")),
                Trade("ois", Tenor(3, "Y"), 0.035, 2e6)]
    assert [(t["npv"], t["par_rate"], t["dv01"]) for t in valued] == \
        [(t.npv(built["6m"]), t.par_rate(built["6m"]), t.dv01(built["6m"])) for t in expected]


def test_a_basis_swap_needs_the_basis_curve():
    built = chain(TODAY, "linear-zero")
    trade = Trade("basis", Tenor(5, "Y"), -0.001, NOTIONAL)
    for curve in (built["estr"], built["6m"]):
        with pytest.raises(TradeError, match=r"^receive basis 5Y at -0.001: a basis swap is priced on a forecast "
                                             r"curve built with a basis curve$"):
            trade.npv(curve)
    # Receiving the spread over the 3M index against the 6M one: a higher spread is worth more.
    assert Trade("basis", Tenor(5, "Y"), 0.0, NOTIONAL).npv(built["3m"]) > trade.npv(built["3m"])


EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
# Each curve of a chain: its quote file, market and the curves it is built on (discount, basis).
EXAMPLE_CURVES = {
    "estr": ("estr_quotes.csv", "eur-estr", None, None),
    "6m": ("euribor6m_quotes.csv", "eur-euribor6m", "estr", None),
    "3m": ("euribor3m_quotes.csv", "eur-euribor3m", "estr", "6m"),
    "sofr": ("sofr_quotes.csv", "usd-sofr", None, None),
    "sofr futures": ("sofr_futures_quotes.csv", "usd-sofr", None, None),
}


def rates_moved(quotes, shift):
    """Every outright rate quote moved up by `shift` (a future's price down by
    100 shift, its convexity kept), the basis spreads held."""
    return [q if q.kind == "basis" else dataclasses.replace(q, rate=q.rate - 100 * shift) if q.kind == "future"
            else dataclasses.replace(q, rate=q.rate + shift) for q in quotes]


def example_curve(name, today, shift=0.0):
    """The example curve `name` and those it is built on, rebuilt from their
    files with every outright rate quote moved by `shift`."""
    file, market, discount, basis = EXAMPLE_CURVES[name]
    fixed = {key: example_curve(chained, today, shift) for key, chained in
             (("discount_curve", discount), ("basis_curve", basis)) if chained}
    return build_curve(rates_moved(read_quotes(EXAMPLES / file), shift), CurveSettings(today=today, market=market),
                       **fixed)


@pytest.mark.parametrize("curve, today, trade, spreads", [
    # A 7Y EURIBOR 3M receiver: its 6M quotes and its 3s6s spreads nearly offset.
    ("3m", TODAY, Trade("swap", Tenor(7, "Y"), 0.035, 100e6), True),
    ("3m", TODAY, Trade("basis", Tenor(10, "Y"), 0.0005, 50e6, "pay"), True),
    # No spreads in the chain: DV01 is the sum of the whole delta, as ever.
    ("6m", TODAY, Trade("swap", Tenor(5, "Y"), 0.04, 50e6, "pay", start=Tenor(2, "Y")), False),
    ("sofr", dt.date(2024, 2, 27), Trade("ois", Tenor(10, "Y"), 0.041, NOTIONAL), False),
    ("sofr futures", dt.date(2024, 1, 2), Trade("future", ContractMonth(3, 2024, 9), 95.0, NOTIONAL), False),
    ("sofr futures", dt.date(2024, 1, 2), Trade("ois", Tenor(4, "Y"), 0.044, NOTIONAL, "pay"), False),
])
def test_dv01_moves_every_outright_rate_quote_and_holds_the_basis_spreads(curve, today, trade, spreads):
    built = example_curve(curve, today)
    delta = trade.delta(built)
    rebuilt = bump_derivative(lambda _, shift: [trade.npv(example_curve(curve, today, shift))], 1)[0, 0] * BASIS_POINT
    assert delta.dv01 == trade.dv01(built) == pytest.approx(rebuilt, rel=1e-6)
    assert abs(rebuilt) > 1e-6 * trade.notional  # a figure to find
    outright = np.array([q.kind != "basis" for q in delta.quotes])
    assert delta.dv01 == pytest.approx(delta.sensitivities[outright].sum(), rel=1e-12)
    if spreads:
        # The spreads' risk is large and left out: the sum of the whole delta is another figure.
        assert abs(delta.sensitivities[~outright].sum()) > 0.5 * abs(rebuilt)
        assert abs(delta.sensitivities.sum() - rebuilt) > 0.5 * abs(rebuilt)
    else:
        assert outright.all() and delta.dv01 == pytest.approx(delta.sensitivities.sum(), rel=1e-12)


def test_the_commands_dv01_holds_the_basis_spreads(tmp_path, capsys):
    assert cli.main([str(EXAMPLES / "estr_quotes.csv"), "--market", "eur-estr", "--today", str(TODAY),
                     "--format", "json", "--output", str(tmp_path / "estr.json")]) == 0
    assert cli.main([str(EXAMPLES / "euribor6m_quotes.csv"), "--market", "eur-euribor6m", "--discount-curve",
                     str(tmp_path / "estr.json"), "--format", "json", "--output", str(tmp_path / "6m.json")]) == 0
    trades = tmp_path / "trades.csv"
    trades.write_text("kind,start,end,rate,notional,side\nswap,,7Y,0.035,100000000,receive\n")
    assert cli.main([str(EXAMPLES / "euribor3m_quotes.csv"), "--market", "eur-euribor3m", "--discount-curve",
                     str(tmp_path / "estr.json"), "--basis-curve", str(tmp_path / "6m.json"), "--trades", str(trades),
                     "--format", "json"]) == 0
    (valued,) = json.loads(capsys.readouterr().out)["trades"]
    delta = Trade("swap", Tenor(7, "Y"), 0.035, 100e6).delta(example_curve("3m", TODAY))
    outright = np.array([q.kind != "basis" for q in delta.quotes])
    # The rate risk alone, about -59,000 EUR: every quote's sum would be about +3,200.
    assert valued["dv01"] == pytest.approx(delta.sensitivities[outright].sum(), rel=1e-9)
    assert valued["dv01"] < -50_000 < 0 < delta.sensitivities.sum()
