"""Pricing on built curves: trades, their flows, values and delta, books of trades, a curve's quotes repriced, trade files; quote risk; live curves."""
