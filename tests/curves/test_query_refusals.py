"""Queries that have no answer on a curve are refused naming the date: a date
before today, and a forward rate over no time or backwards. A failed build
says the same from Python as from ostrel-curve."""
import datetime as dt

import numpy as np
import pytest

from ostrel_curves import CurveBuildError, CurveSettings, Instrument, LiveCurve, build_curve, cli, sample_quotes
from ostrel_curves.dates import Tenor
from ostrel_curves.pricing.risk import quote_risk

TODAY = dt.date(2024, 1, 2)
YESTERDAY = TODAY - dt.timedelta(days=1)
D1, D2 = dt.date(2025, 1, 2), dt.date(2026, 1, 2)


@pytest.fixture(scope="module")
def built():
    return build_curve(sample_quotes(), CurveSettings(today=TODAY))


@pytest.mark.parametrize(
    "query, message",
    [
        (lambda c: c.discount_factor(YESTERDAY), "2024-01-01 is before today 2024-01-02"),
        (lambda c: c.zero_rate(dt.date(1990, 5, 4)), "1990-05-04 is before today 2024-01-02"),
        (lambda c: c.discount_factors([TODAY, D1, YESTERDAY]), r"2024-01-01 \(index 2\) is before today 2024-01-02"),
        (lambda c: c.zero_rates(np.array(["2023-12-31"], dtype="datetime64[D]")),
         r"2023-12-31 \(index 0\) is before today"),
        (lambda c: c.discount_factors([TODAY.toordinal() - 1]), r"2024-01-01 \(index 0\) is before today"),
        (lambda c: c.forward_rates([YESTERDAY, D1]), r"2024-01-01 \(index 0\) is before today"),
        (lambda c: c.forward_rate(YESTERDAY, D1), r"2024-01-01 \(index 0\) is before today"),
        (lambda c: c.forward_rates([TODAY, D1]),
         r"increasing dates after today: 2024-01-02 \(index 0\) does not come after today 2024-01-02"),
        (lambda c: c.forward_rates([D1, D2, D2]), r"2026-01-02 \(index 2\) does not come after 2026-01-02 \(index 1\)"),
        (lambda c: c.forward_rates([D2, D1]), r"2025-01-02 \(index 1\) does not come after 2026-01-02 \(index 0\)"),
        (lambda c: c.forward_rate(D1, D1), "from 2025-01-02 to 2025-01-02 is over no time"),
        (lambda c: c.forward_rate(D2, D1), "from 2026-01-02 to 2025-01-02 is over a backward interval"),
    ],
    ids=["df-yesterday", "zero-long-ago", "dfs-third", "zeros-datetime64", "dfs-ordinal", "forwards-before-today",
         "forward-before-today", "forward-from-today-to-today", "repeated", "backward", "forward-empty",
         "forward-backward"],
)
def test_a_query_without_an_answer_is_refused_naming_its_date(built, query, message):
    with pytest.raises(ValueError, match=message):
        query(built)


def test_today_and_increasing_dates_are_answered(built):
    assert built.discount_factor(TODAY) == 1.0
    assert built.discount_factors([TODAY, D1])[1] == built.discount_factor(D1)
    forwards = built.forward_rates([D1, D2])
    assert built.forward_rate(TODAY, D1) == forwards[0]
    assert built.forward_rate(D1, D2) == forwards[1]
    assert built.forward_rate(D1, D2) != built.forward_rate(TODAY, D2)


@pytest.mark.parametrize("option", [["--dates"], ["--risk", "--risk-dates"]], ids=["dates", "risk-dates"])
@pytest.mark.parametrize("dates, index", [("2023-12-29", 0), ("2025-01-02,2024-01-01", 1)], ids=["first", "second"])
def test_the_command_refuses_dates_before_today_with_one_message(capsys, option, dates, index):
    """A discount factor before today is no number at all: the risk reported zeros there."""
    assert cli.main(["--today", TODAY.isoformat(), *option, dates]) == 1
    captured = capsys.readouterr()
    early = dates.split(",")[index]
    assert (captured.out, captured.err) == ("", f"ostrel-curve: error: {early} (index {index}) is before today "
                                                f"{TODAY}: a curve has no rates before its today\n")


def test_the_risk_from_python_refuses_a_date_before_today_as_the_curve_does(built):
    with pytest.raises(ValueError) as queried:
        built.discount_factors([D1, YESTERDAY])
    with pytest.raises(ValueError) as risk:
        quote_risk(sample_quotes(), CurveSettings(today=TODAY), [D1, YESTERDAY])
    with pytest.raises(ValueError) as live:
        LiveCurve(sample_quotes(), CurveSettings(today=TODAY)).risk([D1, YESTERDAY])
    with pytest.raises(ValueError) as forecast:  # the risk through a discount curve
        quote_risk(sample_quotes(), CurveSettings(today=TODAY, float_tenor="6M"), [YESTERDAY], discount_curve=built)
    assert str(risk.value) == str(live.value) == str(queried.value)
    assert str(forecast.value) == str(queried.value).replace("index 1", "index 0")
    at_today = quote_risk(sample_quotes(), CurveSettings(today=TODAY), [TODAY])
    assert at_today.discount_factor_sensitivities.shape == (1, 30)


def test_the_command_refuses_dates_that_do_not_increase(capsys):
    assert cli.main(["--today", TODAY.isoformat(), "--dates", "2026-01-02,2025-01-02"]) == 1
    captured = capsys.readouterr()
    assert captured.out == ""
    assert captured.err == ("ostrel-curve: error: forward rates need increasing dates after today: 2025-01-02 "
                            "(index 1) does not come after 2026-01-02 (index 0)\n")


@pytest.mark.parametrize(
    "quotes, percent",
    [
        ([Instrument("deposit", Tenor(3, "M"), 0.05), Instrument("swap", Tenor(2, "Y"), 9.0)], "swap 2Y"),
        ([Instrument("deposit", Tenor(3, "M"), 53.5)], "deposit 3M"),
    ],
)
def test_a_failed_build_gives_the_percent_hint_once_from_python_and_the_command(tmp_path, capsys, quotes, percent):
    with pytest.raises(CurveBuildError) as error:
        build_curve(quotes, CurveSettings(today=TODAY))
    message = str(error.value)
    hint = f"; {percent} is quoted at {quotes[-1].rate}, and rates are decimals (0.0535 for 5.35%)"
    assert message.endswith(hint) and message.count("rates are decimals") == 1
    path = tmp_path / "quotes.csv"
    path.write_text("kind,maturity,rate\n" + "".join(f"{q.kind},{q.maturity},{q.rate}\n" for q in quotes))
    assert cli.main([str(path), "--today", TODAY.isoformat()]) == 1
    assert capsys.readouterr().err.startswith(f"ostrel-curve: error: {message} (")


def test_a_build_with_decimal_rates_carries_no_hint():
    with pytest.raises(CurveBuildError) as error:
        build_curve([Instrument("deposit", Tenor(3, "M"), 0.05), Instrument("deposit", dt.date(2024, 4, 4), 0.05)],
                    CurveSettings(today=TODAY))
    assert "rates are decimals" not in str(error.value)
