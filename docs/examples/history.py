"""A history: one curve per date from the quotes of each date."""
import datetime as dt

from ostrel_curves import CurveSettings, build_history, sample_history

history = sample_history(dt.date(2024, 1, 2), 5)
result = build_history(history, CurveSettings(today=dt.date(2024, 1, 2)))
print(f"{len(result.curves)} curves, {len(result.failures)} failed")
frame = result.to_pandas()
ten_years = frame[frame["maturity"] == "10Y"]
print(ten_years[["date", "pillar_date", "zero_rate"]].to_string(index=False))
