"""The types a desk passes: a maturity, a trade's start and end as the files
write them (text), and dates (today, query dates, a trade's dates, jumps) as
datetime.date, datetime, pandas Timestamp, numpy datetime64 or ISO text, and a
pandas DatetimeIndex or Series of them. Each comes in as the plain date it
names, so that it compares, hashes and saves as that date; what is no date is
refused naming the argument."""
import datetime as dt
import json
import pickle
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

from ostrel_curves import CurveSettings, Instrument, LiveCurve, build_curve, build_history, quote_risk, sample_quotes
from ostrel_curves.dates import ContractMonth, Dated, ForwardMonths, Overnight, Tenor
from ostrel_curves.model.quotes import QuoteError, parse_quotes
from ostrel_curves.pricing.trade_files import parse_trades
from ostrel_curves.pricing.trades import Trade

TODAY = dt.date(2024, 1, 2)
D1, D2 = dt.date(2025, 1, 2), dt.date(2034, 1, 4)

# One date, 2024-01-02, in every form a desk passes it. An aware Timestamp late
# in New York's day is the next day in UTC: its date is taken as given.
TODAY_FORMS = {
    "date": TODAY,
    "datetime": dt.datetime(2024, 1, 2, 9, 30),
    "aware-datetime": dt.datetime(2024, 1, 2, 23, 30, tzinfo=dt.timezone(dt.timedelta(hours=-5))),
    "timestamp": pd.Timestamp("2024-01-02 09:30"),
    "aware-timestamp": pd.Timestamp("2024-01-02 23:30", tz="America/New_York"),
    "datetime64-day": np.datetime64("2024-01-02"),
    "datetime64-ns": np.datetime64("2024-01-02T23:59:59.999999999"),
    "iso-text": "2024-01-02",
}


@pytest.fixture(scope="module")
def built():
    return build_curve(sample_quotes(), CurveSettings(today=TODAY))


@pytest.mark.parametrize(
    "kind, text, maturity",
    [
        ("ois", "5Y", Tenor(5, "Y")),
        ("swap", " 10y ", Tenor(10, "Y")),
        ("deposit", "ON", Overnight("ON")),
        ("deposit", "tn", Overnight("TN")),
        ("fra", "3x6", ForwardMonths(3, 6)),
        ("future", "3M:2025-03", ContractMonth(3, 2025, 3)),
        ("ois", "1Y/2Y", Dated(Tenor(1, "Y"), Tenor(2, "Y"))),
        ("ois", "2027-01-28/2027-03-18", Dated(dt.date(2027, 1, 28), dt.date(2027, 3, 18))),
        ("swap", "2030-01-04", dt.date(2030, 1, 4)),
    ],
)
def test_a_maturity_as_text_is_read_as_the_quote_file_reads_it(kind, text, maturity):
    rate = 95.0 if kind == "future" else 0.04
    given = Instrument(kind, text, rate)
    assert given.maturity == maturity and type(given.maturity) is type(maturity)
    assert given == Instrument(kind, maturity, rate) and hash(given) == hash(Instrument(kind, maturity, rate))
    assert given == parse_quotes(f"kind,maturity,rate\n{kind},{text},{rate}\n", "quotes.csv")[0]


def test_a_curve_of_quotes_given_as_text_is_the_curve_of_the_quotes():
    settings = CurveSettings(today=TODAY)
    quotes = sample_quotes()
    as_text = [Instrument(q.kind, str(q.maturity), q.rate) for q in quotes]
    assert build_curve(as_text, settings).records() == build_curve(quotes, settings).records()


@pytest.mark.parametrize("kind, text", [("ois", "5Q"), ("fra", "6x3"), ("future", "3M:2025-13"), ("swap", "2030-02-30"),
                                        ("ois", "1Y/"), ("deposit", "3W2")])
def test_a_maturity_that_is_no_maturity_is_refused_in_the_files_words(kind, text):
    rate = 95.0 if kind == "future" else 0.04
    with pytest.raises(QuoteError) as from_file:
        parse_quotes(f"kind,maturity,rate\n{kind},{text},{rate}\n", "quotes.csv")
    words = str(from_file.value).split("field 'maturity': ", 1)[1]
    with pytest.raises(ValueError) as from_python:
        Instrument(kind, text, rate)
    assert str(from_python.value) == f"maturity: {words}"


@pytest.mark.parametrize("form", list(TODAY_FORMS), ids=list(TODAY_FORMS))
def test_today_in_any_form_is_that_plain_date(form, built):
    settings = CurveSettings(today=TODAY_FORMS[form])
    assert type(settings.today) is dt.date and settings.today == TODAY
    plain = CurveSettings(today=TODAY)
    assert settings == plain and hash(settings) == hash(plain) and repr(settings) == repr(plain)
    again = build_curve(sample_quotes(), settings)
    assert again.to_json() == built.to_json() and repr(again) == repr(built)
    assert pickle.loads(pickle.dumps(settings)) == plain


@pytest.mark.parametrize(
    "today, error, message",
    [
        (None, ValueError, r"^today must be a date \(a datetime.date, .*\), not None$"),
        (TODAY.toordinal(), ValueError, r"^today must be a date .*not 738887$"),
        ("2024-13-01", ValueError, r"^today: '2024-13-01' is not a date in the form YYYY-MM-DD$"),
        ("02/01/2024", ValueError, r"^today: '02/01/2024' is not a date"),
        (pd.NaT, ValueError, r"^today: NaT is not a date$"),
        (np.datetime64("NaT"), ValueError, r"^today: NaT is not a date$"),
        (np.datetime64("10000-01-01"), ValueError, r"^today: .* is outside the years 1 to 9999$"),
    ],
    ids=["none", "ordinal", "bad-iso", "not-iso", "pandas-nat", "numpy-nat", "past-9999"],
)
def test_a_today_that_is_no_date_is_refused_naming_today(today, error, message):
    with pytest.raises(error, match=message):
        CurveSettings(today=today)


def test_a_date_with_a_time_never_reaches_a_saved_curve_or_a_quote():
    at_noon = dt.datetime(2030, 1, 4, 12)
    quote = Instrument("swap", at_noon, 0.04)
    assert type(quote.maturity) is dt.date and quote == Instrument("swap", dt.date(2030, 1, 4), 0.04)
    dated = Instrument("ois", Dated(pd.Timestamp("2027-01-28 10:00"), np.datetime64("2027-03-18")), 0.04)
    assert dated.maturity == Dated(dt.date(2027, 1, 28), dt.date(2027, 3, 18))
    assert all(type(side) is dt.date for side in (dated.maturity.start, dated.maturity.end))
    settings = CurveSettings(today=pd.Timestamp("2024-01-02 16:00"), jumps={pd.Timestamp("2024-12-31 17:00"): 0.9999})
    assert settings.jumps == ((dt.date(2024, 12, 31), 0.9999),) and type(settings.jumps[0][0]) is dt.date
    saved = json.loads(build_curve(sample_quotes(), settings).to_json())["settings"]
    assert (saved["today"], saved["jumps"]) == ("2024-01-02", [["2024-12-31", 0.9999]])


# The query dates D1 and D2 in every form a desk passes a list of them.
QUERY_FORMS = {
    "dates": [D1, D2],
    "datetimes": [dt.datetime(2025, 1, 2, 8), dt.datetime(2034, 1, 4, 18, 45)],
    "timestamps": [pd.Timestamp("2025-01-02 08:00"), pd.Timestamp("2034-01-04")],
    "iso-text": ["2025-01-02", "2034-01-04"],
    "text-array": np.array(["2025-01-02", "2034-01-04"]),
    "datetime64-seconds": np.array(["2025-01-02T08:00", "2034-01-04T23:59"], dtype="datetime64[s]"),
    "ordinals": [D1.toordinal(), D2.toordinal()],
    "datetime-index": pd.DatetimeIndex(["2025-01-02 08:00", "2034-01-04"]),
    "aware-datetime-index": pd.DatetimeIndex(["2025-01-02 23:00", "2034-01-04 23:00"]).tz_localize("America/Chicago"),
    "series": pd.Series(pd.to_datetime(["2025-01-02", "2034-01-04"]), index=[7, 3]),
    "series-of-dates": pd.Series([D1, D2]),
    "mixed": [D1, "2034-01-04"],
}


@pytest.fixture(scope="module")
def curves():
    """The three curves with queries of many dates: built, live and a history's."""
    settings = CurveSettings(today=TODAY)
    history = build_history({TODAY: sample_quotes()}, settings)
    return {"built": build_curve(sample_quotes(), settings), "live": LiveCurve(sample_quotes(), settings),
            "history": history.curves[TODAY]}


@pytest.mark.parametrize("form", list(QUERY_FORMS), ids=list(QUERY_FORMS))
@pytest.mark.parametrize("which", ["built", "live", "history"])
def test_query_dates_in_any_form_answer_as_their_dates(curves, which, form):
    curve, dates = curves[which], QUERY_FORMS[form]
    for query in ("discount_factors", "zero_rates", "forward_rates"):
        assert getattr(curve, query)(dates).tolist() == getattr(curve, query)([D1, D2]).tolist(), query


@pytest.mark.parametrize("form", list(TODAY_FORMS), ids=list(TODAY_FORMS))
def test_one_query_date_in_any_form_answers_as_its_date(built, form):
    # The same instant a year on (the forms of 2024-01-02 moved to 2025-01-02).
    day = TODAY_FORMS[form]
    later = (day.replace(year=2025) if isinstance(day, (dt.date, pd.Timestamp))
             else "2025-01-02" if isinstance(day, str) else day + np.timedelta64(366, "D"))
    assert built.discount_factor(later) == built.discount_factor(D1)
    assert built.zero_rate(later) == built.zero_rate(D1)
    assert built.forward_rate(day, later) == built.forward_rate(TODAY, D1)
    assert built.forward_rate(later, pd.Timestamp(D2)) == built.forward_rate(D1, D2)


@pytest.mark.parametrize(
    "query, error, message",
    [
        (lambda c: c.discount_factor(None), TypeError, r"^day must be a date \(a datetime.date, .*\), not None$"),
        (lambda c: c.zero_rate(pd.NaT), ValueError, r"^day: NaT is not a date$"),
        (lambda c: c.zero_rate("2025-02-30"), ValueError, r"^day: '2025-02-30' is not a date"),
        (lambda c: c.discount_factor(pd.Timestamp("2023-12-29 12:00")), ValueError,
         "^2023-12-29 is before today 2024-01-02"),
        (lambda c: c.forward_rate(None, D1), TypeError, r"^start must be a date"),
        (lambda c: c.forward_rate(D1, "soon"), ValueError, r"^end: 'soon' is not a date"),
    ],
    ids=["none", "nat", "bad-text", "before-today", "start-none", "end-text"],
)
def test_one_query_date_that_is_no_date_is_refused_naming_it(built, query, error, message):
    with pytest.raises(error, match=message):
        query(built)


@pytest.mark.parametrize(
    "dates, error, message",
    [
        ([D1, None], TypeError, r"^dates at index 1 must be a date .*not None$"),
        ([D1, pd.NaT], ValueError, r"^dates at index 1: NaT is not a date$"),
        (["2025-01-02", "2025-13-01"], ValueError, r"^dates at index 1: '2025-13-01' is not a date"),
        (pd.DatetimeIndex(["2025-01-02", None]), ValueError, r"^dates at index 1: NaT is not a date$"),
        ([1.5], TypeError, r"^dates are datetime64 values, integer ordinals or dates"),
        ([D1, dt.datetime(2023, 12, 29, 12)], ValueError, r"^2023-12-29 \(index 1\) is before today 2024-01-02"),
    ],
    ids=["none", "nat", "bad-text", "index-nat", "floats", "before-today"],
)
@pytest.mark.parametrize("which", ["built", "live", "history"])
@pytest.mark.parametrize("query", ["discount_factors", "zero_rates", "forward_rates"])
def test_query_dates_that_are_no_dates_are_refused_naming_them(curves, which, query, dates, error, message):
    with pytest.raises(error, match=message):
        getattr(curves[which], query)(dates)


def test_risk_takes_its_dates_in_any_form_and_keeps_them_as_dates():
    settings = CurveSettings(today=TODAY)
    quotes = sample_quotes()[:8]
    plain = quote_risk(quotes, settings, [D1, D2])
    for form in ("datetime-index", "timestamps", "iso-text", "ordinals"):
        table = quote_risk(quotes, settings, QUERY_FORMS[form])
        assert table.dates == (D1, D2) and all(type(day) is dt.date for day in table.dates)
        assert table.discount_factor_sensitivities.tolist() == plain.discount_factor_sensitivities.tolist()


@pytest.mark.parametrize(
    "given, plain",
    [
        (dict(end="5Y"), dict(end=Tenor(5, "Y"))),
        (dict(end="2Y", start="1Y"), dict(end=Tenor(2, "Y"), start=Tenor(1, "Y"))),
        (dict(end=pd.Timestamp("2024-06-17 17:00"), start=np.datetime64("2024-03-15")),
         dict(end=dt.date(2024, 6, 17), start=dt.date(2024, 3, 15))),
        (dict(end="2024-06-17", start=dt.datetime(2024, 3, 15, 9)), dict(end=dt.date(2024, 6, 17),
                                                                          start=dt.date(2024, 3, 15))),
    ],
)
def test_a_trades_start_and_end_in_any_form_are_those_of_its_file(given, plain, built):
    trade, expected = Trade("swap", rate=0.04, **given), Trade("swap", rate=0.04, **plain)
    assert trade == expected and hash(trade) == hash(expected)
    assert all(type(getattr(trade, side)) is type(getattr(expected, side)) for side in ("start", "end"))
    assert trade.npv(built) == expected.npv(built)
    start = "" if "start" not in given else given["start"] if isinstance(given["start"], str) else "2024-03-15"
    end = given["end"] if isinstance(given["end"], str) else "2024-06-17"
    assert parse_trades(f"kind,start,end,rate,notional,side\nswap,{start},{end},0.04,1,receive\n", "t.csv") == [expected]


@pytest.mark.parametrize(
    "arguments, message",
    [
        (dict(end="5Q"), r"^end: '5Q' is not a tenor such as 1W, 3M or 10Y$"),
        (dict(end="1Y/2Y"), r"^end: '1Y/2Y': an end is one tenor or date, the start in its own column$"),
        (dict(end="2Y", start="ON"), r"^start: 'ON' is not a tenor"),
        (dict(end="2Y", start=pd.NaT), r"^start: NaT is not a date$"),
        (dict(end=None), r"^end must be a Tenor"),
    ],
)
def test_a_trades_start_or_end_that_is_no_date_or_tenor_is_refused_naming_it(arguments, message):
    with pytest.raises(ValueError, match=message):
        Trade("swap", rate=0.04, **arguments)


def test_pandas_is_not_loaded_by_the_package():
    code = "import sys, ostrel_curves, ostrel_curves.cli; print('pandas' in sys.modules)"
    assert subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout == "False\n"


@pytest.mark.parametrize("stream", [False, True], ids=["mapping", "stream"])
def test_a_historys_dates_in_any_form_are_its_curves_plain_dates(stream):
    quotes = sample_quotes()
    given = [(pd.Timestamp("2024-01-02 17:30"), quotes), ("2024-01-03", quotes), (np.datetime64("2024-01-04"), quotes)]
    result = build_history(iter(given) if stream else dict(given), CurveSettings(today=TODAY))
    days = [TODAY, dt.date(2024, 1, 3), dt.date(2024, 1, 4)]
    assert list(result.curves) == days and all(type(curve.today) is dt.date for curve in result.curves.values())
    plain = build_history({day: quotes for day in days}, CurveSettings(today=TODAY))
    assert result.records() == plain.records()


@pytest.mark.parametrize("day, message", [(pd.NaT, "^a history's date: NaT is not a date$"),
                                          ("2024-13-01", "^a history's date: '2024-13-01' is not a date")])
def test_a_historys_date_that_is_no_date_is_refused_naming_it(day, message):
    with pytest.raises(ValueError, match=message):
        build_history({day: sample_quotes()}, CurveSettings(today=TODAY))
