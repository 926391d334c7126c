"""The quote risk of a curve: each pillar's zero rate and a date's discount
factor against each quote, exactly, through the bootstrap."""
import datetime as dt

from ostrel_curves import CurveSettings, quote_risk, sample_quotes

quotes = sample_quotes()[:6]
settings = CurveSettings(today=dt.date(2024, 1, 2))
table = quote_risk(quotes, settings, [dt.date(2024, 6, 3)])
frame = table.to_pandas()
# A zero rate moves in bp per bp of a quote; a discount factor in its own units per bp.
print(frame[frame["output"] == "zero_rate"].head(3).to_string(index=False))
print(frame[frame["output"] == "discount_factor"].tail(2).to_string(index=False))
