"""The spot date against QuantLib's calendar arithmetic, and the holidays a
build is given: every day its dates step onto is a day whose holidays it
knows, or the build fails naming that day."""
import datetime as dt
import json

import numpy as np
import pytest
import QuantLib as ql
from sample_inputs import write_quotes

from ostrel_curves import CurveSettings, build_curve, cli, sample_quotes
from ostrel_curves.model import calendars
from ostrel_curves import _engine
from ostrel_curves.engine import describe, encode
from ostrel_curves.model.quotes import parse_quotes
from ostrel_curves.engine import engine_conventions
from oracles.peer_quantlib import ql_date, py_date, quantlib_calendar

# Weekends, Easter (Good Friday and Easter Monday closed in TARGET and London),
# the turn of the year, a US holiday on a Monday, and ordinary weekdays.
TODAYS = [dt.date(2024, 3, 27) + dt.timedelta(days=k) for k in range(9)] + [
    dt.date(2024, 12, 20) + dt.timedelta(days=k) for k in range(15)] + [
    dt.date(2024, 1, 12), dt.date(2024, 1, 13), dt.date(2024, 1, 15), dt.date(2024, 5, 25), dt.date(2024, 6, 29),
    dt.date(2024, 7, 4), dt.date(2024, 8, 26)]


@pytest.mark.parametrize("calendar", ["target", "sifma", "london", "weekends"])
@pytest.mark.parametrize("business_day", ["modified-following", "preceding", "unadjusted"])
@pytest.mark.parametrize("unit", ["business", "calendar"])
def test_spot_is_quantlibs_advance_from_today(calendar, business_day, unit):
    """A business-day lag is QuantLib's advance(today, n, Days) (today rolled
    forward for n = 0); a calendar-day lag is today + n rolled following;
    neither depends on the instruments' business-day rule."""
    peer = quantlib_calendar(calendar, 2024, 2026)
    for lag in (0, 1, 2, 3, 5):
        for today in TODAYS:
            settings = CurveSettings(today=today, calendar=calendar, business_day=business_day, spot_lag=lag,
                                     spot_lag_unit=unit)
            if unit == "business":
                expected = py_date(peer.advance(ql_date(today), lag, ql.Days))
            else:
                expected = py_date(peer.adjust(ql_date(today + dt.timedelta(days=lag)), ql.Following))
            assert (today, lag, settings.spot) == (today, lag, expected)
            assert settings.spot >= today


@pytest.mark.parametrize("market", ["usd-sofr", "eur-estr", "gbp-sonia"])
def test_market_spot_from_a_weekend_counts_from_today(market):
    settings = CurveSettings(today=dt.date(2024, 3, 30), market=market, spot_lag=2)  # Saturday before Easter
    # Monday is Easter Monday in TARGET and London, a business day for SIFMA.
    expected = dt.date(2024, 4, 2) if market == "usd-sofr" else dt.date(2024, 4, 3)
    assert settings.spot == expected


def test_calendar_day_lag_of_zero_never_puts_spot_before_today(tmp_path, capsys):
    # Good Friday, a SIFMA holiday, under modified following would roll back to Thursday.
    assert cli.main(["examples/sofr_quotes.csv", "--market", "usd-sofr", "--spot-lag-unit", "calendar",
                     "--spot-lag", "0", "--today", "2024-03-29", "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    assert document["spot"] == "2024-04-01"
    assert min(pillar["date"] for pillar in document["pillars"]) > "2024-04-01"


@pytest.mark.parametrize("interpolation", ["linear-zero", "log-linear-discount"])
def test_saturday_today_with_a_one_day_lag_builds_the_sample_curve(interpolation):
    quotes = sample_quotes()
    settings = CurveSettings(today=dt.date(2024, 3, 30), calendar="target", business_day="modified-following",
                             spot_lag=1, interpolation=interpolation)
    curve = build_curve(quotes, settings)
    assert settings.spot == dt.date(2024, 4, 2)  # Monday is Easter Monday
    first = min(curve.pillars, key=lambda pillar: pillar.date)
    # The first deposit's zero rate is its quote's, near enough: a wrong spot
    # made it 7.53% for a 5.31% quote.
    assert abs(first.zero_rate - first.instrument.rate) < 0.002


def quotes_of(rows):
    return parse_quotes("kind,maturity,rate\n" + "".join(f"{k},{m},{r}\n" for k, m, r in rows), "quotes")


def test_spot_lag_past_the_holidays_first_resolved_is_counted_on_real_holidays(tmp_path, capsys):
    quotes = write_quotes(tmp_path / "one.csv", "deposit,1W,0.03")
    assert cli.main([quotes, "--today", "2024-01-02", "--calendar", "target", "--business-day", "following",
                     "--spot-lag", "822", "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    # 2024-01-02 + 822 days is Good Friday 2026; Easter Monday is closed too.
    assert document["spot"] == "2026-04-07"
    target = quantlib_calendar("target", 2024, 2027)
    assert cli.main([quotes, "--today", "2024-01-02", "--calendar", "target", "--spot-lag", "822",
                     "--spot-lag-unit", "business", "--format", "json"]) == 0
    document = json.loads(capsys.readouterr().out)
    assert document["spot"] == py_date(target.advance(ql_date(dt.date(2024, 1, 2)), 822, ql.Days)).isoformat()


def every_day_closed(path, first_year, last_year):
    days = np.arange(dt.date(first_year, 1, 1).toordinal(), dt.date(last_year, 12, 31).toordinal() + 1)
    path.write_text("date\n" + "\n".join(dt.date.fromordinal(int(day)).isoformat() for day in days) + "\n")
    return str(path)


def test_a_calendar_closed_every_day_is_named_as_such(tmp_path, capsys):
    closed = every_day_closed(tmp_path / "closed.csv", 2000, 2099)
    quotes = write_quotes(tmp_path / "q.csv", "deposit,1W,0.03", "deposit,2W,0.031")
    assert cli.main([quotes, "--today", "2024-01-02", "--calendar", closed, "--business-day",
                     "modified-following", "--format", "json"]) == 1
    captured = capsys.readouterr()
    assert captured.out == ""
    assert f"the calendar '{closed}' has no business day from 2024-01-01 to " in captured.err


def test_a_month_without_a_business_day_is_named(tmp_path, capsys):
    closed = every_day_closed(tmp_path / "closed.csv", 2024, 2024)
    path = tmp_path / "february.csv"
    path.write_text("date\n" + "\n".join(line for line in open(closed).read().split("\n")[1:]
                                         if line.startswith("2024-02")) + "\n")
    quotes = write_quotes(tmp_path / "q.csv", "deposit,1M,0.03", "swap,2Y,0.031")
    assert cli.main([quotes, "--today", "2024-01-31", "--calendar", str(path), "--business-day",
                     "modified-following", "--end-of-month", "--spot-lag", "0"]) == 1
    err = capsys.readouterr().err
    assert "has no business day between 2024-02-01 and 2024-02-29" in err
    assert "9999-12-31" not in err


def test_a_day_outside_the_holiday_years_fails_the_build_naming_it():
    settings = CurveSettings(today=dt.date(2024, 12, 20), calendar="target", spot_lag=10,
                             spot_lag_unit="business", business_day="following")
    conventions = engine_conventions(settings, 2024, 2024)  # the holidays of 2024 alone
    assert (conventions.first_holiday_year, conventions.last_holiday_year) == (2024, 2024)
    quotes = quotes_of([("deposit", "1M", 0.03)])
    failure = _engine.build_curve(settings.today.toordinal(), *encode(quotes), conventions)
    assert failure.code == _engine.FailureCode.OUTSIDE_HOLIDAYS
    assert failure.end_date == dt.date(2025, 1, 1).toordinal()  # the first day past the holidays' years
    message, cause = describe(failure, quotes, settings.today, settings)
    assert message == ("curve of 2024-12-20: its spot date reach 2025-01-01, outside the years 2024 to 2024 "
                       "whose holidays the calendar 'target' was resolved for")
    with pytest.raises(ValueError, match="the spot date steps onto 2025-01-01, outside the holiday years 2024"):
        _engine.spot_date(settings.today.toordinal(), conventions)


@pytest.mark.parametrize("rows, instrument, day", [
    ([("deposit", "1W", 0.03), ("deposit", "1Y", 0.031)], 1, dt.date(2025, 12, 12)),  # spot + 1Y, to adjust
    ([("deposit", "1W", 0.03), ("swap", "2Y", 0.031)], 1, dt.date(2026, 12, 12)),
    ([("deposit", "15D", 0.03)], 0, dt.date(2025, 1, 1)),  # business days walked past the year's end
])
def test_an_instrument_reaching_outside_the_holiday_years_is_named(rows, instrument, day):
    settings = CurveSettings(today=dt.date(2024, 12, 10), calendar="target", business_day="following",
                             spot_lag=2, spot_lag_unit="business")
    conventions = engine_conventions(settings, 2024, 2024)
    quotes = quotes_of(rows)
    failure = _engine.build_curve(settings.today.toordinal(), *encode(quotes), conventions)
    assert failure.code == _engine.FailureCode.OUTSIDE_HOLIDAYS
    assert failure.instrument == instrument
    assert dt.date.fromordinal(failure.end_date) == day
    # With the years the build needs, the same quotes build.
    assert isinstance(build_curve(quotes, settings).pillars, list)


def test_weekends_alone_know_every_year():
    calendar = calendars.holiday_calendar("weekends", 2024, 2024)
    assert calendar.known_years == (1, 9999)
    settings = CurveSettings(today=dt.date(2024, 1, 2), calendar="weekends", spot_lag=4000,
                             spot_lag_unit="business")
    conventions = engine_conventions(settings, 2024, 2024)
    assert _engine.spot_date(settings.today.toordinal(), conventions) == settings.spot.toordinal()
    assert settings.spot.year == 2039
