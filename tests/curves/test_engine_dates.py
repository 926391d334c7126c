"""The engine's date arithmetic as Python calls it: the business-day test of
its calendars and the spot date under any settings."""
import datetime as dt

import numpy as np
import pytest

from ostrel_curves import CurveSettings
from ostrel_curves.model import calendars
from ostrel_curves import _engine
from ostrel_curves.engine import engine_conventions

LAST = dt.date.max.toordinal()


@pytest.mark.parametrize("name", ["target", "london", "sifma", "target+london", "weekends", "none"])
def test_business_days_are_the_holiday_calendars(name):
    calendar = calendars.holiday_calendar(name, 2023, 2025)
    days = [dt.date(2023, 1, 1) + dt.timedelta(days=k) for k in range(3 * 365 + 1)]
    engine = [_engine.is_business_day(day.toordinal(), calendar.holidays, calendar.weekend_mask) for day in days]
    # Read apart from the engine: HolidayCalendar.is_business_day asks the engine itself.
    holidays = set(calendar.holidays.tolist())
    assert engine == [not calendar.weekend_mask >> (day.toordinal() % 7) & 1 and day.toordinal() not in holidays
                      for day in days]
    assert engine.count(False) >= len(calendar.holidays)


@pytest.mark.parametrize(
    "ordinal, weekend_mask, expected",
    [
        (dt.date(2024, 3, 30).toordinal(), calendars.SATURDAY_SUNDAY, False),  # a Saturday
        (dt.date(2024, 3, 30).toordinal(), 0, True),
        (dt.date(2024, 3, 30).toordinal(), 1 << (dt.date(2024, 3, 30).toordinal() % 7), False),
        (dt.date(2024, 12, 25).toordinal(), 0, False),  # the holiday below
        (0, 0, False),  # outside the years 1 to 9999
        (LAST + 1, 0, False),
        (-(2**40), 0, False),
        (1, 0, True),
        (LAST, 0, True),
        (dt.date(2024, 3, 28).toordinal(), 0x7F, False),  # every weekday off
    ],
)
def test_business_day_by_weekday_holiday_and_range(ordinal, weekend_mask, expected):
    holidays = np.array([dt.date(2024, 12, 25).toordinal()], dtype=np.int32)
    assert _engine.is_business_day(ordinal, holidays, weekend_mask) is expected


@pytest.mark.parametrize(
    "holidays, weekend_mask, message",
    [
        ([739000, 738999], 0, "holidays must be ascending"),
        ([739000, 739000], 0, "holidays must be ascending"),
        ([0], 0, "holidays must be ascending day ordinals in the years 1 to 9999"),
        ([[739000]], 0, "holidays must be one-dimensional"),
        ([], 128, "weekend_mask must be 0 to 127, not 128"),
    ],
)
def test_malformed_calendars_are_refused(holidays, weekend_mask, message):
    with pytest.raises(ValueError, match=message):
        _engine.is_business_day(739000, np.array(holidays, dtype=np.int32), weekend_mask)


def business_days_after(day, count, calendar):
    """The `count`-th business day of `calendar` after `day`, counted from `day` whether or not it
    is one, or `day` rolled forward to a business day for a count of 0: read from the calendar's
    holidays and weekend apart from the engine, which settings.spot asks."""
    holidays = set(calendar.holidays.tolist())

    def next_business_day(day):
        while calendar.weekend_mask >> (day.toordinal() % 7) & 1 or day.toordinal() in holidays:
            day += dt.timedelta(days=1)
        return day

    if count == 0:
        return next_business_day(day)
    for _ in range(count):
        day = next_business_day(day + dt.timedelta(days=1))
    return day


@pytest.mark.parametrize("today", [dt.date(2024, 1, 2), dt.date(2024, 3, 30), dt.date(2023, 12, 30),
                                   dt.date(9999, 12, 29), dt.date(1, 1, 1)], ids=str)
@pytest.mark.parametrize("spot_lag", [0, 1, 2, 3, 10, 400])
@pytest.mark.parametrize(
    "choices",
    [
        {},  # the plain market: calendar days, unadjusted
        dict(calendar="weekends", spot_lag_unit="calendar"),  # then rolled forward to a weekday
        dict(calendar="none", spot_lag_unit="business"),
        dict(calendar="none", spot_lag_unit="business", business_day="modified-following"),
    ],
    ids=["plain", "weekends counted as calendar days", "business days without a calendar",
         "every day a business day to adjust to"],
)
def test_spot_of_calendar_day_settings_is_today_plus_the_lag(today, spot_lag, choices):
    settings = CurveSettings(today=dt.date(2024, 1, 2), spot_lag=spot_lag, **choices)
    expected = today.toordinal() + spot_lag
    if choices.get("calendar") == "weekends":  # rolled forward to a weekday
        while expected <= LAST and calendars.SATURDAY_SUNDAY >> (expected % 7) & 1:
            expected += 1
    ordinal = _engine.spot_date(today.toordinal(), engine_conventions(settings, 1, 9999))
    assert ordinal == (None if expected > LAST else expected)


@pytest.mark.parametrize("market", ["usd-sofr", "eur-estr", "gbp-sonia"])
@pytest.mark.parametrize("today", [dt.date(2024, 3, 27), dt.date(2024, 3, 29), dt.date(2024, 12, 24),
                                   dt.date(2024, 6, 29)], ids=str)
def test_spot_of_market_settings_is_the_settings_spot(market, today):
    settings = CurveSettings(today=today, market=market)
    calendar = calendars.holiday_calendar(settings.calendar, today.year, today.year + 1)
    assert settings.spot == business_days_after(today, settings.spot_lag, calendar)
    assert calendar.is_business_day(settings.spot)


@pytest.mark.parametrize("spot_lag_business", [False, True])
@pytest.mark.parametrize("lag", [LAST, 2**31, 2**40, 2**63 - 1])
def test_spot_lags_past_the_calendar_have_no_spot(spot_lag_business, lag):
    conventions = _engine.Conventions(spot_lag_days=lag, spot_lag_business=spot_lag_business,
                                      weekend_mask=calendars.SATURDAY_SUNDAY)
    assert _engine.spot_date(dt.date(2024, 1, 2).toordinal(), conventions) is None
    assert conventions.spot_lag_days == lag
