"""Maturities and quotes as written: tenors and their month arithmetic, ON, TN
and FRA periods, and quote files with the file, line and field of what is wrong."""
import datetime as dt
from fractions import Fraction

import numpy as np
import pytest
from oracles.stepwise_builder import add_months

from ostrel_curves import BuiltCurve, CurveSettings, Instrument, QuoteError, _engine, build_curve, read_quotes
from ostrel_curves.dates import ForwardMonths, Overnight, Tenor
from ostrel_curves.model.quotes import parse_quotes


@pytest.mark.parametrize(
    "day, months, expected",
    [
        (dt.date(2024, 1, 31), 1, dt.date(2024, 2, 29)),
        (dt.date(2023, 1, 31), 1, dt.date(2023, 2, 28)),
        (dt.date(2024, 3, 31), -1, dt.date(2024, 2, 29)),
        (dt.date(2024, 11, 15), 3, dt.date(2025, 2, 15)),
        (dt.date(2024, 1, 15), -13, dt.date(2022, 12, 15)),
    ],
)
def test_month_steps_clip_to_month_end(day, months, expected):
    # The engine's tenor arithmetic, which Tenor.after uses, and the oracle's own.
    engine_end = _engine.tenor_end(day.toordinal(), months, _engine.MaturityUnit.MONTHS)
    assert dt.date.fromordinal(engine_end) == add_months(day, months) == expected


@pytest.mark.parametrize(
    "count, unit, message",
    [
        (0, "M", "count must be a whole number >= 1"),
        (True, "Y", "count must be a whole number >= 1"),
        (3, "m", "unit must be one of D, W, M, Y"),
        (3652059, "D", "3652059D is longer than the whole calendar"),
        (521723, "W", "521723W is longer than the whole calendar"),
        (119988, "M", "119988M is longer than the whole calendar"),
        (9999, "Y", "9999Y is longer than the whole calendar"),
    ],
)
def test_tenors_are_checked(count, unit, message):
    with pytest.raises(ValueError, match=message):
        Tenor(count, unit)


def test_the_longest_tenors_fit_the_calendar():
    assert Tenor(9998, "Y").after(dt.date.min) == dt.date(9999, 1, 1)
    assert Tenor(3652058, "D").after(dt.date.min) == dt.date.max


@pytest.mark.parametrize(
    "text, maturity",
    [("ON", Overnight("ON")), ("tn", Overnight("TN")), ("3x6", ForwardMonths(3, 6)), ("1X12", ForwardMonths(1, 12))],
)
def test_overnight_and_fra_maturities_parse(text, maturity):
    kind = "fra" if isinstance(maturity, ForwardMonths) else "deposit"
    assert parse_quotes(f"kind,maturity,rate\n{kind},{text},0.05\n", "q.csv")[0].maturity == maturity


@pytest.mark.parametrize(
    "row, message",
    [("fra,6x3,0.05", "must start before it ends"), ("swap,3x6,0.05", "only a FRA, has a maturity AxB"),
     ("ois,ON,0.05", "only a deposit has the maturity ON"), ("fra,3M,0.05", "a FRA, and only a FRA")],
)
def test_bad_overnight_and_fra_quotes_name_the_line(row, message):
    with pytest.raises(ValueError, match=message):
        parse_quotes(f"kind,maturity,rate\n{row}\n", "q.csv")


@pytest.mark.parametrize(
    "text, message",
    [
        ("kind,maturity\ndeposit,3M\n", r"quotes.csv, line 1: missing column\(s\) rate"),
        ("kind,maturity,rate\ndeposit,3M,0.05\nbond,2Y,0.04\n", r"quotes.csv, line 3, field 'kind': 'bond' is not"),
        ("kind,maturity,rate\nswap,3X,0.05\n", r"quotes.csv, line 2, field 'maturity': '3X' is not a tenor"),
        ("kind,maturity,rate\nswap,2024-02-30,0.05\n", r"line 2, field 'maturity': '2024-02-30' is not a date"),
        ("kind,maturity,rate\nswap,2Y,4.5%\n", r"line 2, field 'rate': '4.5%' is not a number"),
        ("kind,maturity,rate\nswap,2Y,nan\n", r"line 2, field 'rate': 'nan' is not a finite rate"),
        ("kind,maturity,rate\nswap,,0.04\n", r"line 2, field 'maturity': empty"),
        ("kind,maturity,rate\n", "quotes.csv: no quotes"),
        ("kind,maturity,rate\ndeposit,99999999D,0.05\n",
         r"line 2, field 'maturity': 99999999D is longer than the whole calendar \(0001-01-01 to 9999-12-31\)"),
        ("kind,maturity,rate\ndeposit,9999999W,0.05\n", r"line 2, field 'maturity': 9999999W is longer"),
        ("kind,maturity,rate\nswap,99999Y,0.05\n", r"line 2, field 'maturity': 99999Y is longer"),
        pytest.param("kind,maturity,rate\nswap," + "9" * 5000 + "Y,0.05\n",
                     r"line 2, field 'maturity': 9{5000}Y is longer", id="5000-digit-tenor"),
        pytest.param("kind,maturity,rate\ndeposit,3M,0.05\nswap,2Y," + "1" * 200_000 + "\n",
                     r"quotes.csv, line 3, field 'rate': field larger than field limit \(131072\)",
                     id="long-rate"),
        pytest.param("kind,maturity,rate\ndeposit," + "1" * 200_000 + ",0.05\n",
                     r"line 2, field 'maturity': field larger", id="long-maturity"),
        pytest.param("kind," + "m" * 200_000 + ",rate\n", r"quotes.csv, line 1: field larger than field limit",
                     id="long-header"),
    ],
)
def test_quote_file_errors_name_file_line_and_field(tmp_path, text, message):
    path = tmp_path / "quotes.csv"
    path.write_text(text)
    with pytest.raises(QuoteError, match=message):
        read_quotes(path)


@pytest.mark.parametrize("encoding", ["utf-8", "utf-8-sig"], ids=["plain", "byte-order-mark"])
def test_quote_file_round_trip(tmp_path, encoding):
    path = tmp_path / "quotes.csv"
    path.write_text("kind,maturity,rate\r\nDeposit, 3m ,0.05\r\nswap,2027-01-04,0.045\r\n", encoding=encoding)
    assert read_quotes(path) == [
        Instrument("deposit", Tenor(3, "M"), 0.05), Instrument("swap", dt.date(2027, 1, 4), 0.045)]


@pytest.mark.parametrize(
    "text",
    ["kind,maturity,rate\ndeposit,3M,0,0535\n", "kind,maturity,rate,rate\ndeposit,3M,0.0535,0.0635\n"],
    ids=["decimal-comma", "column-twice"],
)
def test_rows_that_do_not_fit_the_header_are_refused(text):
    with pytest.raises(QuoteError, match=r"^q\.csv, line \d"):
        parse_quotes(text, "q.csv")


@pytest.mark.parametrize("number", [np.float32(0.0425), np.float16(0.0425), np.int64(0), Fraction(17, 400)],
                         ids=["float32", "float16", "int64", "Fraction"])
def test_a_rate_of_another_number_type_is_kept_as_a_float(number):
    """As the engine reads it: a numpy scalar left as it was broke the saved curve's JSON."""
    quotes = [Instrument("deposit", Tenor(3, "M"), 0.04), Instrument("swap", Tenor(2, "Y"), number)]
    assert type(quotes[1].rate) is float and quotes[1].rate == float(number)
    built = build_curve(quotes, CurveSettings(today=dt.date(2024, 1, 2)))
    assert BuiltCurve.from_json(built.to_json()).pillars == built.pillars
