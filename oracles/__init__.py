"""What the tests and the benchmarks check ostrel against: the compounding and
day-count formulas and the Brent iteration in plain Python, the bootstrap
objectives, the curve built step by step with the module's routines, the same
curves built by QuantLib, and the engine's history arguments. Tests and
benchmarks import from here; nothing here imports either of them."""
