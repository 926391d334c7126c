"""Discount and forecast curves from market quotes, bootstrapped by ostrel's
native curve engine.

Deposits, FRAs, swaps, OIS, one- and three-month futures and basis swaps, with
tenor or dated maturities, are solved in pillar order (or all at once for the
smooth interpolations) under a market preset's or the settings' own
conventions. A built curve answers discount factors, zero and forward rates,
values trades with their delta and DV01, and gives each quote's exact risk;
histories build a curve per date on every core. The ``ostrel-curve`` command
does the same from files.
"""
import importlib.metadata

# The installed distribution's release, whose one source is pyproject.toml.
__version__ = importlib.metadata.version("ostrel")

# Every wing above the model imports the engine gateway, which installs the
# engine's date arithmetic in the model (model.arithmetic) before any model
# object is made.
from ostrel_curves.batch.history import BatchResult, CurveResult, Failure, build_history
from ostrel_curves.curve import BuiltCurve, Pillar, build_curve
from ostrel_curves.engine import CurveBuildError
from ostrel_curves.model.compounding import Compounding
from ostrel_curves.model.dates import ContractMonth, Dated, Tenor
from ostrel_curves.model.quotes import (Instrument, QuoteError, read_history, read_quotes, sample_history,
                                        sample_quotes, stream_history)
from ostrel_curves.model.settings import CurveSettings
from ostrel_curves.pricing.live import LiveCurve
from ostrel_curves.pricing.portfolio import portfolio_delta, portfolio_value_and_delta
from ostrel_curves.pricing.risk import RiskTable, quote_risk
from ostrel_curves.pricing.trade_files import read_trades
from ostrel_curves.pricing.trades import Trade, TradeDelta, TradeError
from ostrel_curves.view import RateCurveView

# What the modules above the built curve give it (curve.EXTENSIONS): its saved
# form, its quotes repriced, its figure. Each sets its own as it is imported.
import ostrel_curves.saved  # noqa: F401,E402
import ostrel_curves.pricing.repricing  # noqa: F401,E402
import ostrel_curves.io.plot  # noqa: F401,E402

__all__ = [
    "BatchResult",
    "BuiltCurve",
    "Compounding",
    "ContractMonth",
    "CurveBuildError",
    "CurveResult",
    "CurveSettings",
    "Dated",
    "Failure",
    "Instrument",
    "LiveCurve",
    "Pillar",
    "QuoteError",
    "RateCurveView",
    "RiskTable",
    "Tenor",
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
