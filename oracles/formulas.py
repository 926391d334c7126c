"""The module's compounding and day-count formulas in plain Python, in the
operation order that fixes their rounding, evaluated by Python's floats and
libm: the module must give the same bits."""
import datetime as dt
import math

# Indexed by compounding code: SIMPLE, ANNUAL, SEMI_ANNUAL, QUARTERLY, MONTHLY,
# WEEKLY, CONTINUOUS.
RATE_TO_ACCRUAL = [
    lambda t, r: t * r + 1.0,
    lambda t, r: math.pow(1.0 + r, t),
    lambda t, r: math.pow(1.0 + r * 0.5, t + t),
    lambda t, r: math.pow(1.0 + r * 0.25, t * 4.0),
    lambda t, r: math.pow(1.0 + r / 12.0, t * 12.0),
    lambda t, r: math.pow(1.0 + r / 52.0, t * 52.0),
    lambda t, r: math.exp(t * r),
]
# A period of zero (either sign) has the rate zero, whatever the accrual.
ACCRUAL_TO_RATE = [
    lambda t, a: 0.0 if t == 0.0 else (a - 1.0) / t,
    lambda t, a: 0.0 if t == 0.0 else math.pow(a, 1.0 / t) - 1.0,
    lambda t, a: 0.0 if t == 0.0 else (math.pow(a, 1.0 / (t + t)) - 1.0) * 2,
    lambda t, a: 0.0 if t == 0.0 else (math.pow(a, 1.0 / (t * 4.0)) - 1.0) * 4.0,
    lambda t, a: 0.0 if t == 0.0 else (math.pow(a, 1.0 / (t * 12.0)) - 1.0) * 12.0,
    lambda t, a: 0.0 if t == 0.0 else (math.pow(a, 1.0 / (t * 52.0)) - 1.0) * 52.0,
    lambda t, a: 0.0 if t == 0.0 else math.log(a) / t,
]
_TABLE = [f for pair in zip(RATE_TO_ACCRUAL, ACCRUAL_TO_RATE) for f in pair]


def compounding_apply(comp, transform, t, v):
    """compounding_apply: transform 0 turns a rate into an accrual factor, 1 back."""
    if not (0 <= comp < 7 and 0 <= transform < 2):
        raise ValueError("code out of range")
    return _TABLE[comp * 2 + transform](t, v)


def _year_length(year):
    return dt.date(year + 1, 1, 1).toordinal() - dt.date(year, 1, 1).toordinal()


def _last_day(day):
    following = dt.date(day.year + day.month // 12, day.month % 12 + 1, 1)
    return (following - dt.timedelta(days=1)).day


def _thirty(d1, day1, d2, day2):
    return ((d2.month - d1.month) / 12.0 + (d2.year - d1.year)) + (day2 - day1) / 360.0


def _bb(d1, d2):
    a = 30 if d1.day == 31 else d1.day
    return _thirty(d1, a, d2, 30 if d2.day == 31 and a == 30 else d2.day)


def _us(d1, d2):
    if d1 == d2:
        return 0.0
    a = 30 if d1.day == _last_day(d1) else d1.day
    return _thirty(d1, a, d2, 30 if d2.day == 31 and a == 30 else d2.day)


def _eb(d1, d2):
    return _thirty(d1, 30 if d1.day == 31 else d1.day, d2, 30 if d2.day == 31 else d2.day)


def _actact(d1, d2):
    if d1.year == d2.year:
        return (d2.toordinal() - d1.toordinal()) / _year_length(d1.year)
    a = (dt.date(d1.year + 1, 1, 1).toordinal() - d1.toordinal()) / _year_length(d1.year)
    b = (dt.date(d2.year + 1, 1, 1).toordinal() - d2.toordinal()) / _year_length(d2.year)
    return (a - b) + (d2.year - d1.year)


# BDayCountConvention's functions by name.
DAY_COUNTS = {
    "ACT360": lambda d1, d2: (d2.toordinal() - d1.toordinal()) / 360.0,
    "ACT365": lambda d1, d2: (d2.toordinal() - d1.toordinal()) / 365.0,
    "ACTACT": _actact,
    "BB30360": _bb,
    "US30360": _us,
    "EB30360": _eb,
}
