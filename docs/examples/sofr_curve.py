"""A SOFR curve from futures and OIS, as a desk quotes its front end."""
import datetime as dt
from pathlib import Path

from ostrel_curves import CurveSettings, build_curve, read_quotes

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"

quotes = read_quotes(EXAMPLES / "sofr_futures_quotes.csv")
curve = build_curve(quotes, CurveSettings(today=dt.date(2024, 1, 2), market="usd-sofr"))
print(repr(curve))
for pillar in curve.pillars[:4]:
    print(f"{pillar.instrument!s:<16} {pillar.date}  zero {pillar.zero_rate:.6%}  "
          f"DF {pillar.discount_factor:.8f}")
# Rates are decimals in the curve's compounding
# (continuous, ACT/365 under every preset).
print(f"5Y discount factor {curve.discount_factor(dt.date(2029, 1, 4)):.8f}")
forward = curve.forward_rate(dt.date(2025, 1, 2), dt.date(2026, 1, 2))
print(f"1Y forward in 1Y   {forward:.6%}")
