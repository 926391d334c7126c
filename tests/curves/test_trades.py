"""Trades priced off built curves: values and par rates against QuantLib's
instruments on QuantLib's build of the same curve, the exact delta against
bump-and-rebuild, the repricing of every kind of quote, and the trades that
cannot be priced."""
import dataclasses
import datetime as dt
import re
from pathlib import Path

import numpy as np
import pytest

ql = pytest.importorskip("QuantLib")

from oracles.peer_quantlib import ql_date, quantlib_calendar, quantlib_term_structure, quantlib_trade  # noqa: E402
from ostrel_curves import CurveSettings, Instrument, build_curve, read_quotes, sample_quotes  # noqa: E402
from ostrel_curves.dates import ContractMonth, Dated, ForwardMonths, Overnight, Tenor  # noqa: E402
from ostrel_curves.pricing.portfolio import portfolio_value_and_delta  # noqa: E402
from ostrel_curves.pricing.trades import Trade, TradeError, year_fraction  # noqa: E402

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
NOTIONAL = 10_000_000.0


def plain_curve():
    return sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2))


def sofr_curve(interpolation="linear-zero"):
    return read_quotes(EXAMPLES / "sofr_quotes.csv"), CurveSettings(today=dt.date(2024, 2, 27), market="usd-sofr",
                                                                     interpolation=interpolation)


CURVES = {"plain": plain_curve, "usd-sofr": sofr_curve,
          "usd-sofr log-linear": lambda: sofr_curve("log-linear-discount")}

# kind, start, end: spot-starting, forward-starting by tenor and by date, an
# OIS paying once, an end date, FRAs and a forward deposit.
TRADES = [
    ("ois", None, Tenor(5, "Y")),
    ("swap", None, Tenor(7, "Y")),
    ("swap", Tenor(1, "Y"), Tenor(3, "Y")),
    ("ois", dt.date(2024, 9, 18), dt.date(2024, 12, 18)),
    ("ois", None, Tenor(6, "M")),
    ("ois", Tenor(2, "Y"), dt.date(2031, 3, 3)),
    ("fra", None, ForwardMonths(3, 6)),
    ("fra", None, ForwardMonths(12, 18)),
    ("deposit", Tenor(2, "M"), Tenor(3, "M")),
]


def quantlib_setup(name):
    quotes, settings = CURVES[name]()
    built = build_curve(quotes, settings)
    curve, _, _ = quantlib_term_structure(quotes, settings)
    return built, curve, quantlib_calendar(settings.calendar, settings.today.year - 1, 2100), settings


def quantlib_value(trade, settings, curve, calendar, past_fixing=0.0):
    instrument = quantlib_trade(trade, settings, curve, calendar, past_fixing)
    par = instrument.forwardRate().rate() if trade.kind in ("deposit", "fra") else instrument.fairRate()
    return instrument.NPV(), par


@pytest.mark.parametrize("name", CURVES)
@pytest.mark.parametrize("kind, start, end", TRADES)
def test_values_and_par_rates_are_quantlibs(name, kind, start, end):
    built, curve, calendar, settings = quantlib_setup(name)
    par = Trade(kind, end, 0.04, NOTIONAL, start=start).par_rate(built)
    for side in ("receive", "pay"):
        for rate in (par, par + 0.005, par - 0.0125):  # on market and off it both ways
            trade = Trade(kind, end, rate, NOTIONAL, side, start=start)
            value, quantlib_par = quantlib_value(trade, settings, curve, calendar)
            assert trade.npv(built) == pytest.approx(value, abs=1e-8 * NOTIONAL)
            assert trade.par_rate(built) == pytest.approx(quantlib_par, abs=1e-12)
    assert abs(Trade(kind, end, par, NOTIONAL, start=start).npv(built)) < 1e-8 * NOTIONAL


@pytest.mark.parametrize("name", ["plain", "usd-sofr"])
@pytest.mark.parametrize("kind, months_ago, end", [("ois", 3, Tenor(2, "Y")), ("swap", 14, Tenor(3, "Y")),
                                                   ("ois", 1, Tenor(6, "M"))])
def test_seasoned_swaps_take_the_rate_fixed_since_their_period_began(name, kind, months_ago, end):
    built, curve, calendar, settings = quantlib_setup(name)
    today = settings.today
    start = dt.date(today.year - (months_ago > today.month - 1), (today.month - 1 - months_ago) % 12 + 1, today.day)
    while not calendar.isBusinessDay(ql_date(start)):
        start += dt.timedelta(days=1)
    overnight = 0.0525
    trade = Trade(kind, end, 0.045, NOTIONAL, "pay", start=start)
    with pytest.raises(TradeError, match="began before today .*give the rate fixed since"):
        trade.npv(built)
    value, par = quantlib_value(trade, settings, curve, calendar, overnight)
    # The overnight fixings that QuantLib compounds, as one simple rate from the current period's start.
    period_start = trade.schedule(built).periods[
        max(i for i, d in enumerate(trade.schedule(built).periods) if d < today)]
    growth, day = 1.0, ql_date(period_start)
    while day < ql_date(today):
        following = calendar.advance(day, 1, ql.Days)
        growth *= 1 + overnight * year_fraction(settings.deposit_day_count, _py(day), _py(following))
        day = following
    fixed = dataclasses.replace(trade, fixing=(growth - 1) / year_fraction(settings.deposit_day_count,
                                                                             period_start, today))
    assert fixed.npv(built) == pytest.approx(value, abs=1e-8 * NOTIONAL)
    assert fixed.par_rate(built) == pytest.approx(par, abs=1e-12)


def _py(day):
    return dt.date(day.year(), day.month(), day.dayOfMonth())


def bumped_values(trade, quotes, settings, index, size=1e-4):
    values = []
    for step in (size, -size):
        moved = list(quotes)
        q = moved[index]
        # A future's forward rate is 100 less its price, over 100: a basis point of it is 0.01 of price.
        moved[index] = dataclasses.replace(q, rate=q.rate - 100 * step if q.kind == "future" else q.rate + step)
        values.append(trade.npv(build_curve(moved, settings)))
    return (values[0] - values[1]) / 2


@pytest.mark.parametrize("quotes, settings, trade", [
    (*plain_curve(), Trade("swap", Tenor(5, "Y"), 0.04, NOTIONAL, "pay", start=Tenor(1, "Y"))),
    (*sofr_curve(), Trade("ois", Tenor(10, "Y"), 0.041, NOTIONAL)),
    (*sofr_curve("log-linear-discount"), Trade("fra", ForwardMonths(5, 8), 0.05, NOTIONAL, "pay")),
    (read_quotes(EXAMPLES / "sofr_futures_quotes.csv"), CurveSettings(today=dt.date(2024, 1, 2), market="usd-sofr"),
     Trade("future", ContractMonth(3, 2024, 9), 95.0, NOTIONAL, convexity=0.0001)),
    (read_quotes(EXAMPLES / "sofr_futures_quotes.csv"), CurveSettings(today=dt.date(2024, 1, 2), market="usd-sofr"),
     Trade("ois", Tenor(4, "Y"), 0.044, NOTIONAL, start=dt.date(2024, 6, 3))),
    (*sofr_curve(), Trade("ois", Tenor(2, "Y"), 0.045, NOTIONAL, "pay", start=dt.date(2023, 11, 29), fixing=0.0531)),
    (*plain_curve(), Trade("ois", Tenor(3, "Y"), 0.04, NOTIONAL, settings="eur-estr")),
])
def test_delta_is_bump_and_rebuild(quotes, settings, trade):
    built = build_curve(quotes, settings)
    delta = trade.delta(built)
    assert [str(q) for q in delta.quotes] == sorted(map(str, quotes), key=[str(p.instrument) for p in built.pillars].index)
    by_quote = dict(zip(map(str, delta.quotes), delta.sensitivities.tolist()))
    bumped = np.array([bumped_values(trade, quotes, settings, i) for i in range(len(quotes))])
    ours = np.array([by_quote[str(q)] for q in quotes])
    np.testing.assert_allclose(ours, bumped, rtol=1e-5, atol=1e-7 * NOTIONAL * 1e-4)
    assert np.abs(ours).max() > 1.0  # the trade has risk to find
    assert delta.dv01 == pytest.approx(bumped.sum(), rel=1e-5)


FUTURES = read_quotes(EXAMPLES / "sofr_futures_quotes.csv")
DATED = [Instrument("ois", Tenor(1, "W"), 0.0531), Instrument("ois", Dated(dt.date(2024, 3, 20), dt.date(2024, 5, 1)), 0.053),
         Instrument("ois", Dated(dt.date(2024, 5, 1), dt.date(2024, 6, 12)), 0.0527),
         Instrument("swap", Tenor(2, "Y"), 0.045), Instrument("swap", Dated(Tenor(2, "Y"), Tenor(5, "Y")), 0.043)]


@pytest.mark.parametrize("quotes, settings", [
    plain_curve(),
    sofr_curve(),
    sofr_curve("log-linear-discount"),
    (read_quotes(EXAMPLES / "sofr_quotes.csv"), CurveSettings(today=dt.date(2024, 2, 27), market="eur-estr")),
    (FUTURES, CurveSettings(today=dt.date(2024, 1, 2), market="usd-sofr")),
    (FUTURES, CurveSettings(today=dt.date(2024, 1, 2), market="usd-sofr", interpolation="log-linear-discount")),
    (DATED, CurveSettings(today=dt.date(2024, 2, 27), market="usd-sofr")),
    (DATED, CurveSettings(today=dt.date(2024, 2, 27), market="gbp-sonia", interpolation="log-linear-discount")),
])
def test_every_quote_reprices_off_its_curve(quotes, settings):
    built = build_curve(quotes, settings)
    rows = built.repricing()
    rows = rows.to_dict("records") if hasattr(rows, "to_dict") else rows
    in_pillar_order = [p.instrument for p in built.pillars]
    assert [(r["kind"], r["maturity"], r["quote"]) for r in rows] == [
        (q.kind, str(q.maturity), q.rate) for q in in_pillar_order]
    for row, quote in zip(rows, in_pillar_order):
        assert abs(row["rate_difference"]) < 1e-12, row
        assert row["difference"] == (row["repriced"] - row["quote"])
        if quote.kind == "future":
            assert row["rate"] == pytest.approx((100 - quote.rate) / 100, abs=1e-15)
            assert row["difference"] == pytest.approx(-100 * row["rate_difference"], abs=1e-11)


def test_a_quote_off_its_curve_shows_its_misfit():
    quotes, settings = sofr_curve()
    built = build_curve(quotes, settings)
    other = build_curve([dataclasses.replace(q, rate=q.rate + 0.0001) if i == 5 else q
                         for i, q in enumerate(quotes)], settings)
    trade = Trade.from_quote(quotes[5])
    assert trade.par_rate(other) - quotes[5].rate == pytest.approx(0.0001, abs=1e-12)


@pytest.mark.parametrize("trade, message", [
    (Trade("future", ContractMonth(3, 2023, 12), 95.0, NOTIONAL), "overnight rate of 2023-12-20, before today"),
    (Trade("ois", Tenor(1, "Y"), 0.04, NOTIONAL, start=dt.date(2022, 1, 4)), "every cash flow was paid"),
    (Trade("ois", Tenor(2, "Y"), 0.04, NOTIONAL, settings=CurveSettings(today=dt.date(2024, 1, 3))),
     "settings are of 2024-01-03"),
    (Trade("swap", dt.date(2024, 1, 3), 0.04, NOTIONAL), "ends on or before its start"),
])
def test_trades_that_cannot_be_priced_say_why(trade, message):
    built = build_curve(FUTURES, CurveSettings(today=dt.date(2024, 1, 2), market="usd-sofr"))
    with pytest.raises(TradeError, match=message):
        trade.npv(built)


def test_cashflows_add_up_to_the_value():
    quotes, settings = sofr_curve()
    built = build_curve(quotes, settings)
    trade = Trade("ois", Tenor(3, "Y"), 0.04, NOTIONAL, "pay", start=Tenor(6, "M"))
    rows = trade.cashflow_records(built)
    schedule = trade.schedule(built)
    assert [r["payment_date"] for r in rows if r["leg"] == "fixed"] == list(schedule.payments)
    assert all(r["payment_date"] > r["end"] for r in rows)  # usd-sofr pays two business days late
    assert sum(r["present_value"] for r in rows) == pytest.approx(trade.npv(built), abs=1e-9)
    for row in rows:
        assert row["present_value"] == row["amount"] * row["discount_factor"]
        assert row["discount_factor"] == built.discount_factor(row["payment_date"])


# Each future's rate counts for its calendar days within the reference period,
# as the engine's terms weigh them: July 2024 holds the 4th's holiday; September
# 2024 starts on a Sunday (its first rate is Friday 30 August's) and has Labor Day.
@pytest.mark.parametrize("contract", [ContractMonth(1, 2024, 7), ContractMonth(1, 2024, 9), ContractMonth(3, 2024, 9)],
                         ids=str)
def test_a_futures_rates_count_each_day_of_its_period_once(sofr_built, contract):
    schedule = Trade("future", contract, 95.0, NOTIONAL).schedule(sofr_built)
    spans = list(zip(schedule.fixings, schedule.fixings[1:]))
    assert len(schedule.counted) == len(spans) >= 1
    assert list(schedule.counted) == [(min(b, schedule.end) - max(a, schedule.start)).days for a, b in spans]
    assert sum(schedule.counted) == (schedule.end - schedule.start).days


def test_a_market_named_for_a_trade_sets_its_conventions():
    built = build_curve(*plain_curve())
    schedule = Trade("ois", Tenor(3, "Y"), 0.04, NOTIONAL, settings="eur-estr").schedule(built)
    assert schedule.settings == CurveSettings(today=built.settings.today, market="eur-estr")
    assert schedule.spot == dt.date(2024, 1, 4)  # two TARGET business days
    # One TARGET business day after each period's end: 2025-01-06 is a Monday, paid Tuesday.
    assert schedule.periods[1] == dt.date(2025, 1, 6) and schedule.payments[0] == dt.date(2025, 1, 7)
    plain = Trade("ois", Tenor(3, "Y"), 0.04, NOTIONAL).schedule(built)
    assert plain.payments[0] == plain.periods[1] == dt.date(2025, 1, 4)  # a Saturday: the plain market's dates


@pytest.mark.parametrize("trade, label", [
    (Trade("swap", Tenor(5, "Y"), 0.04, side="pay"), "pay swap 5Y"),
    (Trade("swap", Tenor(5, "Y"), 0.04, side="pay", start=Tenor(2, "Y")), "pay swap 5Y starting 2Y after spot"),
    (Trade("ois", Tenor(1, "Y"), 0.05, start=dt.date(2023, 11, 29)), "receive ois 1Y starting 2023-11-29"),
    (Trade("swap", dt.date(2031, 3, 3), 0.04, start=Tenor(2, "Y")),
     "receive swap from 2Y after spot to 2031-03-03"),
    (Trade("deposit", dt.date(2024, 6, 17), 0.05, start=dt.date(2024, 3, 15)),
     "receive deposit from 2024-03-15 to 2024-06-17"),
    # A quote's START/END counts its end from spot, not from its start.
    (Trade.from_quote(Instrument("ois", Dated(Tenor(1, "Y"), Tenor(2, "Y")), 0.04)),
     "receive ois from 1Y after spot to 2Y after spot"),
    (Trade.from_quote(Instrument("ois", Dated(dt.date(2024, 3, 20), Tenor(2, "Y")), 0.04)),
     "receive ois from 2024-03-20 to 2Y after spot"),
    (Trade("fra", ForwardMonths(3, 6), 0.05, side="pay"), "pay fra 3x6"),
    (Trade("deposit", Overnight("ON"), 0.05), "receive deposit ON"),
    (Trade("future", ContractMonth(3, 2024, 9), 95.1), "receive future 3M:2024-09"),
])
def test_a_trade_says_what_it_is(trade, label):
    assert trade.label == label
    assert str(trade) == f"{label} at {trade.rate:g}"


@pytest.fixture(scope="module")
def sofr_built():
    return build_curve(*sofr_curve())


@pytest.mark.parametrize("trade, flows_overflow, field, message", [
    # Past the largest float at this notional, though not per unit of it.
    (Trade("ois", Tenor(5, "Y"), 2.0, 1e308), True, "notional",
     r"notional 1e\+308 is too large: (its value|a cash flow) overflows a float \(\d\.\d+ per unit of notional\)$"),
    (Trade("swap", Tenor(30, "Y"), 1.0, 1.7e308, "pay", start=Tenor(1, "Y")), False, "notional",
     r"notional 1.7e\+308 is too large: its value overflows a float"),
    (Trade("fra", ForwardMonths(3, 6), 20.0, -1e308), True, "notional",
     r"notional -1e\+308 is too large"),
    # The larger of the notional and the value per unit of it is named: here the rate's
    # (a future's convexity, a seasoned period's fixing).
    (Trade("ois", Tenor(5, "Y"), 1e300, 1e10), True, "rate",
     r"rate 1e\+300 is too large: (its value|a cash flow) overflows a float \(\S+ per unit of notional, on a "
     r"notional of 1e\+10\)$"),
    (Trade("ois", Tenor(40, "Y"), 1e308, 1.0), False, "rate",
     r"rate 1e\+308 is too large: its value overflows a float even on one unit of notional$"),
    (Trade("future", ContractMonth(3, 2024, 9), 95.0, 8.0, convexity=1.5e308), True, "convexity",
     r"convexity 1.5e\+308 is too large"),
    (Trade("deposit", Tenor(1, "Y"), 0.045, 2.0, start=dt.date(2023, 11, 29), fixing=1.7e308),
     True, "fixing", r"fixing 1.7e\+308 is too large"),
])
def test_a_trade_too_large_for_a_float_names_the_argument(sofr_built, trade, flows_overflow, field, message):
    at_one = dataclasses.replace(trade, notional=1.0)
    # A par rate does not depend on the notional: it has one however large.
    assert trade.par_rate(sofr_built) == pytest.approx(at_one.par_rate(sofr_built), rel=1e-15)
    # The value and its risk overflow; the cash flows may not.
    for price in (Trade.npv, Trade.delta, Trade.dv01, Trade.value_sensitivities) + (
            (Trade.cashflow_records,) if flows_overflow else ()):
        with pytest.raises(TradeError, match=rf"^{re.escape(str(trade))}: {message}") as raised:
            price(trade, sofr_built)
        assert raised.value.field == field
    if not flows_overflow:
        assert np.isfinite([row["present_value"] for row in trade.cashflow_records(sofr_built)]).all()


def test_a_trade_near_the_largest_float_has_its_value(sofr_built):
    # A huge rate on a small notional, and a huge notional on a small rate: values that exist.
    # A future's value is small beside its notional.
    for trade in (Trade("ois", Tenor(5, "Y"), 1e300, 1e6), Trade("ois", Tenor(5, "Y"), 1e-300, 1e300),
                  Trade("swap", Tenor(30, "Y"), 0.04, 1.7e308, "pay", start=Tenor(1, "Y")),
                  Trade("future", ContractMonth(3, 2024, 9), 95.0, 1.7e308)):
        unit = dataclasses.replace(trade, notional=1.0)
        assert trade.npv(sofr_built) == pytest.approx(trade.notional * unit.npv(sofr_built), rel=1e-13)
        expected = trade.notional * unit.delta(sofr_built).sensitivities
        np.testing.assert_allclose(trade.delta(sofr_built).sensitivities, expected, rtol=1e-10,
                                   atol=1e-13 * np.abs(expected).max())


def test_a_book_too_large_for_a_float_is_refused(sofr_built):
    # Each trade's value exists; their sum does not.
    trade = Trade("ois", Tenor(5, "Y"), 0.3, 1e308)
    assert trade.npv(sofr_built) > 1e308
    with pytest.raises(TradeError, match=r"^the value or delta of these 2 trades overflows a float"):
        portfolio_value_and_delta([trade, trade], sofr_built)
