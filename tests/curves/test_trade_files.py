"""Trade files and ostrel-curve --trades: what a file says, its errors by file,
line and field, and the values, par rates, DV01s and delta that the command
prints beside the curve and its repricing report."""
import datetime as dt
import json
import re
import shlex
from pathlib import Path

import pytest

from ostrel_curves import BuiltCurve, CurveSettings, build_curve, cli, read_quotes
from ostrel_curves.dates import ContractMonth, ForwardMonths, Overnight, Tenor
from ostrel_curves.pricing.trade_files import parse_trades, read_trades
from ostrel_curves.pricing.trades import Trade, TradeError

SOFR_QUOTES = Path(__file__).parents[2] / "examples" / "sofr_quotes.csv"
SOFR = CurveSettings(today=dt.date(2024, 2, 27), market="usd-sofr")
HEADER = "kind,start,end,rate,notional,side"
TRADES = f"""{HEADER},fixing
ois,,5Y,0.041,10000000,receive,
swap,1Y,2Y,0.04,5000000,PAY,
fra,,3x6,0.05,1e6,pay,
deposit,2024-03-15,2024-06-17,0.052,2500000,receive,
ois,2023-11-29,1Y,0.05,1000000,pay,0.0531
future,,3M:2024-09,95.1,1000000,receive,
"""


def test_a_trade_file_reads_as_trades(tmp_path):
    path = tmp_path / "trades.csv"
    path.write_text(TRADES)
    assert read_trades(path) == [
        Trade("ois", Tenor(5, "Y"), 0.041, 1e7, "receive"),
        Trade("swap", Tenor(2, "Y"), 0.04, 5e6, "pay", start=Tenor(1, "Y")),
        Trade("fra", ForwardMonths(3, 6), 0.05, 1e6, "pay"),
        Trade("deposit", dt.date(2024, 6, 17), 0.052, 2.5e6, "receive", start=dt.date(2024, 3, 15)),
        Trade("ois", Tenor(1, "Y"), 0.05, 1e6, "pay", start=dt.date(2023, 11, 29), fixing=0.0531),
        Trade("future", ContractMonth(3, 2024, 9), 95.1, 1e6, "receive"),
    ]


@pytest.mark.parametrize("row, message", [
    ("option,,5Y,0.04,1e6,pay", r"line 2, field 'kind': 'option' is not one of"),
    ("ois,,5Y,0.04,1e6,short", r"line 2, field 'side': 'short' is not one of receive, pay"),
    ("ois,,5Y,0.04,-1e6,pay", r"line 2, field 'notional': a notional is a positive amount"),
    ("ois,,5Y,4%,1e6,pay", r"line 2, field 'rate': '4%' is not a number"),
    ("future,,3M:2024-09,250,1e6,pay", r"line 2, field 'rate': a future's rate is its price"),
    ("fra,1M,3x6,0.04,1e6,pay", r"line 2, field 'end': .*has its own start: give no start"),
    ("ois,,1Y/2Y,0.04,1e6,pay", r"line 2, field 'end': '1Y/2Y': an end is one tenor or date"),
    ("ois,,,0.04,1e6,pay", r"line 2, field 'end': empty"),
    ("deposit,,ON,0.04,1e6,pay\nswap,,3x6,0.04,1e6,pay", r"line 3, field 'end': only a FRA has a period AxB"),
])
def test_a_bad_trade_is_named_by_file_line_and_field(row, message):
    with pytest.raises(TradeError, match=rf"^trades\.csv, {message}"):
        parse_trades(f"{HEADER}\n{row}\n", "trades.csv")


def test_a_trade_file_needs_its_columns():
    with pytest.raises(TradeError, match=r"trades\.csv, line 1: missing column\(s\) side"):
        parse_trades("kind,start,end,rate,notional\nois,,5Y,0.04,1e6\n", "trades.csv")


@pytest.fixture
def trade_file(tmp_path):
    path = tmp_path / "trades.csv"
    path.write_text(TRADES)
    return path


def run(capsys, *arguments):
    assert cli.main([str(SOFR_QUOTES), "--market", "usd-sofr", "--today", "2024-02-27", *arguments]) == 0
    return capsys.readouterr().out


def test_json_gives_each_trade_in_file_order_with_its_value(capsys, trade_file):
    document = json.loads(run(capsys, "--trades", str(trade_file), "--format", "json"))
    built = build_curve(read_quotes(SOFR_QUOTES), SOFR)
    trades = read_trades(trade_file)
    assert [{k: r[k] for k in ("kind", "start", "end", "side")} for r in document["trades"]] == [
        {"kind": "ois", "start": None, "end": "5Y", "side": "receive"},
        {"kind": "swap", "start": "1Y", "end": "2Y", "side": "pay"},
        {"kind": "fra", "start": None, "end": "3x6", "side": "pay"},
        {"kind": "deposit", "start": "2024-03-15", "end": "2024-06-17", "side": "receive"},
        {"kind": "ois", "start": "2023-11-29", "end": "1Y", "side": "pay"},
        {"kind": "future", "start": None, "end": "3M:2024-09", "side": "receive"},
    ]
    assert document["trades"][4]["fixing"] == 0.0531
    for record, trade in zip(document["trades"], trades):
        assert (record["rate"], record["notional"]) == (trade.rate, trade.notional)
        assert record["npv"] == trade.npv(built)
        assert record["par_rate"] == trade.par_rate(built)
        assert record["dv01"] == pytest.approx(trade.delta(built).sensitivities.sum(), rel=1e-12)
    # A swap received at its par rate is worth nothing; DV01 has the sign of paying fixed.
    assert document["trades"][1]["dv01"] > 0 > document["trades"][0]["dv01"]


def test_every_build_reports_its_repricing(capsys):
    document = json.loads(run(capsys, "--format", "json"))
    quotes = read_quotes(SOFR_QUOTES)
    assert sorted((r["kind"], r["maturity"], r["quote"]) for r in document["repricing"]) == sorted(
        (q.kind, str(q.maturity), q.rate) for q in quotes)
    assert [(r["kind"], r["maturity"]) for r in document["repricing"]] == [
        (p["kind"], p["maturity"]) for p in document["pillars"]]
    assert max(abs(r["difference"]) for r in document["repricing"]) < 1e-12


def test_a_saved_curve_carries_its_repricing_and_loads_without_it():
    built = build_curve(read_quotes(SOFR_QUOTES), SOFR)
    document = json.loads(built.to_json())
    assert document["repricing"] == json.loads(json.dumps(built.repricing().to_dict("records")))
    loaded = BuiltCurve.from_json(built.to_json())
    assert loaded.to_json() == built.to_json()  # quotes out of pillar order too: the report is in pillar order
    del document["repricing"]  # as saved before the report existed
    assert BuiltCurve.from_json(json.dumps(document)).to_json() == built.to_json()


def test_the_table_and_csv_list_the_trades_after_the_curve(capsys, trade_file):
    table = run(capsys, "--trades", str(trade_file)).splitlines()
    at = table.index(next(line for line in table if line.startswith("trade ")))
    assert table[at - 1] == ""
    # Each trade as its label says it, then its notional: a forward start is spelled out.
    assert [re.split(r"  +", line.strip())[0] for line in table[at + 1:]] == [
        "receive ois 5Y", "pay swap 2Y starting 1Y after spot", "pay fra 3x6",
        "receive deposit from 2024-03-15 to 2024-06-17", "pay ois 1Y starting 2023-11-29",
        "receive future 3M:2024-09"]
    lines = run(capsys, "--trades", str(trade_file), "--format", "csv").split("\n\n")[1].splitlines()
    assert lines[0] == "kind,start,end,rate,notional,side,fixing,npv,par_rate,dv01"
    assert len(lines) == 7 and lines[1].startswith("ois,,5Y,0.041,10000000.0,receive,,")


def test_risk_gives_each_trades_delta_per_quote(capsys, trade_file):
    document = json.loads(run(capsys, "--trades", str(trade_file), "--risk", "--format", "json"))
    quotes = [str(q) for q in read_quotes(SOFR_QUOTES)]
    for number, trade in enumerate(document["trades"], 1):
        rows = [r for r in document["sensitivities"] if r["output"] == f"trade {number}"]
        assert sorted(r["quote"] for r in rows) == sorted(quotes)
        assert {r["unit"] for r in rows} == {"per bp"}
        assert sum(r["sensitivity"] for r in rows) == pytest.approx(trade["dv01"], rel=1e-12)
    assert any(r["output"] == "zero_rate" for r in document["sensitivities"])  # the curve's own risk stays


@pytest.mark.parametrize("arguments, message", [
    (["--history", "examples/quote_history.csv", "--trades", "t.csv"], "--trades: not allowed with --history"),
    (["--trades", ""], "--trades: an empty path"),
])
def test_trades_where_they_mean_nothing_are_a_usage_error(capsys, arguments, message):
    with pytest.raises(SystemExit) as exit_:
        cli.main(arguments)
    assert exit_.value.code == 2
    assert message in capsys.readouterr().err


def test_a_trade_that_cannot_be_priced_fails_the_command(capsys, tmp_path):
    path = tmp_path / "trades.csv"
    path.write_text(f"{HEADER}\nois,,2Y,0.05,1000000,pay\nois,2023-11-29,1Y,0.05,1000000,pay\n")
    for risk in ([], ["--risk"]):
        assert cli.main([str(SOFR_QUOTES), "--market", "usd-sofr", "--today", "2024-02-27", "--trades", str(path),
                         *risk]) == 1
        assert f"error: {path}, line 3: trade 2: pay ois 1Y starting 2023-11-29 at 0.05: its floating period " \
            "from 2023-11-29" in capsys.readouterr().err


def test_a_seasoned_deposit_or_fra_takes_its_periods_rate():
    built = build_curve(read_quotes(SOFR_QUOTES), SOFR)
    trade = Trade("deposit", Tenor(3, "M"), 0.05, 1e6, start=dt.date(2024, 1, 29), fixing=0.0532)
    rows = trade.cashflow_records(built)
    end = trade.schedule(built).end
    accrual = rows[0]["accrual"]
    assert trade.npv(built) == pytest.approx(1e6 * (0.05 - 0.0532) * accrual * built.discount_factor(end),
                                             rel=1e-13)
    assert trade.par_rate(built) == pytest.approx(0.0532, abs=1e-15)
    # Fixed, it moves with the discount factor at its end alone.
    dates, derivatives = trade.value_sensitivities(built)[id(built)]
    assert dates == (end,) and derivatives.tolist() == [rows[0]["amount"] + rows[1]["amount"]]


TRADES_PAGE = Path(__file__).parents[2] / "docs" / "trades.rst"


def test_the_trades_pages_command_values_every_trade_and_its_refusal_is_the_trades(capsys):
    page = TRADES_PAGE.read_text()
    command = re.search(r"^ +\$ ostrel-curve (.*?\\\n.* --trades .*)$", page, re.MULTILINE)
    assert command, "the trades page values a trade file with ostrel-curve"
    root = TRADES_PAGE.parents[1]
    words = shlex.split(command.group(1).replace("\\\n", " "))
    arguments = [str(root / a) if a.startswith("examples/") else a for a in words]
    assert cli.main([*arguments, "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    assert len(document["trades"]) == len(read_trades(root / "examples" / "sofr_trades.csv"))
    built = build_curve(read_quotes(SOFR_QUOTES), SOFR)
    # The refusal the page quotes is the one a seasoned trade without its fixing meets.
    quoted = re.search(r"\(``(its floating period\s.*?)``\)", page, re.DOTALL)
    assert quoted
    with pytest.raises(TradeError) as error:
        Trade("ois", Tenor(1, "Y"), 0.05, 1e6, "pay", start=dt.date(2023, 11, 29)).npv(built)
    assert " ".join(quoted.group(1).split()) in str(error.value)


CONVENTIONS = f"""{HEADER},market,fixed_tenor,fixed_day_count,payment_lag
ois,,5Y,0.041,1e7,receive,,6M,ACT365,0
ois,,5Y,0.041,1e7,receive,gbp-sonia,,,
ois,,5Y,0.041,1e7,receive,,,,
"""


def test_convention_columns_set_a_trades_own_conventions():
    built = build_curve(read_quotes(SOFR_QUOTES), SOFR)
    semiannual, sonia, plain = parse_trades(CONVENTIONS, "trades.csv")
    assert semiannual == Trade("ois", Tenor(5, "Y"), 0.041, 1e7,
                               conventions=(("fixed_day_count", "ACT365"), ("fixed_tenor", "6M"), ("payment_lag", 0)))
    assert sonia == Trade("ois", Tenor(5, "Y"), 0.041, 1e7, settings="gbp-sonia")
    # Each column moves the trade's schedule off the curve's, and only that.
    fixed = semiannual.cashflows(built)
    fixed = fixed[fixed["leg"] == "fixed"]
    assert len(fixed) == 10 and (fixed["payment_date"] == fixed["end"]).all()
    assert fixed["accrual"].iloc[0] == (fixed["end"].iloc[0] - fixed["start"].iloc[0]).days / 365
    assert semiannual.resolved_settings(built) == CurveSettings(
        today=SOFR.today, market="usd-sofr", fixed_tenor="6M", fixed_day_count="ACT365", payment_lag=0)
    assert sonia.resolved_settings(built).calendar == "london"
    assert plain.npv(built) == Trade("ois", Tenor(5, "Y"), 0.041, 1e7).npv(built)
    assert len({semiannual.npv(built), sonia.npv(built), plain.npv(built)}) == 3


@pytest.mark.parametrize("column, value, message", [
    ("fixed_tenor", "5D", r"field 'fixed_tenor': fixed_tenor must be a whole number of months"),
    ("fixed_day_count", "ACT/360", r"field 'fixed_day_count': 'ACT/360' is not one of"),
    ("payment_lag", "-1", r"field 'payment_lag': payment_lag must be a whole number of business days"),
    ("market", "jpy-tona", r"field 'market': market must be one of plain, .*, not 'jpy-tona'"),
    ("calendar", "atlantis", r"field 'calendar': .*atlantis"),
    ("float_tenor", "1Y1M", r"field 'float_tenor': float_tenor must be"),
])
def test_a_bad_convention_column_is_named_by_file_line_and_field(column, value, message):
    with pytest.raises(TradeError, match=rf"^trades\.csv, line 2, {message}"):
        parse_trades(f"{HEADER},{column}\nois,,5Y,0.04,1e6,pay,{value}\n", "trades.csv")


def test_a_trade_refuses_a_convention_it_cannot_take():
    with pytest.raises(ValueError, match=r"a trade's convention must be one of calendar, .*, not 'spot_lag'"):
        Trade("ois", Tenor(5, "Y"), 0.04, conventions=(("spot_lag", 0),))


def test_the_command_prints_a_trades_convention_columns(tmp_path, capsys):
    path = tmp_path / "trades.csv"
    path.write_text(CONVENTIONS)
    assert cli.main([str(SOFR_QUOTES), "--market", "usd-sofr", "--today", "2024-02-27", "--trades", str(path),
                     "--format", "json"]) == 0
    rows = json.loads(capsys.readouterr().out)["trades"]
    assert rows[0]["fixed_tenor"] == "6M" and rows[0]["payment_lag"] == 0 and "market" not in rows[0]
    assert rows[1]["market"] == "gbp-sonia" and "fixed_tenor" not in rows[1]
    built = build_curve(read_quotes(SOFR_QUOTES), SOFR)
    assert [row["npv"] for row in rows] == [trade.npv(built) for trade in parse_trades(CONVENTIONS, "t.csv")]


# Decades forward under a calendar whose holiday data ends in 2100: its dates
# need the holidays of 2070 to 2071 alone.
FORWARD_TRADES = f"{HEADER}\nois,2070-01-06,2071-01-06,0.04,100000000,receive\nois,2070-01-06,1Y,0.04,100000000,pay\n"


def test_a_trade_decades_forward_prices_as_its_period_forward():
    built = build_curve(read_quotes(SOFR_QUOTES), SOFR)
    dated, tenor = parse_trades(FORWARD_TRADES, "trades.csv")
    schedule = dated.schedule(built)
    assert (schedule.start, schedule.end) == (dt.date(2070, 1, 6), dt.date(2071, 1, 6))
    assert tenor.schedule(built) == schedule
    # One annual period whose legs pay on one day: the par rate is the period's
    # compounded overnight rate on the fixed leg's ACT/360, and the value the
    # difference to it, discounted from the payment date.
    tau = (schedule.end - schedule.start).days / 360
    forward = (built.discount_factor(schedule.start) / built.discount_factor(schedule.end) - 1) / tau
    assert dated.par_rate(built) == pytest.approx(forward, rel=1e-12)
    value = 1e8 * (0.04 - forward) * tau * built.discount_factor(schedule.payments[-1])
    assert dated.npv(built) == pytest.approx(value, rel=1e-9)
    assert tenor.npv(built) == pytest.approx(-value, rel=1e-9)


def test_the_command_prices_a_trade_decades_forward(tmp_path, capsys):
    path = tmp_path / "trades.csv"
    path.write_text(FORWARD_TRADES)
    assert cli.main([str(SOFR_QUOTES), "--market", "usd-sofr", "--today", "2024-02-27", "--trades", str(path),
                     "--format", "json"]) == 0
    trades = json.loads(capsys.readouterr().out)["trades"]
    assert [trade["npv"] for trade in trades] == pytest.approx([trades[0]["npv"], -trades[0]["npv"]], rel=1e-12)


@pytest.mark.parametrize("start, end", [("2100-06-01", "1Y"), ("2099-06-01", "2101-06-01"), ("", "2101-01-03")])
def test_a_trade_past_the_holiday_data_is_refused_naming_it(tmp_path, capsys, start, end):
    built = build_curve(read_quotes(SOFR_QUOTES), SOFR)
    trade = parse_trades(f"{HEADER}\nois,{start},{end},0.04,1000000,receive\n", "trades.csv")[0]
    with pytest.raises(TradeError, match=rf"^{re.escape(str(trade))}: its dates step onto 210[01]-\d\d-\d\d, outside "
                       "the holiday years 2024 to 2100, the last year whose holidays the calendar 'sifma' knows$"):
        trade.npv(built)
    path = tmp_path / "trades.csv"
    path.write_text(f"{HEADER}\nois,{start},{end},0.04,1000000,receive\n")
    assert cli.main([str(SOFR_QUOTES), "--market", "usd-sofr", "--today", "2024-02-27", "--trades", str(path)]) == 1
    assert f"error: {path}, line 2: trade 1: {trade}: " in capsys.readouterr().err


@pytest.mark.parametrize("row, message", [
    ("ois,,5Y,2,1e308,receive", "field 'notional': trade 2: receive ois 5Y at 2: notional 1e+308 is too large: "
                                "its value overflows a float ("),
    ("swap,2Y,5Y,1,1.7e308,pay", "field 'notional': trade 2: pay swap 5Y starting 2Y after spot at 1: "
                                 "notional 1.7e+308 is too large: its value overflows a float ("),
    ("ois,,5Y,1e300,1e10,pay", "field 'rate': trade 2: pay ois 5Y at 1e+300: rate 1e+300 is too large: its value "
                               "overflows a float (4.45e+300 per unit of notional, on a notional of 1e+10)"),
    ("ois,,40Y,1e308,1,receive", "field 'rate': trade 2: receive ois 40Y at 1e+308: rate 1e+308 is too large: "
                                 "its value overflows a float even on one unit of notional"),
    ("deposit,2023-11-29,1Y,0.04,2,receive,1.7e308", "field 'fixing': trade 2: receive deposit 1Y starting "
                                                     "2023-11-29 at 0.04: fixing 1.7e+308 is too large"),
])
@pytest.mark.parametrize("risk", [[], ["--risk"]], ids=["values", "risk"])
def test_a_trade_too_large_for_a_float_is_named_by_file_line_and_field(capsys, tmp_path, row, message, risk):
    path = tmp_path / "trades.csv"
    path.write_text(f"{HEADER},fixing\nois,,2Y,0.05,1000000,pay,\n{row}\n")
    assert cli.main([str(SOFR_QUOTES), "--market", "usd-sofr", "--today", "2024-02-27", "--trades", str(path),
                     "--output", str(tmp_path / "out.txt"), *risk]) == 1
    assert capsys.readouterr().err.startswith(f"ostrel-curve: error: {path}, line 3, {message}")
    assert not (tmp_path / "out.txt").exists()


def test_a_huge_trade_whose_value_exists_is_valued(capsys, tmp_path):
    path = tmp_path / "trades.csv"
    path.write_text(f"{HEADER}\nois,,5Y,1e300,1e6,receive\nois,,5Y,0.04,1e300,pay\n")
    assert cli.main([str(SOFR_QUOTES), "--market", "usd-sofr", "--today", "2024-02-27", "--trades", str(path),
                     "--format", "json"]) == 0
    valued = json.loads(capsys.readouterr().out)["trades"]
    built = build_curve(read_quotes(SOFR_QUOTES), SOFR)
    assert [(t["npv"], t["par_rate"], t["dv01"]) for t in valued] == [
        (t.npv(built), t.par_rate(built), t.dv01(built)) for t in read_trades(path)]
    assert valued[0]["npv"] > 1e305 and abs(valued[1]["npv"]) > 1e290
    for trade in valued:  # as on any notional
        assert trade["par_rate"] == pytest.approx(Trade("ois", Tenor(5, "Y"), 0.04).par_rate(built), rel=1e-15)
