"""Hostile inputs that the curve builder and ostrel-curve still get wrong.

Each test states the behaviour a user can rely on; they are expected to fail
until the builder or the command is changed.
"""
import dataclasses
import datetime as dt
import math
import os
import subprocess
import sys

import pytest

from ostrel_curves import cli, history, sample_history
from ostrel_curves.builder import CurveBuildError, CurveSettings, build_curve
from ostrel_curves.compounding import Compounding
from ostrel_curves.dates import Tenor, payment_dates
from ostrel_curves.quotes import Instrument, QuoteError, parse_quotes, sample_quotes

TODAY = dt.date(2024, 1, 2)


def exit_status(arguments):
    try:
        return cli.main(arguments)
    except SystemExit as exit_:
        return exit_.code


@pytest.mark.xfail(strict=True, reason="the simple-compounding floor follows from the objective's longest time "
                   "only: rates interpolated at earlier payment dates still give them a negative accrual")
def test_simple_compounding_never_yields_a_negative_discount_factor_between_pillars():
    quotes = parse_quotes("kind,maturity,rate\ndeposit,11M,-0.723164\nswap,7Y,-0.581061\n", "q.csv")
    settings = CurveSettings(today=TODAY, compounding=Compounding.SIMPLE)
    try:
        built = build_curve(quotes, settings)
    except CurveBuildError:
        return  # refusing quotes that no positive curve reproduces is right too
    payments = payment_dates(settings.spot, built.pillars[-1].date, settings.fixed_frequency)
    assert [d for d in payments if not built.discount_factor(d) > 0] == []


@pytest.mark.xfail(strict=True, reason="the search stops at a zero rate of 100%, which a 40-year simple zero rate "
                   "passes once quotes reach about 12%")
def test_twelve_percent_quotes_build_under_simple_compounding():
    quotes = [dataclasses.replace(q, rate=q.rate + 0.085) for q in sample_quotes()]
    built = build_curve(quotes, CurveSettings(today=TODAY, compounding=Compounding.SIMPLE))
    assert all(0 < p.discount_factor < 1 for p in built.pillars)


@pytest.mark.xfail(strict=True, reason="csv.DictReader keeps extra fields under None and the last of two columns "
                   "of one name, and the reader looks at neither")
@pytest.mark.parametrize(
    "text",
    ["kind,maturity,rate\ndeposit,3M,0,0535\n", "kind,maturity,rate,rate\ndeposit,3M,0.0535,0.0635\n"],
    ids=["decimal-comma", "column-twice"],
)
def test_rows_that_do_not_fit_the_header_are_refused(text):
    with pytest.raises(QuoteError, match=r"^q\.csv, line \d"):
        parse_quotes(text, "q.csv")


@pytest.mark.xfail(strict=True, reason="an empty path is taken as an option not given")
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


@pytest.mark.xfail(strict=True, reason="--jobs 0 is read as one job; a quote file or --risk with --history "
                   "exits 1 rather than as a usage error")
@pytest.mark.parametrize("extra", [["--jobs", "0"], ["--risk"], ["quotes.csv"]], ids=["jobs-0", "risk", "quote-file"])
def test_history_options_that_cannot_apply_are_usage_errors(one_date_history, extra):
    assert exit_status(["--history", one_date_history, *extra]) == 2


@pytest.mark.xfail(strict=True, reason="errors found before solving (two pillars on one date, an instrument "
                   "ending before spot, no instruments) do not name the curve's date")
def test_a_history_that_stops_at_a_date_names_it(tmp_path, capsys):
    path = tmp_path / "h.csv"
    path.write_text("date,kind,maturity,rate\n2024-01-03,deposit,1M,0.05\n"
                    "2024-01-02,deposit,1M,0.05\n2024-01-02,swap,2024-02-04,0.04\n")
    assert cli.main(["--history", str(path)]) == 1
    assert "2024-01-02" in capsys.readouterr().err


@pytest.mark.xfail(strict=True, reason="the bracket is only checked for order, fixed_frequency lets a bool "
                   "through as 1 month, and a rate beyond a float overflows in the finiteness check")
@pytest.mark.parametrize(
    "make",
    [
        lambda: CurveSettings(today=TODAY, lo="a", hi="b"),
        lambda: CurveSettings(today=TODAY, lo=None),
        lambda: CurveSettings(today=TODAY, hi=math.inf),
        lambda: CurveSettings(today=TODAY, fixed_frequency=True),
        lambda: Instrument("swap", Tenor(1, "Y"), 10**400),
    ],
    ids=["text-bracket", "no-lo", "infinite-hi", "bool-frequency", "rate-beyond-float"],
)
def test_unusable_settings_and_instruments_are_value_errors(make):
    with pytest.raises(ValueError):
        make()


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
@pytest.mark.xfail(strict=True, reason="an OSError while writing the output leaves main as a traceback")
def test_output_that_cannot_be_written_is_a_one_line_error():
    with open("/dev/full", "w") as full:
        done = subprocess.run([sys.executable, "-m", "ostrel_curves.cli", "--today", "2024-01-02"],
                              stdout=full, stderr=subprocess.PIPE, text=True, check=False)
    assert done.returncode == 1
    assert done.stderr.startswith("ostrel-curve: error:") and len(done.stderr.splitlines()) == 1


def _die(parent):
    os._exit(1)  # as a worker killed by the kernel's out-of-memory killer


@pytest.mark.xfail(strict=True, reason="BrokenProcessPool leaves main as a traceback")
def test_a_worker_that_dies_is_a_one_line_error(tmp_path, monkeypatch, capsys):
    path = tmp_path / "h.csv"
    rows = [f"{day},{q.kind},{q.maturity},{q.rate}"
            for day, quotes in sample_history(TODAY, 60).items() for q in quotes]
    path.write_text("\n".join(["date,kind,maturity,rate", *rows]) + "\n")
    monkeypatch.setattr(history, "_start_worker", _die)
    assert cli.main(["--history", str(path), "--jobs", "2", "--skip-failed", "--no-progress"]) == 1
    err = capsys.readouterr().err
    assert err.startswith("ostrel-curve: error:") and len(err.splitlines()) == 1
