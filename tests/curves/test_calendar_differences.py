"""Where the holiday data of the holidays package and QuantLib's calendars
disagree over 2020 to 2060, on weekdays. Every known difference is listed
with the side that has the holiday and why; a new one fails the test, so that
a change of either side's data is looked at rather than taken as it comes."""
import datetime as dt

import pytest
import QuantLib as ql

from ostrel_curves.model.calendars import holiday_calendar
from oracles.peer_quantlib import ql_date

FIRST_YEAR, LAST_YEAR = 2020, 2060

# Our calendar name, QuantLib's calendar. QuantLib's default UK market is
# Settlement, the bank holidays of England and Wales; Exchange is the LSE's.
PEERS = {
    "sifma": ql.UnitedStates(ql.UnitedStates.SOFR),
    "target": ql.TARGET(),
    "london": ql.UnitedKingdom(ql.UnitedKingdom.Exchange),
    "GB-ENG": ql.UnitedKingdom(),
}

SIFMA_EARLY_CLOSE = ("Good Friday on a jobs-report day: SIFMA recommended an early close instead of a full one, "
                     "while QuantLib's SOFR calendar closes on every Good Friday")

# (date, the side that has it as a holiday: "holidays" or "QuantLib", why)
KNOWN_DIFFERENCES = {
    "sifma": [
        (dt.date(2021, 4, 2), "QuantLib", SIFMA_EARLY_CLOSE),
        (dt.date(2023, 4, 7), "QuantLib", SIFMA_EARLY_CLOSE),
        (dt.date(2026, 4, 3), "QuantLib", SIFMA_EARLY_CLOSE),
    ],
    "target": [],
    "london": [],
    "GB-ENG": [],
}


def quantlib_weekday_holidays(calendar: ql.Calendar) -> set[dt.date]:
    listed = ql.Calendar.holidayList(calendar, ql_date(dt.date(FIRST_YEAR, 1, 1)), ql_date(dt.date(LAST_YEAR, 12, 31)),
                                     False)
    return {dt.date(d.year(), d.month(), d.dayOfMonth()) for d in listed}


@pytest.mark.parametrize("name", PEERS)
def test_holiday_data_differs_from_quantlib_only_where_known(name):
    ours = {dt.date.fromordinal(int(o)) for o in holiday_calendar(name, FIRST_YEAR, LAST_YEAR).holidays}
    theirs = quantlib_weekday_holidays(PEERS[name])
    found = sorted((day, "holidays" if day in ours else "QuantLib") for day in ours ^ theirs)
    known = sorted((day, side) for day, side, _ in KNOWN_DIFFERENCES[name])
    assert found == known, f"{name} against {PEERS[name].name()}: differences {found}, known {known}"
