"""The model: dates and maturities, quotes and their files, settings and market
presets, holiday calendars, the names of the engine's choices, the kinds
table, and the plain records, frames and notebook tables of what the package
makes. It imports nothing of the package above it, and no engine: the engine
gateway installs its date arithmetic (model.arithmetic)."""
