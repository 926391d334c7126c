"""The engine's enums and Conventions as Python sees them: members named and
numbered as in C++, with the names of ostrel's own conventions, and defaults
read from the engine's own struct."""
import datetime as dt

import pytest

import ostrel
from ostrel_curves import Compounding, CurveSettings
from ostrel_curves import _engine
from ostrel_curves.dates import OVERNIGHT, ContractMonth, ForwardMonths, Overnight, Tenor
from ostrel_curves.engine import encode
from ostrel_curves.model.names import DAY_COUNTS
from ostrel_curves.model.quotes import Instrument
from ostrel_curves.engine import engine_conventions


@pytest.mark.parametrize(
    "enum, names",
    [
        (_engine.DayCount, ["ACT360", "ACT365", "ACTACT", "BB30360", "US30360", "EB30360"]),
        (_engine.Compounding, ["SIMPLE", "ANNUAL", "SEMI_ANNUAL", "QUARTERLY", "MONTHLY", "WEEKLY", "CONTINUOUS"]),
        (_engine.BusinessDay, ["UNADJUSTED", "FOLLOWING", "MODIFIED_FOLLOWING", "PRECEDING", "MODIFIED_PRECEDING"]),
        (_engine.DateGeneration, ["BACKWARD", "FORWARD"]),
        (_engine.Interpolation, ["LINEAR_ZERO", "LOG_LINEAR_DISCOUNT", "NATURAL_CUBIC_ZERO",
                                  "NATURAL_LOG_CUBIC_DISCOUNT", "MONOTONE_CONVEX"]),
        (_engine.InstrumentKind, ["DEPOSIT", "SWAP", "FRA", "OIS", "FUTURE", "BASIS"]),
        (_engine.MaturityUnit, ["DAYS", "WEEKS", "MONTHS", "YEARS", "END_DATE", "OVERNIGHT", "FORWARD_MONTHS",
                                "IMM_QUARTER", "CALENDAR_MONTH"]),
    ],
    ids=lambda value: getattr(value, "__name__", None),
)
def test_enum_members_are_named_and_numbered_in_cpp_order(enum, names):
    members = enum.__members__
    assert list(members) == names
    assert [int(member) for member in members.values()] == list(range(len(names)))
    assert [member.name for member in members.values()] == names


def test_day_counts_and_compoundings_go_by_the_member_names_of_every_source():
    assert set(DAY_COUNTS) == {name for name in dir(ostrel.BDayCountConvention) if not name.startswith("_")}
    for name, member in _engine.Compounding.__members__.items():
        assert int(member) == Compounding[name].value == getattr(ostrel.BCompounding, name)


@pytest.mark.parametrize(
    "kind, maturity, unit",
    [
        ("deposit", Tenor(3, "D"), _engine.MaturityUnit.DAYS),
        ("deposit", Tenor(2, "W"), _engine.MaturityUnit.WEEKS),
        ("swap", Tenor(6, "M"), _engine.MaturityUnit.MONTHS),
        ("ois", Tenor(5, "Y"), _engine.MaturityUnit.YEARS),
        ("swap", dt.date(2030, 1, 4), _engine.MaturityUnit.END_DATE),
        ("deposit", Overnight(OVERNIGHT[0]), _engine.MaturityUnit.OVERNIGHT),
        ("fra", ForwardMonths(3, 6), _engine.MaturityUnit.FORWARD_MONTHS),
        ("future", ContractMonth(3, 2025, 3), _engine.MaturityUnit.IMM_QUARTER),
        ("future", ContractMonth(1, 2025, 2), _engine.MaturityUnit.CALENDAR_MONTH),
    ],
    ids=str,
)
def test_quote_codes_are_the_engine_members(kind, maturity, unit):
    kinds, units, _, _ = encode([Instrument(kind, maturity, 0.05)])
    assert list(units) == [int(unit)]
    assert list(kinds) == [int(_engine.InstrumentKind.__members__[kind.upper()])]


def test_conventions_default_to_the_plain_market():
    defaults = _engine.Conventions()
    plain = engine_conventions(CurveSettings(today=dt.date(2024, 1, 2)))
    for field in ("spot_lag_days", "spot_lag_business", "compounding", "time_basis", "deposit_day_count",
                  "fixed_day_count", "fixed_leg_months", "business_day", "end_of_month", "schedule",
                  "interpolation", "weekend_mask", "lo", "hi", "xtol", "payment_lag"):
        assert getattr(defaults, field) == getattr(plain, field), field
    assert defaults.holidays.tolist() == plain.holidays.tolist() == []
    assert isinstance(defaults.time_basis, _engine.DayCount) and defaults.time_basis == _engine.DayCount.ACT365
    assert defaults.compounding == _engine.Compounding.CONTINUOUS
    assert defaults.business_day == _engine.BusinessDay.UNADJUSTED


def test_conventions_give_back_the_members_they_were_made_with():
    made = _engine.Conventions(compounding=_engine.Compounding.QUARTERLY, time_basis=_engine.DayCount.ACTACT,
                               deposit_day_count=_engine.DayCount.EB30360, fixed_day_count=_engine.DayCount.US30360,
                               business_day=_engine.BusinessDay.MODIFIED_PRECEDING,
                               schedule=_engine.DateGeneration.FORWARD,
                               interpolation=_engine.Interpolation.LOG_LINEAR_DISCOUNT)
    assert (made.compounding, made.time_basis, made.deposit_day_count, made.fixed_day_count) == (
        _engine.Compounding.QUARTERLY, _engine.DayCount.ACTACT, _engine.DayCount.EB30360, _engine.DayCount.US30360)
    assert made.business_day == _engine.BusinessDay.MODIFIED_PRECEDING
    assert made.schedule == _engine.DateGeneration.FORWARD
    assert made.interpolation == _engine.Interpolation.LOG_LINEAR_DISCOUNT


@pytest.mark.parametrize("field", ["compounding", "time_basis", "deposit_day_count", "fixed_day_count",
                                   "business_day", "schedule", "interpolation"])
def test_enum_fields_refuse_plain_ints(field):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        _engine.Conventions(**{field: 0})


@pytest.mark.parametrize(
    "field, member, message",
    [
        ("deposit_day_count", _engine.DayCount(6), "deposit_day_count code 6 is outside 0 to 5"),
        ("business_day", _engine.BusinessDay(5), "business_day code 5 is outside 0 to 4"),
        ("schedule", _engine.DateGeneration(2), "schedule code 2 is outside 0 to 1"),
        ("interpolation", _engine.Interpolation(-1), "interpolation code -1 is outside 0 to 4"),
    ],
)
def test_members_beyond_each_enum_are_refused_by_its_size(field, member, message):
    with pytest.raises(ValueError, match=message):
        _engine.Conventions(**{field: member})
