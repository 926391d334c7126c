"""Swaps and OIS quoted with an explicit start and end, START/END, each an ISO
date or a tenor from spot: meeting-date OIS and forward-starting swaps. Pillar
dates and discount factors against QuantLib's OIS helper on explicit dates for
every preset, both interpolations and market dates with holidays, month ends
and a spot on 29 February; exact quote risk against rebuilt curves; the
failures that name the quote; and the maturity through quote files, saved
curves, CSV outputs, histories, the command line and the engine's inputs."""
import datetime as dt
import json

import numpy as np
import pytest
from oracles.peer_quantlib import assert_agrees_with_quantlib
from test_ois_only_curves import MARKET_DATES
from test_quote_risk import assert_matches_rebuilt_curves

from ostrel_curves import (BuiltCurve, Compounding, CurveSettings, Instrument, build_curve, build_history, cli,
                           quote_risk)
from ostrel_curves import _engine
from ostrel_curves.model.calendars import holiday_calendar
from ostrel_curves.engine import CurveBuildError
from ostrel_curves.dates import ContractMonth, Dated, ForwardMonths, Overnight, Tenor
from ostrel_curves.engine import engine_inputs, start_codes
from ostrel_curves.model.markets import PRESETS
from ostrel_curves.model.names import INTERPOLATIONS
from ostrel_curves.model.quotes import parse_maturity, parse_quotes, read_quotes

T = Tenor.parse


def meeting_dates(spot: dt.date, count: int = 9) -> list[dt.date]:
    """Wednesdays six weeks apart, the first at least ten days after spot."""
    first = spot + dt.timedelta(days=10)
    first += dt.timedelta(days=(2 - first.weekday()) % 7)
    return [first + dt.timedelta(weeks=6 * k) for k in range(count)]


def meeting_quotes(settings: CurveSettings, first: Instrument) -> list[Instrument]:
    """A 1W quote, OIS between consecutive meeting dates (each start in the gap
    after the pillar before it), then OIS from spot and forward OIS of more
    than a year, which pay yearly back from their ends."""
    days = meeting_dates(settings.spot)
    dated = [Instrument("ois", Dated(start, end), 0.0531 - 0.0004 * k)
             for k, (start, end) in enumerate(zip(days, days[1:]))]
    return [first, *dated, Instrument("ois", Dated(T("1Y"), T("18M")), 0.0475), Instrument("ois", T("2Y"), 0.046),
            Instrument("ois", T("3Y"), 0.043), Instrument("ois", Dated(T("3Y"), T("5Y")), 0.039),
            Instrument("ois", Dated(T("4Y"), T("75M")), 0.038)]


# Forward starts in the gap after the last pillar (2Y/3Y, 8Y/10Y) and on the curve (3Y/5Y, 10Y/15Y...).
FORWARD_SWAPS = [Instrument("swap", T("1Y"), 0.048), Instrument("swap", Dated(T("2Y"), T("3Y")), 0.044),
                 Instrument("swap", Dated(T("3Y"), T("5Y")), 0.042), Instrument("swap", T("7Y"), 0.041),
                 Instrument("swap", Dated(T("8Y"), T("10Y")), 0.0405),
                 Instrument("swap", Dated(T("10Y"), T("15Y")), 0.040),
                 Instrument("swap", Dated(T("15Y"), T("20Y")), 0.039),
                 Instrument("swap", Dated(T("20Y"), T("30Y")), 0.037)]
def early_starts(settings: CurveSettings) -> list[Instrument]:
    """OIS from today and from the day after (both before a T+2 spot), then the meetings."""
    today = settings.today
    early = [Instrument("ois", Dated(today, today + dt.timedelta(days=7)), 0.0533),
             Instrument("ois", Dated(today + dt.timedelta(days=1), today + dt.timedelta(days=21)), 0.0532)]
    return early + meeting_quotes(settings, early[0])[1:8]


QUOTE_SETS = {
    "starts from today": early_starts,
    "meetings after 1W ois": lambda s: meeting_quotes(s, Instrument("ois", T("1W"), 0.0530)),
    "meetings after 1W deposit": lambda s: meeting_quotes(s, Instrument("deposit", T("1W"), 0.0530)),
    "forward swaps": lambda s: FORWARD_SWAPS,
}


@pytest.mark.parametrize("quote_set", QUOTE_SETS)
@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("market", PRESETS)
@pytest.mark.parametrize("today", MARKET_DATES, ids=str)
def test_dated_quotes_agree_with_quantlib(today, market, interpolation, quote_set):
    settings = CurveSettings(today=today, market=market, interpolation=interpolation)
    instruments = QUOTE_SETS[quote_set](settings)
    assert_agrees_with_quantlib(instruments, settings, last_year=today.year + 60)


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
def test_a_dated_ois_reprices_on_the_built_curve(interpolation):
    # Without a lag a dated OIS of a year or less pays once:
    # (DF(start) / DF(end) - 1) / fraction is its quote on the finished curve.
    settings = CurveSettings(today=dt.date(2024, 3, 28), market="usd-sofr", payment_lag=0,
                             interpolation=interpolation)
    built = build_curve(meeting_quotes(settings, Instrument("ois", T("1W"), 0.0530)), settings)
    sifma = holiday_calendar("sifma", 2024, 2026)
    for pillar in built.pillars:
        maturity = pillar.instrument.maturity
        if isinstance(maturity, Dated) and isinstance(maturity.start, dt.date):  # the meetings
            start = maturity.start  # a meeting on a holiday (2024-12-25) starts the next business day
            while sifma.weekend_mask >> start.toordinal() % 7 & 1 or start.toordinal() in sifma.holidays:
                start += dt.timedelta(days=1)
            start_df, end_df = built.discount_factors([start, pillar.date])
            fraction = (pillar.date - start).days / 360
            assert (start_df / end_df - 1) / fraction == pytest.approx(pillar.instrument.rate, rel=1e-12, abs=0)


def test_a_forward_swap_is_not_its_spot_starting_end():
    # 2Y/3Y and 3Y end on the same date yet price different periods: the pillars differ.
    settings = CurveSettings(today=dt.date(2024, 1, 2))
    spot_starting = [Instrument("swap", T("1Y"), 0.048), Instrument("swap", T("3Y"), 0.044)]
    forward = [spot_starting[0], Instrument("swap", Dated(T("2Y"), T("3Y")), 0.044)]
    one, other = build_curve(spot_starting, settings), build_curve(forward, settings)
    assert [p.date for p in one.pillars] == [p.date for p in other.pillars]
    assert one.pillars[1].discount_factor != other.pillars[1].discount_factor


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize(
    "quote_set, changes",
    [
        ("meetings after 1W ois", dict(market="usd-sofr")),
        ("starts from today", dict(market="eur-estr", compounding=Compounding.ANNUAL)),
        ("meetings after 1W deposit", dict(market="eur-estr", payment_lag=0, compounding=Compounding.SEMI_ANNUAL)),
        ("forward swaps", dict(market="plain", compounding=Compounding.QUARTERLY, fixed_frequency=6)),
        ("forward swaps", dict(market="gbp-sonia", payment_lag=2)),
    ],
    ids=["usd-sofr meetings", "eur-estr starts from today", "eur-estr meetings, no lag", "plain forward swaps",
         "gbp-sonia forward swaps, lag 2"],
)
def test_quote_risk_of_dated_quotes_matches_rebuilt_curves(quote_set, changes, interpolation):
    settings = CurveSettings(today=dt.date(2024, 2, 27), interpolation=interpolation, **changes)
    instruments = QUOTE_SETS[quote_set](settings)
    if quote_set == "forward swaps":
        instruments = instruments[:6]
    dates = [settings.today, settings.spot, *meeting_dates(settings.spot, 3), dt.date(2026, 8, 31),
             dt.date(2031, 5, 17)]
    assert_matches_rebuilt_curves(instruments, settings, dates)


@pytest.mark.parametrize(
    "maturity, rate, message",
    [
        ("2024-01-02/2024-02-15", 0.05, r"ois 2024-01-02/2024-02-15 starts on 2024-01-02, before today"),
        ("2024-03-20/2024-03-20", 0.05, r"ois 2024-03-20/2024-03-20 ends on 2024-03-20, not after its start "
                                        r"2024-03-20"),
        ("2024-05-01/2024-03-20", 0.05, r"ois 2024-05-01/2024-03-20 ends on 2024-03-20, not after its start "
                                        r"2024-05-01"),
        ("2Y/1Y", 0.05, r"ois 2Y/1Y ends on 2025-01-08, not after its start 2026-01-08"),
    ],
)
def test_a_start_before_today_or_an_end_not_after_the_start_names_the_quote(maturity, rate, message):
    settings = CurveSettings(today=dt.date(2024, 1, 3), spot_lag=5)
    quotes = [Instrument("deposit", T("1W"), 0.05), Instrument("ois", parse_maturity(maturity), rate)]
    with pytest.raises(CurveBuildError, match=rf"^curve of 2024-01-03: {message}$"):
        build_curve(quotes, settings)


def test_a_start_far_past_its_end_is_found_with_its_holidays():
    # Its start's year, decades past its end's, has holidays resolved for it too.
    settings = CurveSettings(today=dt.date(2024, 2, 27), market="usd-sofr")
    quotes = [Instrument("ois", T("1W"), 0.05), Instrument("ois", Dated(T("40Y"), T("1Y")), 0.05)]
    with pytest.raises(CurveBuildError, match=r"ois 40Y/1Y ends on 2025-02-28, not after its start 2064-02-29$"):
        build_curve(quotes, settings)


def test_a_start_before_today_by_the_business_day_rule_is_refused():
    # 2024-03-31 is a Sunday: preceding rolls it to Friday 2024-03-29, before today.
    settings = CurveSettings(today=dt.date(2024, 3, 30), calendar="weekends", business_day="preceding")
    quotes = [Instrument("ois", Dated(dt.date(2024, 3, 31), dt.date(2024, 5, 1)), 0.05)]
    with pytest.raises(CurveBuildError, match=r"ois 2024-03-31/2024-05-01 starts on 2024-03-29, before today"):
        build_curve(quotes, settings)


@pytest.mark.parametrize(
    "kind, start, end, message",
    [
        ("deposit", T("1M"), T("3M"), "only a swap or an OIS has a start and end such as 1Y/2Y: not deposit 1M/3M"),
        ("fra", T("1M"), T("3M"), "a FRA, and only a FRA, has a maturity AxB"),
        ("swap", T("1Y"), Overnight("ON"), "a dated maturity's end is a Tenor or a date"),
        ("swap", ForwardMonths(1, 3), T("1Y"), "a dated maturity's start is a Tenor or a date"),
        ("swap", 20250102, T("2Y"), "a dated maturity's start is a Tenor or a date"),
        ("swap", "1Y", "2Q", "a dated maturity's end: '2Q' is not a tenor"),
    ],
)
def test_a_dated_maturity_is_for_swaps_and_ois_of_tenors_and_dates(kind, start, end, message):
    with pytest.raises(ValueError, match=message):
        Instrument(kind, Dated(start, end), 0.05)


@pytest.mark.parametrize(
    "text, expected",
    [
        ("2027-01-28/2027-03-18", Dated(dt.date(2027, 1, 28), dt.date(2027, 3, 18))),
        ("1Y/2Y", Dated(T("1Y"), T("2Y"))),
        (" 18m / 2027-03-18 ", Dated(T("18M"), dt.date(2027, 3, 18))),
    ],
)
def test_a_dated_maturity_reads_and_writes_start_slash_end(text, expected):
    assert parse_maturity(text) == expected
    assert parse_maturity(str(expected)) == expected
    assert str(Instrument("ois", expected, 0.04)) == f"ois {expected.start}/{expected.end}"


@pytest.mark.parametrize("text", ["1Y/", "/2Y", "1Y/2Y/3Y", "1Y/2027-02-30", "3x6/1Y", "ON/1W"])
def test_a_bad_dated_maturity_in_a_quote_file_names_line_and_field(text):
    with pytest.raises(ValueError, match=r"quotes\.csv.*line 2.*maturity"):
        parse_quotes(f"kind,maturity,rate\nswap,{text},0.04\n", "quotes.csv")


MIXED = [Instrument("deposit", T("1W"), 0.053), Instrument("ois", Dated(dt.date(2024, 3, 20), dt.date(2024, 5, 1)),
                                                                 0.0531),
         Instrument("ois", Dated(dt.date(2024, 5, 1), dt.date(2024, 6, 12)), 0.0528),
         Instrument("swap", T("2Y"), 0.045), Instrument("swap", Dated(T("2Y"), T("5Y")), 0.043)]
MIXED_SETTINGS = CurveSettings(today=dt.date(2024, 2, 27), market="usd-sofr", interpolation="log-linear-discount")


def test_a_dated_curve_saves_and_loads_identically():
    built = build_curve(MIXED, MIXED_SETTINGS)
    document = json.loads(built.to_json())
    assert [p["maturity"] for p in document["pillars"]] == ["1W", "2024-03-20/2024-05-01", "2024-05-01/2024-06-12",
                                                           "2Y", "2Y/5Y"]
    restored = BuiltCurve.from_json(built.to_json())
    assert restored.pillars == built.pillars
    days = [MIXED_SETTINGS.today + dt.timedelta(days=d) for d in range(0, 2000, 7)]
    assert np.array_equal(restored.discount_factors(days), built.discount_factors(days))


def test_the_curve_csv_of_dated_quotes_reads_back_as_its_quote_file(tmp_path, capsys):
    quotes = tmp_path / "quotes.csv"
    quotes.write_text("kind,maturity,rate\n" + "".join(f"{i.kind},{i.maturity},{i.rate}\n" for i in MIXED))
    assert read_quotes(quotes) == MIXED
    arguments = ["--today", "2024-02-27", "--market", "usd-sofr", "--interpolation", "log-linear-discount"]
    assert cli.main([str(quotes), *arguments, "--format", "csv"]) == 0
    output = tmp_path / "curve.csv"
    output.write_text(capsys.readouterr().out)
    built = build_curve(MIXED, MIXED_SETTINGS)
    assert read_quotes(output) == [p.instrument for p in built.pillars]
    assert cli.main([str(output), *arguments, "--format", "json"]) == 0
    assert json.loads(capsys.readouterr().out)["pillars"] == json.loads(built.to_json())["pillars"]


def test_the_command_line_names_a_failed_dated_quote(tmp_path, capsys):
    quotes = tmp_path / "quotes.csv"
    quotes.write_text("kind,maturity,rate\nois,1W,0.05\nois,2024-02-01/2027-03-18,0.05\n")
    assert cli.main([str(quotes), "--today", "2024-02-27"]) == 1
    assert "ois 2024-02-01/2027-03-18 starts on 2024-02-01, before today" in capsys.readouterr().err


def test_a_history_builds_dated_quotes_as_single_curves_do(tmp_path, capsys):
    todays = [dt.date(2024, 2, 27), dt.date(2024, 2, 28), dt.date(2024, 3, 1)]
    history = {today: MIXED for today in todays}
    result = build_history(history, MIXED_SETTINGS)
    for today in todays:
        built = build_curve(MIXED, CurveSettings(today=today, market="usd-sofr", interpolation="log-linear-discount"))
        rows = [r for r in result.records() if r["date"] == today]
        assert [(r["maturity"], r["pillar_date"], r["discount_factor"]) for r in rows] == [
            (str(p.instrument.maturity), p.date, p.discount_factor) for p in built.pillars]
    # Its CSV reads back as a history, START/END included.
    path = tmp_path / "history.csv"
    path.write_text("date,kind,maturity,rate\n" + "".join(
        f"{today},{i.kind},{i.maturity},{i.rate}\n" for today in todays for i in MIXED))
    assert cli.main(["--history", str(path), "--market", "usd-sofr", "--interpolation", "log-linear-discount",
                     "--format", "csv"]) == 0
    rows = [line.split(",") for line in capsys.readouterr().out.splitlines()[1:]]
    assert [(row[0], row[2], row[4]) for row in rows] == [
        (r["date"].isoformat(), r["maturity"], r["pillar_date"].isoformat()) for r in result.records()]


def test_a_history_date_with_a_start_before_today_fails_alone():
    late = dt.date(2024, 3, 21)  # after the first meeting OIS starts
    result = build_history({dt.date(2024, 2, 27): MIXED, late: MIXED}, MIXED_SETTINGS, skip_failed=True)
    assert [f.today for f in result.failures] == [late]
    assert "ois 2024-03-20/2024-05-01 starts on 2024-03-20, before today" in result.failures[0].message


def test_quote_risk_names_dated_quotes_and_its_table_fits_80_columns(tmp_path, capsys):
    table = quote_risk(MIXED, MIXED_SETTINGS)
    assert {r["quote"] for r in table.records()} >= {"ois 2024-03-20/2024-05-01", "swap 2Y/5Y"}
    # The longest quote there is: a swap between two dates.
    path = tmp_path / "quotes.csv"
    path.write_text("kind,maturity,rate\nois,1W,0.0531\nswap,2024-03-20/2024-05-01,0.053\nswap,2Y,0.045\n")
    assert cli.main([str(path), "--today", "2024-02-27", "--risk", "--risk-dates", "2030-01-02"]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert max(len(line) for line in lines) == 80
    assert all(line.split()[2:4] == ["swap", "2024-03-20/2024-05-01"] for line in lines if "/" in line)


def test_the_engine_takes_starts_as_units_and_counts():
    starts = start_codes(MIXED)
    days, end_date, years = (int(u) for u in (_engine.MaturityUnit.DAYS, _engine.MaturityUnit.END_DATE,
                                               _engine.MaturityUnit.YEARS))
    assert list(starts["start_units"]) == [days, end_date, end_date, days, years]
    assert list(starts["start_counts"]) == [0, dt.date(2024, 3, 20).toordinal(), dt.date(2024, 5, 1).toordinal(),
                                            0, 2]
    spot_only = [i for i in MIXED if not isinstance(i.maturity, Dated)]
    assert start_codes(spot_only) == {}
    # The dated quotes' ends without their starts build another curve.
    arguments = engine_inputs(MIXED, MIXED_SETTINGS)
    with_starts = _engine.build_curve(*arguments, **starts)
    without = _engine.build_curve(*arguments)
    assert with_starts.pillar_dates.tolist() == [p.date.toordinal() for p in build_curve(MIXED, MIXED_SETTINGS).pillars]
    assert with_starts.pillar_discount_factors.tolist() != without.pillar_discount_factors.tolist()
    # The starts of spot-starting quotes given as 0 days build what no starts build.
    plain_arguments = engine_inputs(spot_only, MIXED_SETTINGS)
    zeros = _engine.build_curve(*plain_arguments, start_units=[days] * len(spot_only),
                                start_counts=[0] * len(spot_only))
    assert zeros.pillar_zero_rates.tolist() == _engine.build_curve(*plain_arguments).pillar_zero_rates.tolist()


@pytest.mark.parametrize(
    "start_units, start_counts, message",
    [
        ([0, 0], None, "start_units and start_counts must be given together"),
        ([0], [0], "start_units and start_counts must have one element per quote"),
        ([0, 5], [0, 1], "start unit code 5 is not a tenor's or an end date's"),
        ([0, 3], [0, -1], "start count -1 is negative"),
        ([3, 0], [1, 0], "only a swap or an OIS starts after spot"),
    ],
)
def test_the_engine_refuses_starts_it_cannot_take(start_units, start_counts, message):
    # A deposit 3M and a swap 5Y on the plain conventions.
    arguments = dict(today=dt.date(2024, 1, 2).toordinal(), kinds=[0, 1], units=[2, 3], counts=[3, 5],
                     rates=[0.05, 0.04], conventions=_engine.Conventions(), start_units=start_units,
                     start_counts=start_counts)
    with pytest.raises(ValueError, match=f"^{message}"):
        _engine.build_curve(**arguments)


def test_the_engine_refuses_a_start_on_an_overnight_or_fra_end():
    arguments = dict(today=dt.date(2024, 1, 2).toordinal(), kinds=[1], units=[int(_engine.MaturityUnit.OVERNIGHT)],
                     counts=[0], rates=[0.05], conventions=_engine.Conventions(), start_units=[3], start_counts=[1])
    with pytest.raises(ValueError, match="^an instrument with a start ends on a tenor or an end date"):
        _engine.build_curve(**arguments)


# A desk's front end in one curve: futures, a meeting-date OIS, lagged OIS from
# spot and a forward swap, on each interpolation.
FRONT_END = [Instrument("deposit", Overnight("ON"), 0.0531), Instrument("future", ContractMonth(1, 2024, 2), 94.685),
             Instrument("future", ContractMonth(3, 2024, 3), 94.80, convexity=0.0001),
             Instrument("ois", Dated(dt.date(2024, 6, 19), dt.date(2024, 9, 18)), 0.0510),
             Instrument("ois", T("2Y"), 0.046), Instrument("swap", Dated(T("2Y"), T("5Y")), 0.042)]


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
def test_futures_dated_and_lagged_quotes_build_one_curve(interpolation, tmp_path, capsys):
    settings = CurveSettings(today=dt.date(2024, 1, 2), market="usd-sofr", interpolation=interpolation)
    built, _ = assert_agrees_with_quantlib(FRONT_END, settings, last_year=2040)
    assert_matches_rebuilt_curves(FRONT_END, settings, [dt.date(2024, 2, 15), dt.date(2024, 8, 1),
                                                        dt.date(2027, 3, 1)])
    assert BuiltCurve.from_json(built.to_json()).pillars == built.pillars
    quotes = tmp_path / "quotes.csv"
    quotes.write_text("kind,maturity,rate,convexity\n"
                      + "".join(f"{i.kind},{i.maturity},{i.rate},{i.convexity if i.kind == 'future' else ''}\n"
                              for i in FRONT_END))
    arguments = ["--today", "2024-01-02", "--market", "usd-sofr", "--interpolation", interpolation]
    assert cli.main([str(quotes), *arguments, "--format", "csv"]) == 0
    output = tmp_path / "curve.csv"
    output.write_text(capsys.readouterr().out)
    assert read_quotes(output) == [p.instrument for p in built.pillars]
