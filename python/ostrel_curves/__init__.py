"""Discount curves from market quotes, bootstrapped with ostrel.

Deposits, FRAs, par swaps and OIS are solved in pillar order by the curve
engine (``ostrel_curves._engine``), with the objectives and solver of
``ostrel.bootstrap_cash_deposit`` and ``ostrel.bootstrap_swap`` (or their
log-linear-discount counterparts); dates follow the settings' market
conventions (``ostrel_curves.model.markets``), unadjusted calendar days by default.
"""
from ostrel_curves.engine import CurveBuildError  # the engine gateway first: it installs the model's date arithmetic
from ostrel_curves.curve import BuiltCurve, Pillar, build_curve
from ostrel_curves.model.compounding import Compounding
from ostrel_curves.history import BatchResult, CurveResult, Failure, build_history
from ostrel_curves.live import LiveCurve
from ostrel_curves.model.quotes import (Instrument, QuoteError, read_history, read_quotes, sample_history,
                                        sample_quotes, stream_history)
from ostrel_curves.risk import RiskTable, quote_risk
from ostrel_curves.model.settings import CurveSettings
from ostrel_curves.trades import Trade, TradeDelta, TradeError, portfolio_delta, portfolio_value_and_delta, read_trades
from ostrel_curves.view import RateCurveView

__all__ = [
    "BatchResult",
    "BuiltCurve",
    "Compounding",
    "CurveBuildError",
    "CurveResult",
    "CurveSettings",
    "Failure",
    "Instrument",
    "LiveCurve",
    "Pillar",
    "QuoteError",
    "RateCurveView",
    "RiskTable",
    "Trade",
    "TradeDelta",
    "TradeError",
    "build_curve",
    "build_history",
    "portfolio_delta",
    "portfolio_value_and_delta",
    "quote_risk",
    "read_history",
    "read_quotes",
    "read_trades",
    "sample_history",
    "sample_quotes",
    "stream_history",
]
