import datetime as dt
import os

import numpy as np
import pytest

from ostrel_curves.model.calendars import SATURDAY_SUNDAY, HolidayCalendar, HolidayFileError, holiday_calendar

D = dt.date


def dates(calendar: HolidayCalendar) -> list[dt.date]:
    return [D.fromordinal(int(o)) for o in calendar.holidays]


@pytest.mark.parametrize(
    "name, day, business",
    [
        ("sifma", D(2024, 3, 29), False),  # Good Friday
        ("sifma", D(2023, 4, 7), True),  # Good Friday with an early close only
        ("sifma", D(2024, 10, 14), False),  # Columbus Day: the bond market closes, stock exchanges do not
        ("sifma", D(2024, 11, 28), False),  # Thanksgiving
        ("sifma", D(2021, 6, 18), True),  # Juneteenth counts from 2022 ...
        ("sifma", D(2022, 6, 20), False),  # ... observed on Monday when it falls on a Sunday
        ("sifma", D(2021, 12, 24), False),  # Christmas on a Saturday is observed on Friday
        ("sifma", D(2022, 12, 26), False),  # ... and on Monday when on a Sunday
        ("SIFMA", D(2025, 1, 1), False),  # names are case-insensitive
        ("target", D(2024, 4, 1), False),  # Easter Monday
        ("target2", D(2024, 5, 1), False),  # Labour Day
        ("target", D(2024, 12, 26), False),
        ("target", D(2024, 5, 9), True),  # Ascension: a holiday in several member states, not for TARGET2
        ("target", D(2024, 12, 24), True),
        ("london", D(2024, 12, 26), False),  # Boxing Day
        ("london", D(2021, 12, 28), False),  # Boxing Day on a Sunday: a substitute day after Monday's
        ("london", D(2022, 9, 19), False),  # a one-off: the state funeral
        ("london", D(2024, 3, 29), False),  # Good Friday
        ("GB-ENG", D(2023, 5, 8), False),  # a one-off: the coronation
        ("GB-ENG", D(2024, 1, 2), True),
        ("GB-SCT", D(2024, 1, 2), False),  # Scotland's second of January
        ("gb-sct", D(2024, 12, 2), False),  # St Andrew's Day on a Saturday, observed on Monday
        ("US", D(2021, 6, 18), False),  # federal Juneteenth, observed from 2021
        ("DE", D(2024, 10, 3), False),  # German Unity Day
        ("XNYS", D(2024, 10, 14), True),  # a market code of the holidays package
        ("weekends", D(2024, 12, 25), True),
        ("weekends", D(2024, 12, 28), False),  # a Saturday
        ("none", D(2024, 12, 28), True),
        ("none", D(2024, 12, 29), True),
    ],
)
def test_named_calendars_know_the_well_known_holidays(name, day, business):
    assert holiday_calendar(name, 2020, 2026).is_business_day(day) is business


def test_a_calendar_is_a_sorted_read_only_array_of_weekday_holidays_within_its_years():
    calendar = holiday_calendar("sifma", 2022, 2023)
    assert calendar.holidays.dtype == np.int32
    assert list(calendar.holidays) == sorted(set(calendar.holidays))
    assert {d.year for d in dates(calendar)} == {2022, 2023}
    assert all(d.weekday() < 5 for d in dates(calendar))  # 2022-01-01 and 2023-11-11 fall on a Saturday
    assert D(2022, 1, 1) not in dates(calendar) and D(2023, 1, 2) in dates(calendar)
    assert calendar.weekend_mask == SATURDAY_SUNDAY
    with pytest.raises(ValueError):
        calendar.holidays[0] = 0


def test_weekend_mask_counts_by_ordinal_modulo_seven():
    saturday, sunday = D(2024, 6, 1), D(2024, 6, 2)
    assert {saturday.toordinal() % 7, sunday.toordinal() % 7} == {6, 0}
    assert SATURDAY_SUNDAY == 1 << 6 | 1 << 0
    assert holiday_calendar("none", 2024, 2024).weekend_mask == 0


def test_resolved_calendars_are_cached_by_name_and_years():
    assert holiday_calendar("target", 2020, 2030) is holiday_calendar("target", 2020, 2030)
    assert holiday_calendar("target", 2020, 2030) is not holiday_calendar("target", 2020, 2031)


def test_a_joint_calendar_holds_the_holidays_of_each():
    joint = holiday_calendar("sifma+GB-ENG", 2024, 2024)
    assert joint.name == "sifma+GB-ENG"
    assert set(dates(joint)) == set(dates(holiday_calendar("sifma", 2024, 2024))) | set(
        dates(holiday_calendar("GB-ENG", 2024, 2024)))
    assert not joint.is_business_day(D(2024, 8, 26))  # England's summer bank holiday
    assert not joint.is_business_day(D(2024, 9, 2))  # US Labor Day
    as_list = holiday_calendar(["sifma", "GB-ENG"], 2024, 2024)
    assert list(as_list.holidays) == list(joint.holidays) and as_list.weekend_mask == joint.weekend_mask


def test_a_joint_calendar_has_the_weekend_of_any():
    joint = holiday_calendar(" none + target ", 2024, 2024)
    assert joint.weekend_mask == SATURDAY_SUNDAY
    assert not joint.is_business_day(D(2024, 6, 1))


@pytest.fixture
def holiday_file(tmp_path):
    path = tmp_path / "desk holidays.csv"
    path.write_text("date,name\n2024-07-15,desk offsite\n2024-07-13,on a Saturday\n2023-12-27,a year early\n")
    return path


def test_a_holiday_file_adds_its_dates_within_the_years(holiday_file):
    calendar = holiday_calendar(holiday_file, 2024, 2024)
    assert dates(calendar) == [D(2024, 7, 15)]
    assert not calendar.is_business_day(D(2024, 7, 15)) and calendar.is_business_day(D(2024, 7, 16))
    joint = holiday_calendar(f"target+{holiday_file}", 2024, 2024)
    assert D(2024, 7, 15) in dates(joint) and D(2024, 12, 26) in dates(joint)
    assert holiday_calendar([os.fspath(holiday_file), "none"], 2024, 2024).weekend_mask == SATURDAY_SUNDAY


def test_an_edited_holiday_file_is_read_again(holiday_file):
    assert dates(holiday_calendar(holiday_file, 2024, 2024)) == [D(2024, 7, 15)]
    holiday_file.write_text("date\n2024-07-16\n2024-07-17\n")
    assert dates(holiday_calendar(holiday_file, 2024, 2024)) == [D(2024, 7, 16), D(2024, 7, 17)]


@pytest.mark.parametrize(
    "text, message",
    [
        ("day\n2024-07-15\n", r"holidays\.csv, line 1: missing column\(s\) date"),
        ("date\n2024-07-15\n2024-13-01\n", r"holidays\.csv, line 3, field 'date': '2024-13-01' is not a date"),
        ("date,name\n,blank\n", r"holidays\.csv, line 2, field 'date': empty"),
        ("date\n", r"holidays\.csv: no holiday dates"),
        (b"date\n\xff\n", r"holidays\.csv: cannot be read"),
    ],
)
def test_a_bad_holiday_file_is_reported_with_its_line_and_field(tmp_path, text, message):
    path = tmp_path / "holidays.csv"
    if isinstance(text, bytes):
        path.write_bytes(text)
    else:
        path.write_text(text)
    with pytest.raises(HolidayFileError, match=message):
        holiday_calendar(str(path), 2024, 2024)


def test_a_missing_holiday_file_is_reported(tmp_path):
    with pytest.raises(HolidayFileError, match=r"nowhere\.csv: cannot be read"):
        holiday_calendar(f"target+{tmp_path / 'nowhere.csv'}", 2024, 2024)


@pytest.mark.parametrize(
    "name, message",
    [
        ("tokyo", r"unknown calendar 'tokyo': expected sifma, target, target2, london, weekends, none, "
                  r"a market code \(.*XECB.*XLON.*XSIF.*\), a country code"),
        ("sifma+ZZ", r"unknown calendar 'ZZ'"),
        ("GB-XYZ", r"unknown calendar 'GB-XYZ': GB has the subdivisions ENG, NIR, SCT, WLS"),
        # A dash with nothing after it names no subdivision: not the whole country.
        ("US-", r"unknown calendar 'US-'"),
        ("sifma+gb-", r"unknown calendar 'gb-'"),
        ("sifma+", r"empty calendar name"),
        ([], r"empty calendar name"),
    ],
)
def test_an_unknown_name_lists_what_is_accepted(name, message):
    with pytest.raises(ValueError, match=message):
        holiday_calendar(name, 2024, 2024)


@pytest.mark.parametrize(
    "first, last, message",
    [
        (0, 2024, r"first_year must be a year from 1 to 9999, not 0"),
        (2024, 10000, r"last_year must be a year from 1 to 9999, not 10000"),
        (2024.0, 2025, r"first_year must be a year .* not 2024\.0"),
        (True, 2025, r"first_year must be a year .* not True"),
        (2025, 2024, r"the years 2025 to 2024 are empty"),
    ],
)
def test_a_bad_year_range_is_refused(first, last, message):
    with pytest.raises(ValueError, match=message):
        holiday_calendar("target", first, last)


def test_weekends_and_files_cover_every_year_of_dates(tmp_path):
    path = tmp_path / "holidays.csv"
    path.write_text("date\n0001-01-01\n9999-12-31\n")
    calendar = holiday_calendar(["weekends", path], 1, 9999)
    assert dates(calendar) == [D(1, 1, 1), D(9999, 12, 31)]  # a Monday and a Friday
    assert not calendar.is_business_day(D(9999, 12, 31)) and calendar.is_business_day(D(9999, 12, 30))


@pytest.mark.parametrize(
    "name, first, last, message",
    [
        ("target", 1998, 2024, r"the holiday data of XECB covers the years 1999 to 2100, not 1998 to 2024"),
        ("weekends+sifma", 2024, 2101, r"the holiday data of XSIF covers the years 1996 to 2100, not 2024 to 2101"),
        ("GB-ENG", 2100, 2101, r"the holiday data of GB-ENG covers the years \d+ to 2100, not 2100 to 2101"),
    ],
)
def test_years_beyond_the_holiday_data_are_refused(name, first, last, message):
    with pytest.raises(ValueError, match=message):
        holiday_calendar(name, first, last)


def test_the_last_year_of_the_holiday_data_resolves():
    assert not holiday_calendar("target", 1999, 2100).is_business_day(D(2100, 3, 29))  # Easter Monday


@pytest.mark.parametrize("day", [D(2023, 12, 31), D(2025, 1, 1)])
def test_a_day_outside_the_years_is_refused(day):
    with pytest.raises(ValueError, match=rf"{day} is outside the years 2024 to 2024 of the calendar 'target'"):
        holiday_calendar("target", 2024, 2024).is_business_day(day)
