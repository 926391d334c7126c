"""ostrel-curve on one curve: its table, CSV and JSON, risk tables, plots,
markets and dates, and its options and messages (the --history mode:
test_cli_history.py)."""
import datetime as dt
import json
import re
import os
import subprocess
import sys
from pathlib import Path

import pytest
from sample_inputs import write_quotes

from ostrel_curves import CurveSettings, build_curve, quote_risk, read_quotes, sample_quotes
from ostrel_curves import cli
from ostrel_curves.io import output
from ostrel_curves.model.quotes import parse_quotes

SETTINGS = CurveSettings(today=dt.date(2024, 1, 2))
SOFR_QUOTES = Path(__file__).parents[2] / "examples" / "sofr_quotes.csv"
SOFR_TODAY = dt.date(2024, 2, 27)


def test_cli_formats(capsys):
    assert cli.main(["--today", "2024-01-02", "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    assert document["today"] == "2024-01-02" and len(document["pillars"]) == 30
    assert cli.main(["--today", "2024-01-02", "--format", "csv"]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == "kind,maturity,rate,date,zero_rate,discount_factor" and len(lines) == 31
    assert float(lines[-1].split(",")[5]) == document["pillars"][-1]["discount_factor"]
    assert cli.main(["--today", "2024-01-02"]) == 0
    table = capsys.readouterr().out.splitlines()
    assert table[1].startswith("deposit 1W    2024-01-11") and len(table) == 31


def test_the_table_fits_dated_maturities_and_prints_no_negative_zero(tmp_path, capsys):
    # Quotes of zero solve to zero rates a few 1e-17 either side of zero.
    quotes = write_quotes(tmp_path / "quotes.csv", "deposit,3M,0.0", "swap,2Y,0.0", "swap,2034-01-04,0.0")
    assert cli.main([quotes, "--today", "2024-01-02"]) == 0
    header, *rows = capsys.readouterr().out.splitlines()
    date_column = header.index("date")
    assert [row[:date_column] for row in rows] == ["deposit 3M       ", "swap 2Y          ", "swap 2034-01-04  "]
    assert [row[date_column:].split()[:2] for row in rows] == [
        ["2024-04-04", "0.000000%"], ["2026-01-04", "0.000000%"], ["2034-01-04", "0.000000%"]]


def test_the_curve_csv_reads_back_as_its_quote_file(tmp_path, capsys):
    built = build_curve(sample_quotes(), SETTINGS)
    assert cli.main(["--today", "2024-01-02", "--format", "csv"]) == 0
    path = tmp_path / "curve.csv"
    path.write_text(capsys.readouterr().out)
    assert read_quotes(path) == [p.instrument for p in built.pillars]
    assert build_curve(read_quotes(path), SETTINGS).pillars == built.pillars


def test_the_command_line_applies_a_market_and_reports_dates(capsys):
    dates = "2024-06-28,2025-02-28"
    assert cli.main([str(SOFR_QUOTES), "--market", "usd-sofr", "--today", "2024-02-27", "--dates", dates,
                 "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    assert {"today", "pillars", "dates"} <= set(document)
    assert [d["date"] for d in document["dates"]] == dates.split(",")
    assert set(document["dates"][0]) == {"date", "discount_factor", "zero_rate", "forward_rate"}
    built = build_curve(parse_quotes(SOFR_QUOTES.read_text(), "q"), CurveSettings(today=SOFR_TODAY, market="usd-sofr"))
    assert document["dates"][1]["discount_factor"] == built.discount_factor(dt.date(2025, 2, 28))
    # ON ends on the next business day: 2024-02-28.
    assert document["pillars"][0]["date"] == "2024-02-28"


def test_an_option_overrides_its_preset_field(capsys):
    args = [str(SOFR_QUOTES), "--market", "gbp-sonia", "--today", "2024-02-27", "--format", "json"]
    assert cli.main(args) == 0
    spot_zero = json.loads(capsys.readouterr().out)
    assert cli.main(args + ["--spot-lag", "2"]) == 0
    spot_two = json.loads(capsys.readouterr().out)
    # ON and TN start from today either way; the 1M OIS runs from spot. From
    # 29 February it would end on Good Friday, and Easter Monday is a holiday
    # too: modified following stays in March.
    assert spot_zero["pillars"][2]["date"] == "2024-03-27"
    assert spot_two["pillars"][2]["date"] == "2024-03-28"


def test_cli_risk_in_every_format_is_long(capsys):
    risk = quote_risk(sample_quotes(), SETTINGS, [dt.date(2026, 1, 2), dt.date(2034, 1, 2)])
    arguments = ["--today", "2024-01-02", "--risk", "--risk-dates", "2026-01-02,2034-01-02"]
    assert cli.main([*arguments, "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    assert (document["today"], document["spot"], document["settings"]["time_basis"]) == (
        "2024-01-02", "2024-01-04", "ACT365")
    assert document["units"] == {"zero_rate": "bp per bp", "discount_factor": "per bp"}
    assert document["sensitivities"][-1]["sensitivity"] == risk.discount_factor_sensitivities[1, 29]
    assert cli.main([*arguments, "--format", "csv"]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == "output,date,quote,sensitivity,unit" and len(lines) == 1 + 32 * 30
    assert lines[1].startswith("zero_rate,2024-01-11,deposit 1W,1.01")
    assert cli.main(arguments) == 0
    table = capsys.readouterr().out.splitlines()
    assert len(table) == 1 + 32 * 30 and max(len(line) for line in table) <= 80
    assert table[0].split() == ["output", "date", "quote", "sensitivity", "unit"]
    assert table[-1].split() == ["discount_factor", "2034-01-02", "swap", "40Y", "0.0000000000", "per", "bp"]


def test_the_table_of_risk_fits_80_columns_with_dated_quotes(tmp_path, capsys):
    path = write_quotes(tmp_path / "quotes.csv", "deposit,2024-04-04,0.05", "swap,2034-01-04,0.04")
    assert cli.main([path, "--today", "2024-01-02", "--risk", "--risk-dates", "2030-01-02"]) == 0
    assert max(len(line) for line in capsys.readouterr().out.splitlines()) <= 80


# Short and long curves draw alike, and a path without an extension is a PNG
# at that very path.
@pytest.mark.parametrize(
    "rows, target",
    [
        (None, "curve.png"),
        (["deposit,3M,0.05", "swap,2Y,0.045"], "curve.png"),
        (["deposit,3M,0.05"], "curve.png"),
        (None, "curve"),
    ],
    ids=["sample", "deposit-and-swap", "one-deposit", "no-extension"],
)
def test_the_plot_is_a_png_at_the_path_given(tmp_path, capsys, rows, target):
    pytest.importorskip("matplotlib")
    quotes = [] if rows is None else [write_quotes(tmp_path / "quotes.csv", *rows)]
    plots = tmp_path / "plots"
    plots.mkdir()
    assert cli.main([*quotes, "--today", "2024-01-02", "--plot", str(plots / target)]) == 0
    assert [p.name for p in plots.iterdir()] == [target]
    assert (plots / target).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


@pytest.fixture
def no_curve_is_built(monkeypatch):
    def refuse(*arguments):
        raise AssertionError("the plot target is checked before any curve is built")

    monkeypatch.setattr(cli, "build_curve", refuse)


@pytest.mark.parametrize(
    "target, message",
    [
        ("missing/curve.png", "cannot be written: No such file or directory"),
        (".", "cannot be written: Is a directory"),
        ("curve.txt", "no format has the extension .txt; use one of "),
    ],
)
def test_a_plot_that_cannot_be_saved_is_refused_before_building(tmp_path, capsys, no_curve_is_built, target,
                                                                 message):
    pytest.importorskip("matplotlib")
    path = tmp_path / target
    assert cli.main(["--today", "2024-01-02", "--plot", str(path)]) == 1
    captured = capsys.readouterr()
    assert captured.out == ""
    assert captured.err.startswith(f"ostrel-curve: error: --plot {path}: {message}")
    assert captured.err.count("\n") == 1
    assert sorted(p.name for p in tmp_path.iterdir()) == []


def test_cli_reports_bad_input_without_a_curve(tmp_path, capsys):
    path = write_quotes(tmp_path / "quotes.csv", "deposit,3M,x")
    assert cli.main([path]) == 1
    captured = capsys.readouterr()
    assert captured.out == ""
    assert captured.err == f"ostrel-curve: error: {path}, line 2, field 'rate': 'x' is not a number\n"


def test_cli_writes_no_curve_with_a_non_finite_discount_factor(tmp_path, capsys):
    path = write_quotes(tmp_path / "quotes.csv", "deposit,3M,0.05", "swap,30Y,-1.1")
    assert cli.main([path, "--today", "2024-01-02", "--compounding", "ANNUAL", "--format", "json"]) == 1
    captured = capsys.readouterr()
    assert captured.out == "" and "swap 30Y" in captured.err


@pytest.mark.parametrize(
    "rows, hinted",
    [
        (["deposit,3M,5.35", "swap,2Y,4.5"], True),
        (["deposit,3M,-0.5", "swap,2Y,1.5"], True),
        (["deposit,3M,0.05", "deposit,2024-04-04,0.05"], False),
    ],
    ids=["percent", "one-percent-quote", "decimals"],
)
@pytest.mark.parametrize("mode", [[], ["--risk"]], ids=["curve", "risk"])
def test_a_failed_build_with_a_percent_like_quote_hints_at_decimals(tmp_path, capsys, rows, hinted, mode):
    quotes = write_quotes(tmp_path / "quotes.csv", *rows)
    assert cli.main([quotes, "--today", "2024-01-02", *mode]) == 1
    err = capsys.readouterr().err
    assert err.startswith("ostrel-curve: error: curve of 2024-01-02: ") or not hinted
    assert ("rates are decimals (0.0535 for 5.35%)" in err) == hinted


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["--today", "9999-12-31"], "--today and --spot-lag: spot_lag of 2 days after today 9999-12-31 passes the "
                                    "last date 9999-12-31"),
        (["--today", "2024-01-02", "--spot-lag", "10000000"], "--today and --spot-lag: spot_lag of 10000000 days "
                                                              "after today 2024-01-02 passes the last date 9999-12-31"),
        (["--spot-lag", "-1"], "--today and --spot-lag: spot_lag must be a whole number of days >= 0, not -1"),
    ],
)
def test_settings_out_of_the_calendar_name_the_options(capsys, arguments, message):
    assert cli.main(arguments) == 1
    captured = capsys.readouterr()
    assert (captured.out, captured.err) == ("", f"ostrel-curve: error: {message}\n")


@pytest.mark.parametrize("market", ["usd-sofr", "eur-estr", "gbp-sonia"])
@pytest.mark.parametrize("mode", [[], ["--risk"], ["--history"]], ids=["curve", "risk", "history"])
def test_a_spot_lag_past_the_calendar_is_refused_under_every_preset(tmp_path, capsys, market, mode):
    if mode == ["--history"]:
        source = ["--history", str(tmp_path / "h.csv")]
        (tmp_path / "h.csv").write_text("date,kind,maturity,rate\n2024-01-02,deposit,1W,0.03\n")
        options = "--spot-lag"
    else:
        source = [write_quotes(tmp_path / "q.csv", "deposit,1W,0.03"), "--today", "2024-01-02", *mode]
        options = "--today and --spot-lag"
    today = "2024-01-02" if mode != ["--history"] else dt.date.today().isoformat()
    assert cli.main([*source, "--market", market, "--spot-lag", "2147483648"]) == 1
    captured = capsys.readouterr()
    assert (captured.out, captured.err) == (
        "", f"ostrel-curve: error: {options}: spot_lag of 2147483648 days after today {today} passes the last "
            "date 9999-12-31\n")


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["--history", "h.csv", "--plot", "c.png"], "argument --plot: not allowed with --history"),
        (["--history", "h.csv", "--today", "2024-01-02"],
         "argument --today: not allowed with --history: each date is its curve's today"),
        (["--history", "h.csv", "--format", "table"],
         "argument --format table: not allowed with --history: use csv or json"),
        (["--risk", "--plot", "c.png"], "argument --plot: not allowed with --risk"),
        (["--risk-dates", "2030-01-02"], "argument --risk-dates: not allowed without --risk"),
        (["--jobs", "2"], "argument --jobs: not allowed without --history"),
        (["--skip-failed"], "argument --skip-failed: not allowed without --history"),
        (["--no-progress"], "argument --progress/--no-progress: not allowed without --history"),
    ],
)
def test_options_the_mode_would_ignore_are_usage_errors(capsys, arguments, message):
    with pytest.raises(SystemExit) as exit_:
        cli.main(arguments)
    assert exit_.value.code == 2
    assert capsys.readouterr().err.splitlines()[-1] == f"ostrel-curve: error: {message}"


def exit_status(arguments):
    try:
        return cli.main(arguments)
    except SystemExit as exit_:
        return exit_.code


@pytest.mark.parametrize("arguments", [["", "--today", "2024-01-02"], ["--today", "2024-01-02", "--plot", ""]],
                         ids=["quote-file", "plot"])
def test_an_empty_path_is_an_error_not_the_default(capsys, arguments):
    assert exit_status(arguments) != 0
    assert capsys.readouterr().out == ""


@pytest.fixture
def one_date_history(tmp_path):
    path = tmp_path / "h.csv"
    path.write_text("date,kind,maturity,rate\n2024-01-02,deposit,1M,0.05\n2024-01-02,swap,2Y,0.045\n")
    return str(path)


@pytest.mark.parametrize("extra", [["--jobs", "0"], ["--risk"], ["quotes.csv"]], ids=["jobs-0", "risk", "quote-file"])
def test_history_options_that_cannot_apply_are_usage_errors(one_date_history, extra):
    assert exit_status(["--history", one_date_history, *extra]) == 2


def test_ctrl_c_ends_with_one_line(monkeypatch, capsys):
    def interrupted(*arguments):
        raise KeyboardInterrupt

    monkeypatch.setattr(cli, "build_curve", interrupted)
    try:
        status = cli.main(["--today", "2024-01-02"])
    except KeyboardInterrupt:  # would end the test session itself
        pytest.fail("Ctrl-C ended ostrel-curve with a traceback")
    assert status == 130
    assert capsys.readouterr().err == "ostrel-curve: interrupted\n"


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_output_that_cannot_be_written_is_a_one_line_error():
    with open("/dev/full", "w") as full:
        done = subprocess.run([sys.executable, "-m", "ostrel_curves.cli", "--today", "2024-01-02"],
                              stdout=full, stderr=subprocess.PIPE, text=True, check=False)
    assert done.returncode == 1
    assert done.stderr.startswith("ostrel-curve: error:") and len(done.stderr.splitlines()) == 1


def test_version(capsys):
    from importlib.metadata import version

    with pytest.raises(SystemExit) as exit_:
        cli.main(["--version"])
    assert exit_.value.code == 0
    assert capsys.readouterr().out == f"ostrel-curve {version('ostrel')}\n"


def test_the_command_imports_neither_matplotlib_nor_pandas():
    code = "import sys, ostrel_curves.cli; print(sorted({'matplotlib', 'pandas'} & set(sys.modules)))"
    assert subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          check=True).stdout.strip() == "[]"


@pytest.mark.parametrize(
    "content",
    [
        "date,label\n2024-06-28,mid-year\n2025-02-28,\n",
        "\ufeffdate\n2024-06-28\n2025-02-28\n",  # as a spreadsheet saves it
        "2024-06-28\n\n2025-02-28,a note\n",  # no header: a date first on each line
    ],
    ids=["date column", "byte-order mark", "one per line"],
)
def test_dates_come_from_a_file_as_from_the_option(tmp_path, capsys, content):
    path = tmp_path / "dates.csv"
    path.write_text(content, encoding="utf-8")
    assert cli.main(["--today", "2024-01-02", "--dates", str(path), "--format", "json"]) == 0
    from_file = capsys.readouterr().out
    assert cli.main(["--today", "2024-01-02", "--dates", "2024-06-28,2025-02-28", "--format", "json"]) == 0
    assert from_file == capsys.readouterr().out


@pytest.mark.parametrize(
    "arguments, content, message",
    [
        (["--today", "2024-13-02"], None, "argument --today: '2024-13-02' is not a date in the form YYYY-MM-DD"),
        (["--dates", "2024-06-28,28/06/2024"], None,
         "argument --dates: '28/06/2024' is not a date in the form YYYY-MM-DD"),
        (["--dates", "{path}"], "date\n2024-06-28\n2024-02-30\n",
         "argument --dates: {path}, line 3, field 'date': '2024-02-30' is not a date in the form YYYY-MM-DD"),
        (["--dates", "{path}"], "2024-06-28\n06/28/2024\n",
         "argument --dates: '06/28/2024' is not a date in the form YYYY-MM-DD"),
        (["--dates", "{path}"], b"date\n\xff\n", "argument --dates: {path}: cannot be read: 'utf-8' codec"),
        (["--dates", "{missing}"], None, "argument --dates: {missing}: cannot be read: "),
    ],
)
def test_a_bad_date_is_a_usage_error_naming_it(tmp_path, capsys, arguments, content, message):
    path, missing = tmp_path / "dates.csv", tmp_path / "nowhere.txt"
    if content is not None:
        path.write_bytes(content if isinstance(content, bytes) else content.encode())
    with pytest.raises(SystemExit) as exit_:
        cli.main([argument.format(path=path, missing=missing) for argument in arguments])
    assert exit_.value.code == 2
    assert capsys.readouterr().err.splitlines()[-1].startswith(
        f"ostrel-curve: error: {message.format(path=path, missing=missing)}")


@pytest.mark.parametrize("value", ["2024-06-28", "2024-06-28,2025-02-28"])
def test_a_value_that_reads_as_dates_is_dates_even_beside_a_file_of_that_name(tmp_path, monkeypatch, capsys, value):
    monkeypatch.chdir(tmp_path)
    (tmp_path / value).write_text("2030-01-02\n")
    assert cli.main(["--today", "2024-01-02", "--dates", value, "--format", "json"]) == 0
    assert [row["date"] for row in json.loads(capsys.readouterr().out)["dates"]] == value.split(",")


def test_a_plot_format_that_cannot_be_written_here_is_refused_before_building(tmp_path, monkeypatch, capsys,
                                                                             no_curve_is_built):
    pytest.importorskip("matplotlib")
    # No program on the path: the PGF backend finds no LaTeX to set the figure's text with.
    monkeypatch.setenv("PATH", str(tmp_path / "no-programs"))
    path = tmp_path / "curve.pgf"
    assert cli.main(["--today", "2024-01-02", "--plot", str(path)]) == 1
    captured = capsys.readouterr()
    assert captured.out == ""
    assert captured.err.startswith(f"ostrel-curve: error: --plot {path}: cannot be written as pgf here: ")
    assert "xelatex" in captured.err and captured.err.count("\n") == 1
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("options, expected", [
    ([], "start"),  # the preset's
    (["--end-of-month", "start"], "start"),
    (["--end-of-month"], True),
    (["--end-of-month", "always"], True),
    (["--no-end-of-month"], False),
    (["--end-of-month", "never"], False),
])
def test_the_end_of_month_option_takes_the_rule_by_name_or_as_a_flag(capsys, options, expected):
    arguments = ["--today", "2027-03-24", "--market", "usd-sofr", *options]
    value = cli.settings_from(cli.parser().parse_args(arguments)).end_of_month
    assert (value, type(value)) == (expected, type(expected))
    assert cli.main([str(SOFR_QUOTES), *arguments, "--format", "json"]) == 0
    assert json.loads(capsys.readouterr().out)["settings"]["end_of_month"] == expected


@pytest.mark.parametrize("options, message", [
    (["--end-of-month", "sometimes"], "argument --end-of-month: invalid choice: 'sometimes' (choose from "
                                      "'never', 'always', 'start')"),
    (["--no-end-of-month=start"], "argument --no-end-of-month: ignored explicit argument 'start'"),
])
def test_a_bad_end_of_month_option_is_a_usage_error(capsys, options, message):
    with pytest.raises(SystemExit) as raised:
        cli.main(["--today", "2027-03-24", *options])
    assert raised.value.code == 2
    assert message in capsys.readouterr().err


# The text tables print each unit to fixed places: rates in percent to 6,
# discount factors to 12, amounts of currency to 2, sensitivities per bp of
# a zero rate to 6 and of a discount factor to 10; never in exponent form,
# never as -0. CSV and JSON keep every digit.
FIXED_NUMBER = r"-?\d+\.\d{%d}"
SOFR_FUTURES = SOFR_QUOTES.with_name("sofr_futures_quotes.csv")


def _assert_fixed(text, places):
    assert re.fullmatch(FIXED_NUMBER % places, text), text
    assert not re.fullmatch(r"-0\.0*", text), text  # zero, whatever its sign before rounding


def test_the_trades_table_prints_every_rate_in_percent_and_amounts_to_the_cent(tmp_path, capsys):
    trades = tmp_path / "trades.csv"
    trades.write_text("kind,start,end,rate,notional,side\nois,,5Y,0.041,10000000,receive\n"
                      "future,,3M:2024-06,94.75,1000000,receive\nfra,,3x6,0.05,1000000,pay\n")
    arguments = [str(SOFR_FUTURES), "--market", "usd-sofr", "--today", "2024-01-02", "--trades", str(trades)]
    assert cli.main([*arguments, "--format", "json"]) == 0
    valued = json.loads(capsys.readouterr().out)["trades"]
    assert cli.main(arguments) == 0
    header, *rows = capsys.readouterr().out.split("\n\n")[-1].splitlines()
    assert header.split() == ["trade", "notional", "rate", "value", "par", "rate", "dv01"]
    # the rate the trade gives (a future's price as its rate, 100 - price, in percent) beside its par rate
    for row, record, rate in zip(rows, valued, ["4.100000%", "5.250000%", "5.000000%"]):
        notional, given, value, par_rate, dv01 = row.split()[-5:]
        assert given == rate
        assert par_rate == f"{record['par_rate'] * 100:.6f}%"
        for text, field in ((notional, "notional"), (value, "npv"), (dv01, "dv01")):
            _assert_fixed(text, 2)
            assert float(text) == pytest.approx(record[field], abs=0.005)


def test_the_risk_table_prints_fixed_places_per_output_and_zeros_as_zeros(capsys):
    arguments = [str(SOFR_QUOTES), "--market", "usd-sofr", "--today", "2024-02-27", "--risk-dates",
                 "2025-01-02,2030-01-02", "--trades", str(SOFR_QUOTES.with_name("sofr_trades.csv")), "--risk"]
    assert cli.main([*arguments, "--format", "csv"]) == 0
    full = [line.split(",") for line in capsys.readouterr().out.splitlines()[1:]]
    assert cli.main(arguments) == 0
    table = [line.split() for line in capsys.readouterr().out.splitlines()[1:]]
    assert len(table) == len(full)
    places = {"zero_rate": 6, "discount_factor": 10}
    for shown, row in zip(table, full):
        output, sensitivity, unit = row[0], float(row[3]), row[4]
        text = shown[-1 - len(unit.split())]  # before the unit
        _assert_fixed(text, places.get(output, 2))
        assert float(text) == pytest.approx(sensitivity, abs=0.5 * 10 ** -places.get(output, 2))
    # the trades' delta to quotes they do not depend on, as computed, a few 1e-13 either side of zero
    noise = [float(row[3]) for row in full if row[0].startswith("trade") and 0 < abs(float(row[3])) < 1e-9]
    assert noise, "no delta rounds to zero here: the case shows nothing"


@pytest.mark.parametrize("value, places, text", [
    (-1.13687e-13, 2, "0.00"),  # noise about zero, from below
    (-0.004, 2, "0.00"),
    (-2.83939e-07, 10, "-0.0000002839"),  # small, yet not exponent form
    (1e-17, 6, "0.000000"),
    (-4441.3869, 2, "-4441.39"),
    (float("inf"), 2, "inf"),
])
def test_a_text_number_is_rounded_without_exponent_or_negative_zero(value, places, text):
    assert output._fixed(value, places) == text
