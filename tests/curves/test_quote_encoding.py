"""A history's chunks encoded natively, where its worker threads run: the same
codes as a single curve's engine inputs for every kind of maturity, a date
whose quotes cannot be used set apart with why, and histories of every kind
of quote built as their dates' curves are."""
import dataclasses
import datetime as dt

import pytest
from sample_inputs import SETTINGS, START

from ostrel_curves import CurveSettings, Instrument, QuoteError, _engine, build_curve, build_history
from ostrel_curves.batch import history as history_module
from ostrel_curves.dates import ContractMonth, Dated, ForwardMonths, Overnight, Tenor
from ostrel_curves.engine import QUOTE_ENCODER, encode, start_codes

T = Tenor.parse


class DeskInstrument(Instrument):
    """A caller's own kind of quote: an Instrument still."""


class DeskTenor(Tenor):
    """A caller's own tenor: encoded as the Tenor it is."""


EVERY_MATURITY = [
    Instrument("deposit", Overnight("ON"), 0.0531),
    Instrument("deposit", Overnight("TN"), 0.0532),
    Instrument("deposit", T("1W"), 0.053),
    Instrument("deposit", dt.date(2024, 4, 2), 0.0529),
    Instrument("fra", ForwardMonths(3, 6), 0.052),
    Instrument("future", ContractMonth(3, 2024, 9), 94.9, convexity=0.0001),
    Instrument("ois", Dated(dt.date(2024, 6, 19), dt.date(2024, 9, 18)), 0.051),
    Instrument("swap", Dated(T("2Y"), T("5Y")), 0.042),
    Instrument("swap", T("10Y"), 4),
    DeskInstrument("swap", T("12Y"), 0.0405),
    Instrument("swap", DeskTenor(15, "Y"), 0.041),
]
SPOT_START = (int(_engine.MaturityUnit.DAYS), 0)


def single_curve_codes(quotes):
    """Each column of the quotes' codes as a single curve's build encodes them."""
    starts = start_codes(quotes)
    return (*encode(quotes), starts.get("start_units", [SPOT_START[0]] * len(quotes)),
            starts.get("start_counts", [SPOT_START[1]] * len(quotes)))


def test_every_maturity_is_encoded_as_a_single_curve_encodes_it():
    dates = [(START, EVERY_MATURITY), (START + dt.timedelta(days=1), tuple(EVERY_MATURITY[2:5]))]
    todays, *columns, offsets, start_units, start_counts, unusable = QUOTE_ENCODER.encode(dates)
    assert todays.tolist() == [day.toordinal() for day, _ in dates]
    assert offsets.tolist() == [0, len(EVERY_MATURITY), len(EVERY_MATURITY) + 3]
    assert unusable.tolist() == []
    expected = [single_curve_codes(list(quotes)) for _, quotes in dates]
    for place, got in enumerate((*columns, start_units, start_counts)):
        assert got.tolist() == [code for codes in expected for code in codes[place]]


NOT_QUOTES = [
    (QuoteError("history.csv, line 4: rate: cannot be read"), "history.csv, line 4: rate: cannot be read"),
    ({"swap": 0.04}, "its quotes must be a list of Instrument, not dict"),
    ([Instrument("swap", T("2Y"), 0.04), ("swap", "5Y", 0.041)], "its quote 2, ('swap', '5Y', 0.041), is not an"),
    (None, "its quotes must be a list of Instrument, not NoneType"),
]


@pytest.mark.parametrize("quotes, why", NOT_QUOTES, ids=["QuoteError", "dict", "a tuple among them", "None"])
def test_a_date_whose_quotes_cannot_be_used_goes_with_none_and_why(quotes, why):
    good = [Instrument("deposit", T("3M"), 0.05), Instrument("swap", T("2Y"), 0.045)]
    second = START + dt.timedelta(days=1)
    chunk = history_module.encode_chunk([(START, good), (second, quotes), (second + dt.timedelta(days=1), good)])
    assert chunk.offsets.tolist() == [0, 2, 2, 4]
    assert chunk.kinds.tolist() == 2 * list(encode(good)[0])
    assert [place for place, _ in chunk.unusable] == [1]
    assert why in chunk.unusable[0][1]


@pytest.mark.parametrize("chunk", [[START], [(START,)], [(START, [], "extra")]], ids=["a date", "one", "three"])
def test_a_chunk_of_anything_but_pairs_is_refused(chunk):
    with pytest.raises(ValueError, match=r"\(date, quotes\) pairs"):
        QUOTE_ENCODER.encode(chunk)


@pytest.mark.parametrize("jobs", [1, 2])
def test_a_history_of_every_maturity_is_built_as_each_dates_curve(jobs):
    settings = CurveSettings(today=START, market="usd-sofr")
    # a FRA needs an index tenor's market; a rate of 4 (an int, read as 4.0) no curve reproduces
    quotes = [quote for quote in EVERY_MATURITY if quote.kind != "fra" and isinstance(quote.rate, float)]
    history = {START + dt.timedelta(days=day): quotes for day in (0, 1, 2, 6, 7)}
    result = build_history(history, settings, jobs=jobs, chunk_size=2)
    assert result.failures == []
    for today, curve in result.curves.items():
        built = build_curve(quotes, dataclasses.replace(settings, today=today))
        assert curve.pillars == tuple(built.pillars)


def test_dates_whose_quotes_cannot_be_used_fail_alone_with_why():
    good = [Instrument("deposit", T("3M"), 0.05), Instrument("swap", T("2Y"), 0.045)]
    history = {START + dt.timedelta(days=day): good for day in range(6)}
    bad_days = [START + dt.timedelta(days=1), START + dt.timedelta(days=4)]
    for day, (quotes, _) in zip(bad_days, NOT_QUOTES):
        history[day] = quotes
    result = build_history(history, SETTINGS, jobs=2, chunk_size=2, skip_failed=True)
    assert sorted(result.curves) == sorted(set(history) - set(bad_days))
    assert [(failure.today, failure.cause) for failure in result.failures] == [(day, "") for day in bad_days]
    for failure, (_, why) in zip(result.failures, NOT_QUOTES):
        assert why in failure.message


def test_a_stream_that_reuses_one_list_for_every_date_keeps_each_dates_instruments():
    days = [START + dt.timedelta(days=day) for day in range(4)]
    quotes = [[Instrument("deposit", T("3M"), 0.05 + day / 1000), Instrument("swap", T("2Y"), 0.045)] for day in range(4)]

    def reused():
        buffer: list = []
        for day, date_quotes in zip(days, quotes):
            buffer[:] = date_quotes
            yield day, buffer

    result = build_history(reused(), SETTINGS, jobs=2, chunk_size=1)
    assert [[pillar.instrument for pillar in curve.pillars] for curve in result.curves.values()] == quotes


@pytest.mark.parametrize("pairs", [list, lambda history: history.items()], ids=["a list", "dict.items()"])
@pytest.mark.parametrize("jobs", [1, 2])
def test_a_history_of_pairs_that_iterates_again_is_read_once(pairs, jobs):
    history = {START + dt.timedelta(days=day): [Instrument("deposit", T("3M"), 0.05 + day / 1000),
                                                Instrument("swap", T("2Y"), 0.045)] for day in range(5)}
    result = build_history(pairs(history.items()) if pairs is list else pairs(history), SETTINGS, jobs=jobs)
    assert list(result.curves) == list(history)
    assert result.curves == build_history(history, SETTINGS).curves
