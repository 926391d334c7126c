"""Calls ostrel on sample inputs and prints the results."""
import datetime as dt
import enum

import ostrel_core  # the core object library's types come first
import ostrel


class Compounding(enum.Enum):
    SIMPLE = 0
    ANNUAL = 1
    SEMI_ANNUAL = 2
    QUARTERLY = 3
    MONTHLY = 4
    WEEKLY = 5
    CONTINUOUS = 6


today = dt.date(2024, 1, 2)
act365 = ostrel.BDayCountConvention.ACT365

print("Day counts, 2024-01-02 to 2024-07-02:")
for name in ["ACT360", "ACT365", "ACTACT", "BB30360", "US30360", "EB30360"]:
    print(f"  {name:8} {getattr(ostrel.BDayCountConvention, name)(today, dt.date(2024, 7, 2)):.12f}")

print("Accrual of 5% over 2 years:")
for member in Compounding:
    print(f"  {member.name:12} {ostrel.compounding_apply(member.value, 0, 2.0, 0.05):.12f}")

# A curve from a 6-month deposit at 5.10% (simple, ACT/360) and a 2-year
# annual swap at 4.60% (30/360), in continuous zero rates on ACT/365.
curve = ostrel_core.BDateCurve(beginning_of_time=today)
bot = today.toordinal()
end_6m = dt.date(2024, 7, 2)
ostrel.bootstrap_cash_deposit(
    curve, bot, end_6m.toordinal(), acc_start=1.0, t_today_end=act365(today, end_6m),
    t_start_end=ostrel.BDayCountConvention.ACT360(today, end_6m), comp=Compounding.CONTINUOUS,
    quot_comp=Compounding.SIMPLE, quote=0.051, lo=-0.5, hi=0.5, xtol=1e-14,
)

traits = ostrel_core.BTraitableClass("RateCurve", ["bcurve", "dc_convention", "compounding"])
rate_curve = ostrel_core.BTraitable(traits, bcurve=curve, dc_convention=act365, compounding=Compounding.CONTINUOUS)
pay_1y, pay_2y = dt.date(2025, 1, 2), dt.date(2026, 1, 2)
r_last = curve.value(end_6m)
weight = (pay_1y.toordinal() - end_6m.toordinal()) / (pay_2y.toordinal() - end_6m.toordinal())
ostrel.bootstrap_swap(
    curve, bot, pay_2y.toordinal(), t_today_last=act365(today, pay_2y), annuity_const=0.0,
    last_dc_frac=ostrel.BDayCountConvention.BB30360(pay_1y, pay_2y), df_spot=1.0, comp=Compounding.CONTINUOUS,
    quote=0.046, lo=-0.5, hi=0.5, xtol=1e-14,
    gap_dc_fracs=[ostrel.BDayCountConvention.BB30360(today, pay_1y)], gap_t_todays=[act365(today, pay_1y)],
    gap_fracs=[weight], r_fixed=r_last,
)

print("Curve points (date, continuous zero rate, discount factor):")
for key, rate in zip(curve.keys, curve.values):
    day = dt.date.fromordinal(key)
    print(f"  {day}  {rate:.10f}  {ostrel.BRateCurve.discount_factor(rate_curve, day):.12f}")
print("Product of 1..10:", ostrel.product(range(1, 11)))
