"""Record the outputs of a broad corpus of curves, risk, trades, live curves,
histories, saved curves, failures and command runs, and compare a later build
against the record bit for bit.

    python scripts/corpus.py record FILE.json
    python scripts/corpus.py compare FILE.json

(FILE.json.gz for a gzip file.) Every float is kept as float.hex(), so the
comparison is exact, a zero's sign included; text (command output, saved-curve
JSON, error messages) is kept verbatim, but for the release numbers that saved
JSON names. The corpus reads only names importable from the top-level package
``ostrel_curves`` (every maturity is given as the text a quote file writes, so
no maturity type is imported) and runs the ``ostrel-curve`` command beside
this Python, so that it survives the package's modules moving.

compare exits 0 when every recorded value is identical, else 1 after listing
the first differences by case and key with both values.
"""
import argparse
import datetime as dt
import gzip
import hashlib
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Any, Callable

import numpy as np

from ostrel_curves import (BuiltCurve, Compounding, CurveSettings, Instrument, LiveCurve, RiskTable, Trade,
                           build_curve, build_history, portfolio_delta, portfolio_value_and_delta, quote_risk,
                           read_history, read_quotes, read_trades, sample_history, sample_quotes,
                           stream_history)

ROOT = Path(__file__).resolve().parents[1]
EXAMPLES = ROOT / "examples"
SAVED_CURVES = ROOT / "tests" / "curves" / "saved_curves"
FORMAT = 1
SHOWN_DIFFERENCES = 20

INTERPOLATIONS = ["linear-zero", "log-linear-discount", "natural-cubic-zero", "natural-log-cubic-discount",
                  "monotone-convex"]
LOCAL_INTERPOLATIONS = INTERPOLATIONS[:2]
PRESETS = ["plain", "usd-sofr", "eur-estr", "gbp-sonia", "eur-euribor6m", "eur-euribor3m"]
# Saved JSON names the releases that wrote it: a version bump is not a change of output.
VERSION_FIELDS = re.compile(r'("(?:ostrel|holidays)_version": )"[^"]*"')


# ---------------------------------------------------------------- encoding

def enc(value: Any) -> Any:
    """A JSON value that keeps every bit: floats as hex, dates as ISO text."""
    if value is None or isinstance(value, (bool, str)):
        return value
    if isinstance(value, (int, np.integer)):
        return int(value)
    if isinstance(value, (float, np.floating)):
        return "f" + float(value).hex()
    if isinstance(value, dt.date):
        return "d" + value.isoformat()
    if isinstance(value, np.ndarray):
        return [enc(v) for v in value.tolist()] if value.ndim else enc(value.item())
    if isinstance(value, (list, tuple)):
        return [enc(v) for v in value]
    if isinstance(value, dict):
        return {str(k): enc(v) for k, v in value.items()}
    if isinstance(value, Instrument):
        return quote_text(value)
    if isinstance(value, Compounding):
        return value.name
    return "r" + repr(value)


def quote_text(quote: Instrument) -> str:
    return f"{quote.kind} {quote.maturity} {float(quote.rate).hex()} {float(quote.convexity).hex()}"


def masked(text: str) -> str:
    return VERSION_FIELDS.sub(r'\1"<version>"', text)


def error_text(error: BaseException) -> str:
    return f"{type(error).__name__}: {error}"


# ---------------------------------------------------------------- helpers

def settings_of(today: dt.date, **fields: Any) -> CurveSettings:
    return CurveSettings(today=today, **fields)


def grid(today: dt.date, years: int = 50) -> list[dt.date]:
    """Dates after today in increasing order: days, months, then years, with month and year ends."""
    days = [1, 2, 7, 14, 30, 31, 60, 91, 92, 182, 183, 273, 365, 366, 548, 730]
    dates = {today + dt.timedelta(days=d) for d in days}
    dates |= {dt.date(today.year + k, 12, 31) for k in range(0, years + 1, 3)}
    dates |= {dt.date(today.year + k, 1, 1) for k in range(1, years + 2, 4)}
    dates |= {today.replace(year=today.year + k, day=min(today.day, 28)) for k in (3, 5, 7, 10, 15, 20, 30, 40, 50)
              if k <= years}
    return sorted(d for d in dates if d > today)


def curve_values(built: Any, today: dt.date, years: int = 50) -> dict[str, Any]:
    """Pillars and queries of a built curve (or a history's curve result)."""
    dates = grid(today, years)
    out: dict[str, Any] = {
        "pillars": [[quote_text(p.instrument), p.date, p.zero_rate, p.discount_factor] for p in built.pillars],
        "discount_factors": built.discount_factors(dates),
        "zero_rates": built.zero_rates(dates),
        "forward_rates": built.forward_rates(dates),
    }
    if isinstance(built, BuiltCurve):
        probe = dates[len(dates) // 3]
        out["discount_factor_one"] = built.discount_factor(probe)
        out["zero_rate_one"] = built.zero_rate(probe)
        out["forward_rate_one"] = built.forward_rate(dates[2], probe)
    return out


def risk_values(table: RiskTable, records: bool = False) -> dict[str, Any]:
    """The table's matrices; its long records (the same numbers, rearranged) where asked."""
    out = {"quotes": list(table.quotes), "pillar_dates": table.pillar_dates,
           "zero_rate_sensitivities": table.zero_rate_sensitivities, "dates": table.dates,
           "discount_factor_sensitivities": table.discount_factor_sensitivities}
    if records:
        out["records"] = table.records()
    return out


def trade_values(trade: Trade, curve: BuiltCurve, full: bool = True) -> dict[str, Any]:
    out: dict[str, Any] = {"str": str(trade), "label": trade.label}
    for name, get in (("npv", trade.npv), ("par_rate", trade.par_rate), ("dv01", trade.dv01)):
        out[name] = guarded(lambda get=get: get(curve))
    if trade.kind == "future":
        out["par_price"] = guarded(lambda: trade.par_price(curve))
    if full:
        out["cashflows"] = guarded(lambda: trade.cashflow_records(curve))

        def delta() -> Any:
            d = trade.delta(curve)
            return {"quotes": list(d.quotes), "sensitivities": d.sensitivities, "dv01": d.dv01, "records": d.records()}

        out["delta"] = guarded(delta)
    return out


def guarded(make: Callable[[], Any]) -> Any:
    """The value, or the error it raises, as text."""
    try:
        return enc(make())
    except Exception as error:  # noqa: BLE001 - an error is a recorded output like any other
        return "error " + error_text(error)


def saved_values(built: BuiltCurve, today: dt.date) -> dict[str, Any]:
    text = built.to_json()
    loaded = BuiltCurve.from_json(text)
    verified = BuiltCurve.from_json(text, verify=True)
    return {"json": masked(text), "loaded": curve_values(loaded, today),
            "verified": [[quote_text(p.instrument), p.date, p.zero_rate, p.discount_factor] for p in verified.pillars],
            "resaved_same": masked(loaded.to_json()) == masked(text)}


def text_of(path: Path) -> str:
    return path.read_text(encoding="utf-8")


# ---------------------------------------------------------------- quote sets

D = dt.date
ESTR_TENORS = ["1W", "1M", "3M", "6M", "9M", "1Y", "18M", "2Y", "3Y", "5Y", "7Y", "10Y", "15Y", "20Y", "30Y", "40Y",
               "50Y"]
SWAP_YEARS = [2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15, 20, 25, 30, 40, 50]


def humped(i: int, level: float) -> float:
    return level + 0.0012 * math.log1p(i) - 0.00004 * i * i


ESTR = [Instrument("deposit", "ON", 0.0385)] + [Instrument("ois", t, humped(i, 0.0380))
                                                 for i, t in enumerate(ESTR_TENORS)]
EURIBOR_6M = ([Instrument("deposit", "6M", 0.0392)]
              + [Instrument("fra", f"{s}x{s + 6}", 0.0388 - 0.0002 * s) for s in (6, 12)]
              + [Instrument("swap", f"{y}Y", humped(i, 0.0395)) for i, y in enumerate(SWAP_YEARS)]
              + [Instrument("swap", "11Y/14Y", 0.0372)])  # forward starting, its own pillar
EURIBOR_3M = ([Instrument("deposit", "3M", 0.0384)]
              + [Instrument("fra", f"{s}x{s + 3}", 0.0381 - 0.0001 * s) for s in (3, 6, 9, 12)]
              + [Instrument("basis", f"{y}Y", -0.0011 + 0.00002 * y) for y in SWAP_YEARS])
# Every kind and maturity form of an ordinary curve: ON/TN deposits, tenors and
# an end date, FRAs, one- and three-month futures with convexity, swaps and OIS,
# dated (forward-starting, meeting-date) ones.
MIXED_SOFR = [Instrument("deposit", "ON", 0.0531), Instrument("deposit", "TN", 0.0531),
              Instrument("deposit", "1M", 0.0532), Instrument("fra", "1x4", 0.0528),
              Instrument("future", "1M:2024-04", 94.74), Instrument("future", "3M:2024-06", 94.96, 0.00002),
              Instrument("future", "3M:2024-09", 95.1, 0.00004),
              Instrument("ois", "2024-12-18/2025-03-19", 0.047), Instrument("ois", "2Y", 0.046),
              Instrument("swap", "3Y", 0.044), Instrument("swap", "3Y/5Y", 0.042), Instrument("ois", "7Y", 0.041),
              Instrument("swap", D(2034, 3, 1), 0.0405), Instrument("ois", "20Y", 0.039)]
MEETING_OIS = [Instrument("ois", "1W", 0.0531), Instrument("ois", "2024-03-20/2024-05-01", 0.0530),
               Instrument("ois", "2024-05-01/2024-06-12", 0.0527), Instrument("ois", "2024-06-12/2024-07-31", 0.0522),
               Instrument("ois", "1Y/18M", 0.0475), Instrument("ois", "2Y", 0.046),
               Instrument("ois", "3Y", 0.043), Instrument("ois", "3Y/5Y", 0.039), Instrument("ois", "4Y/75M", 0.038)]
FORWARD_SWAPS = [Instrument("swap", "1Y", 0.048), Instrument("swap", "2Y/3Y", 0.044),
                 Instrument("swap", "3Y/5Y", 0.042), Instrument("swap", "7Y", 0.041),
                 Instrument("swap", "8Y/10Y", 0.0405), Instrument("swap", "10Y/15Y", 0.040),
                 Instrument("swap", "15Y/20Y", 0.039), Instrument("swap", "20Y/30Y", 0.037)]
LABOR_DAY = [Instrument("future", "1M:2025-07", 95.70), Instrument("future", "1M:2025-08", 96.40),
             Instrument("future", "1M:2025-09", 96.50, 0.00002), Instrument("future", "3M:2025-12", 96.62),
             Instrument("ois", "2Y", 0.037), Instrument("ois", "5Y", 0.0365)]
OIS_ONLY = [Instrument("ois", t, 0.05 - 0.0003 * i) for i, t in enumerate(["1W", "1M", "3M", "6M", "1Y", "2Y", "5Y",
                                                                          "10Y", "30Y"])]


# ---------------------------------------------------------------- the corpus

class Corpus:
    def __init__(self, work: Path):
        self.work = work
        self.cases: dict[str, dict[str, Any]] = {}
        self.built: dict[str, BuiltCurve] = {}

    def case(self, name: str, make: Callable[[], dict[str, Any]]) -> None:
        """One case: its values, or the error that stopped it."""
        if name in self.cases:
            raise ValueError(f"two cases named {name}")
        try:
            values = {key: enc(value) for key, value in make().items()}
        except Exception as error:  # noqa: BLE001 - a failure is a recorded output
            values = {"error": error_text(error)}
        self.cases[name] = values

    def build(self, name: str, quotes: list[Instrument], settings: CurveSettings, saved: bool = False,
              risk: bool = False, years: int = 50, risk_records: bool = False, **fixed: Any) -> None:
        def make() -> dict[str, Any]:
            built = build_curve(quotes, settings, **fixed)
            self.built[name] = built
            out = curve_values(built, settings.today, years)
            out["spot"] = settings.spot
            if saved:
                out.update({f"saved.{k}": v for k, v in saved_values(built, settings.today).items()})
            if risk:
                dates = grid(settings.today, years)[::3]
                table = quote_risk(quotes, settings, dates, **fixed)
                out.update({f"risk.{k}": v for k, v in risk_values(table, risk_records).items()})
            return out

        self.case(f"build/{name}", make)

    # -- groups

    def inputs(self) -> None:
        def make() -> dict[str, Any]:
            files = sorted(EXAMPLES.glob("*.csv")) + sorted(SAVED_CURVES.glob("*.json"))
            return {p.relative_to(ROOT).as_posix(): hashlib.sha256(p.read_bytes()).hexdigest() for p in files}

        self.case("inputs/sha256", make)
        self.case("inputs/sample_quotes", lambda: {"quotes": sample_quotes()})
        self.case("inputs/sample_history", lambda: {
            str(day): quotes for day, quotes in sample_history(D(2024, 1, 2), 5, seed=3).items()})
        for name in ("sofr_quotes", "sofr_futures_quotes", "estr_quotes", "euribor6m_quotes", "euribor3m_quotes"):
            self.case(f"inputs/read_quotes/{name}", lambda name=name: {
                "quotes": read_quotes(EXAMPLES / f"{name}.csv")})

    def interpolations(self) -> None:
        today = D(2024, 1, 2)
        for interpolation in INTERPOLATIONS:
            for eom in (False, True, "start"):
                self.build(f"sample/{interpolation}/eom={eom}", sample_quotes(),
                           settings_of(today, interpolation=interpolation, end_of_month=eom),
                           saved=eom is False, risk=eom is False)
            jumps = [(D(2024, 12, 31), 0.99995), (D(2025, 12, 31), 0.99993)]
            self.build(f"sample/{interpolation}/jumps", sample_quotes(),
                       settings_of(today, interpolation=interpolation, jumps=jumps), saved=True, risk=True)
            self.build(f"sofr-ois/{interpolation}", read_quotes(EXAMPLES / "sofr_ois_quotes.csv"),
                       settings_of(D(2024, 2, 27), market="usd-sofr", interpolation=interpolation), risk=True)
            self.build(f"sofr-ois/{interpolation}/jump", read_quotes(EXAMPLES / "sofr_ois_quotes.csv"),
                       settings_of(D(2024, 2, 27), market="usd-sofr", interpolation=interpolation,
                                   jumps=[(D(2024, 12, 31), 0.99995)]), saved=True)

    def presets(self) -> None:
        for market in PRESETS:
            for interpolation in INTERPOLATIONS:
                for today in (D(2024, 1, 2), D(2024, 5, 31), D(2027, 2, 24)):
                    quotes = MIXED_SOFR if today.year == 2024 and today.month == 1 else OIS_ONLY
                    self.build(f"preset/{market}/{interpolation}/{today}", quotes,
                               settings_of(today, market=market, interpolation=interpolation),
                               risk=today.month == 1 and interpolation in LOCAL_INTERPOLATIONS,
                               saved=today.month == 5)
        for name, today in (("sofr_quotes", D(2024, 2, 27)), ("sofr_futures_quotes", D(2024, 1, 2))):
            for interpolation in INTERPOLATIONS:
                self.build(f"example/{name}/{interpolation}", read_quotes(EXAMPLES / f"{name}.csv"),
                           settings_of(today, market="usd-sofr", interpolation=interpolation),
                           saved=interpolation == "linear-zero", risk=True,
                           risk_records=interpolation == "linear-zero")

    def conventions(self) -> None:
        today = D(2024, 1, 31)
        quotes = sample_quotes()
        for compounding in Compounding:
            self.build(f"conventions/compounding={compounding.name}", quotes,
                       settings_of(today, compounding=compounding))
        for day_count in ("ACT360", "ACT365", "ACTACT", "BB30360", "US30360", "EB30360"):
            self.build(f"conventions/time_basis={day_count}", quotes, settings_of(today, time_basis=day_count))
            self.build(f"conventions/day_counts={day_count}", MIXED_SOFR[:4] + OIS_ONLY[4:],
                       settings_of(today, market="usd-sofr", deposit_day_count=day_count,
                                   fixed_day_count=day_count))
        for rule in ("unadjusted", "following", "modified-following", "preceding", "modified-preceding"):
            self.build(f"conventions/business_day={rule}", quotes,
                       settings_of(D(2024, 5, 31), market="eur-estr", business_day=rule))
        for fields in ({"schedule": "forward"}, {"fixed_tenor": "6M"}, {"fixed_frequency": 3},
                       {"spot_lag": 0}, {"spot_lag": 3, "spot_lag_unit": "calendar"}, {"calendar": "weekends"},
                       {"calendar": "sifma+target"}, {"lo": -0.5, "hi": 0.9, "xtol": 1e-13},
                       {"market": "usd-sofr", "spot_lag_unit": "calendar"},
                       {"market": "gbp-sonia", "fixed_tenor": "3M", "schedule": "forward"}):
            label = ",".join(f"{k}={v}" for k, v in fields.items())
            self.build(f"conventions/{label}", FORWARD_SWAPS if "schedule" in fields else quotes,
                       settings_of(today, **fields))

    def end_of_month(self) -> None:
        for today in (D(2024, 5, 31), D(2027, 2, 24), D(2027, 3, 24), D(2027, 4, 28), D(2024, 2, 27)):
            for market in ("usd-sofr", "eur-estr"):
                for eom in (False, True, "start"):
                    self.build(f"eom/{market}/{today}/{eom}", ESTR, settings_of(today, market=market,
                                                                              end_of_month=eom))

    def lags_and_dated(self) -> None:
        for lag in (0, 1, 2, 3, 5):
            for interpolation in ("linear-zero", "log-linear-discount", "monotone-convex"):
                self.build(f"lag/usd-sofr/{lag}/{interpolation}", OIS_ONLY,
                           settings_of(D(2024, 1, 31), market="usd-sofr", payment_lag=lag,
                                       interpolation=interpolation), risk=lag == 2)
            self.build(f"lag/plain/{lag}", FORWARD_SWAPS,
                       settings_of(D(2024, 1, 31), payment_lag=lag, fixed_tenor="6M",
                                   compounding=Compounding.QUARTERLY))
        for market in PRESETS[:4]:
            for interpolation in LOCAL_INTERPOLATIONS + ["natural-cubic-zero"]:
                self.build(f"dated/meeting-ois/{market}/{interpolation}", MEETING_OIS,
                           settings_of(D(2024, 2, 27), market=market, interpolation=interpolation),
                           risk=interpolation == "linear-zero", saved=interpolation == "linear-zero")
                self.build(f"dated/forward-swaps/{market}/{interpolation}", FORWARD_SWAPS,
                           settings_of(D(2024, 2, 27), market=market, interpolation=interpolation))
            self.build(f"dated/mixed/{market}", MIXED_SOFR, settings_of(D(2024, 1, 2), market=market,
                                                                         payment_lag=2), risk=True)

    def futures(self) -> None:
        for interpolation in INTERPOLATIONS:
            for name, quotes in (("labor-day", LABOR_DAY), ("labor-day-months", LABOR_DAY[:3]),
                                 ("labor-day-one", [LABOR_DAY[1], LABOR_DAY[4]])):
                self.build(f"futures/{name}/{interpolation}", quotes,
                           settings_of(D(2025, 6, 16), market="usd-sofr", interpolation=interpolation),
                           risk=name == "labor-day", saved=name == "labor-day")
            months = [Instrument("future", f"1M:2024-{m:02d}", 95.5 - 0.02 * k, 0.00003 * k)
                      for k, m in enumerate(range(3, 8))]
            quarters = [Instrument("future", f"3M:{2024 + (2 + 3 * k) // 12}-{(2 + 3 * k) % 12 + 1:02d}",
                                   95.3 + 0.05 * k) for k in range(5)] + [Instrument("ois", "2Y", 0.041)]
            for market in ("usd-sofr", "eur-estr", "gbp-sonia"):
                self.build(f"futures/months/{market}/{interpolation}", months,
                           settings_of(D(2024, 2, 27), market=market, interpolation=interpolation))
                self.build(f"futures/quarters/{market}/{interpolation}", quarters,
                           settings_of(D(2024, 2, 27), market=market, interpolation=interpolation),
                           risk=market == "usd-sofr")

    def forecast_chains(self) -> None:
        for today in (D(2024, 5, 31), D(2024, 3, 28), D(2027, 2, 24)):
            for discount_interpolation in INTERPOLATIONS:
                estr_name = f"chain/{today}/{discount_interpolation}/estr"
                self.build(estr_name, ESTR, settings_of(today, market="eur-estr",
                                                        interpolation=discount_interpolation))
                discount = self.built.get(estr_name)
                if discount is None:
                    continue
                for interpolation in LOCAL_INTERPOLATIONS:
                    full = today.month == 5 and discount_interpolation in LOCAL_INTERPOLATIONS
                    # The chained risk through a discount curve solved globally, too.
                    risk = full or (today.month == 5 and interpolation == "linear-zero")
                    six_name = f"chain/{today}/{discount_interpolation}/{interpolation}/6m"
                    six_settings = settings_of(today, market="eur-euribor6m", interpolation=interpolation)
                    self.build(six_name, EURIBOR_6M, six_settings, saved=full, risk=risk, discount_curve=discount)
                    six = self.built.get(six_name)
                    if six is None:
                        continue
                    self.build(f"chain/{today}/{discount_interpolation}/{interpolation}/3m", EURIBOR_3M,
                               settings_of(today, market="eur-euribor3m", interpolation=interpolation),
                               saved=full, risk=risk, discount_curve=discount, basis_curve=six)
        # The example files, with a payment lag on the forecast curve's swaps.
        today = D(2024, 5, 31)
        self.build("chain/example/estr", read_quotes(EXAMPLES / "estr_quotes.csv"),
                   settings_of(today, market="eur-estr"), saved=True, risk=True)
        estr = self.built["chain/example/estr"]
        self.build("chain/example/6m", read_quotes(EXAMPLES / "euribor6m_quotes.csv"),
                   settings_of(today, market="eur-euribor6m"), saved=True, risk=True, discount_curve=estr)
        self.build("chain/example/6m-lag2", read_quotes(EXAMPLES / "euribor6m_quotes.csv"),
                   settings_of(today, market="eur-euribor6m", payment_lag=2), risk=True, discount_curve=estr)
        self.build("chain/example/3m", read_quotes(EXAMPLES / "euribor3m_quotes.csv"),
                   settings_of(today, market="eur-euribor3m"), saved=True, risk=True, risk_records=True,
                   discount_curve=estr,
                   basis_curve=self.built["chain/example/6m"])

    def trades(self) -> None:
        sofr = self.built["example/sofr_quotes/linear-zero"]
        six = self.built["chain/example/6m"]
        three = self.built["chain/example/3m"]
        futures = self.built["example/sofr_futures_quotes/linear-zero"]
        for label, path, curve in (("sofr", "sofr_trades.csv", sofr), ("euribor", "euribor_trades.csv", six)):
            def make(path: str = path, curve: BuiltCurve = curve) -> dict[str, Any]:
                trades = read_trades(EXAMPLES / path)
                out: dict[str, Any] = {f"trade{i}": trade_values(t, curve) for i, t in enumerate(trades)}
                value, quotes, delta = portfolio_value_and_delta(trades, curve)
                out["portfolio_value"], out["portfolio_quotes"], out["portfolio_delta"] = value, quotes, delta
                quotes2, delta2 = portfolio_delta(trades, curve)
                out["portfolio_delta_quotes"], out["portfolio_delta_only"] = quotes2, delta2
                return out

            self.case(f"trades/file/{label}", make)
        made = [
            ("deposit", Trade("deposit", "3M", 0.052, 1e6)),
            ("deposit-on", Trade("deposit", "ON", 0.053, 1e6, "pay")),
            ("deposit-dated", Trade("deposit", D(2024, 6, 17), 0.051, 2e6, start=D(2024, 3, 15))),
            ("fra", Trade("fra", "3x6", 0.05, 1e6, "pay")),
            ("swap", Trade("swap", "5Y", 0.041, 1e7)),
            ("swap-forward", Trade("swap", "2Y", 0.04, 5e6, "pay", start="1Y")),
            ("swap-dates", Trade("swap", D(2031, 3, 3), 0.042, 3e6, start=D(2025, 3, 3))),
            ("ois", Trade("ois", "10Y", 0.0409, 1e7, "pay")),
            ("ois-seasoned", Trade("ois", "1Y", 0.05, 1e6, "pay", start=D(2023, 11, 29), fixing=0.0531)),
            ("ois-eur-market", Trade("ois", "2Y", 0.04, 1e6, settings="eur-estr")),
            ("swap-6m-fixed", Trade("swap", "3Y", 0.043, 1e6, conventions=(("fixed_tenor", "6M"),))),
            ("swap-lag", Trade("swap", "3Y", 0.043, 1e6, conventions=(("payment_lag", 3),))),
            ("missing-fixing", Trade("ois", "1Y", 0.05, 1e6, start=D(2023, 11, 29))),
            ("huge-notional", Trade("ois", "5Y", 2.0, 1e308)),
        ]
        for name, trade in made:
            self.case(f"trades/sofr/{name}", lambda trade=trade: trade_values(trade, sofr))
        for name, trade in (("future-3m", Trade("future", "3M:2024-06", 94.9, 1e6)),
                            ("future-1m", Trade("future", "1M:2024-04", 94.8, 1e6, "pay", convexity=0.00002)),
                            ("future-started", Trade("future", "1M:2024-01", 94.8, 1e6)),
                            ("ois", Trade("ois", "7Y", 0.042, 1e6))):
            self.case(f"trades/futures/{name}", lambda trade=trade: trade_values(trade, futures))
        for name, trade, curve in (
                ("6m-swap", Trade("swap", "10Y", 0.039, 1e8), six),
                ("6m-swap-seasoned", Trade("swap", "5Y", 0.039, 1e8, start=D(2024, 3, 4), fixing=0.0391), six),
                ("6m-fra", Trade("fra", "6x12", 0.037, 2e8, "pay"), six),
                ("6m-ois", Trade("ois", "5Y", 0.035, 1e7), six),
                ("3m-swap", Trade("swap", "7Y", 0.035, 1e8), three),
                ("3m-basis", Trade("basis", "10Y", -0.0009, 1e8), three),
                ("3m-deposit", Trade("deposit", "3M", 0.038, 1e8, "pay"), three)):
            self.case(f"trades/chain/{name}", lambda trade=trade, curve=curve: trade_values(trade, curve))
        # Each quote as a par trade on the curve it built: every kind, dated ones and lags included.
        for curve_name in ("dated/mixed/usd-sofr", "futures/labor-day/linear-zero", "chain/example/3m",
                           "chain/example/6m-lag2", "chain/2024-05-31/monotone-convex/log-linear-discount/3m",
                           "lag/usd-sofr/2/monotone-convex", "sample/linear-zero/eom=False",
                           "sample/natural-log-cubic-discount/jumps", "futures/quarters/gbp-sonia/monotone-convex",
                           "dated/meeting-ois/eur-estr/natural-cubic-zero"):
            curve = self.built.get(curve_name)
            if curve is None:
                continue

            def par(curve: BuiltCurve = curve) -> dict[str, Any]:
                trades = [Trade.from_quote(q, 1e6, "pay" if i % 2 else "receive") for i, q in
                          enumerate(curve.quotes)]
                out = {f"trade{i}": trade_values(t, curve, full=i % 4 == 0) for i, t in enumerate(trades)}
                value, quotes, delta = portfolio_value_and_delta(trades, curve)
                out.update(portfolio_value=value, portfolio_quotes=quotes, portfolio_delta=delta)
                return out

            self.case(f"trades/par/{curve_name}", par)

    def live(self) -> None:
        def run(quotes: list[Instrument], settings: CurveSettings, ticks: list[dict[int, float]]) -> dict[str, Any]:
            live = LiveCurve(quotes, settings)
            dates = grid(settings.today, 30)
            out: dict[str, Any] = {"start": curve_values(live.curve, settings.today, 30)}
            for n, tick in enumerate(ticks):
                key = f"tick{n}"
                try:
                    if len(tick) == 1:
                        (index, rate), = tick.items()
                        live.set_quote(index, rate)
                    else:
                        live.set_quotes(tick)
                    out[f"{key}.resumed_at"] = live.resumed_at
                except Exception as error:  # noqa: BLE001 - a refused tick is an output
                    out[f"{key}.error"] = error_text(error)
                out[f"{key}.quotes"] = list(live.quotes)
                out[f"{key}.pillars"] = [[p.date, p.zero_rate, p.discount_factor] for p in live.curve.pillars]
                out[f"{key}.discount_factors"] = live.discount_factors(dates)
                out[f"{key}.zero_rates"] = live.zero_rates(dates)
                out[f"{key}.forward_rates"] = live.forward_rates(dates)
            table = live.risk(dates[::4])
            out.update({f"risk.{k}": v for k, v in risk_values(table, records=True).items()})
            out["rebuilt_same"] = [list(map(enc, (p.date, p.zero_rate, p.discount_factor))) for p in
                                   build_curve(live.quotes, settings).pillars] == \
                                  [list(map(enc, (p.date, p.zero_rate, p.discount_factor))) for p in live.curve.pillars]
            return out

        quotes = sample_quotes()
        ticks = [{29: 0.0363}, {0: quotes[0].rate + 0.0001}, {10: quotes[10].rate - 0.0002},
                 {5: quotes[5].rate + 0.00005, 20: quotes[20].rate + 0.0001}, {15: 9.0}, {29: 0.0362},
                 {3: quotes[3].rate}]
        for interpolation in INTERPOLATIONS:
            self.case(f"live/sample/{interpolation}", lambda interpolation=interpolation: run(
                quotes, settings_of(D(2024, 1, 2), interpolation=interpolation), ticks))
        self.case("live/sample/jumps", lambda: run(quotes, settings_of(
            D(2024, 1, 2), jumps=[(D(2024, 12, 31), 0.99995)]), ticks[:4]))
        labor_ticks = [{1: 96.41}, {0: 95.69}, {2: 96.52, 4: 0.0372}, {3: 250.0}, {5: 0.0366}]
        for interpolation in ("linear-zero", "log-linear-discount", "monotone-convex"):
            self.case(f"live/labor-day/{interpolation}", lambda interpolation=interpolation: run(
                LABOR_DAY, settings_of(D(2025, 6, 16), market="usd-sofr", interpolation=interpolation), labor_ticks))
        self.case("live/mixed-lag", lambda: run(MIXED_SOFR, settings_of(D(2024, 1, 2), market="usd-sofr"),
                                                [{8: 0.0465}, {4: 94.7}, {10: 0.0421, 1: 0.053}, {12: 0.04}]))

    def histories(self) -> None:
        settings = settings_of(D(2024, 1, 2))

        def batch(history: Any, settings: CurveSettings, **options: Any) -> dict[str, Any]:
            result = build_history(history, settings, progress=False, **options)
            out: dict[str, Any] = {"records": result.records(),
                                   "failures": [[f.today, f.message, f.cause] for f in result.failures]}
            for day, curve in list(result.curves.items())[::7]:
                out[f"curve.{day}"] = curve_values(curve, day, 30)
            return out

        history = sample_history(D(2024, 1, 2), 30)
        self.case("history/sample/jobs=1", lambda: batch(history, settings, jobs=1))
        self.case("history/sample/jobs=2", lambda: batch(history, settings, jobs=2, chunk_size=4))
        for interpolation in ("log-linear-discount", "monotone-convex"):
            self.case(f"history/sample/{interpolation}", lambda interpolation=interpolation: batch(
                dict(list(history.items())[:10]), settings_of(D(2024, 1, 2), interpolation=interpolation), jobs=1))
        failing = dict(list(history.items())[:6])
        days = list(failing)
        for bad in (days[2], days[4]):
            failing[bad] = [q if str(q) != "swap 2Y" else Instrument("swap", "2Y", 9.0) for q in failing[bad]]
        self.case("history/failing/skip", lambda: batch(failing, settings, jobs=1, skip_failed=True))
        self.case("history/failing/stop", lambda: batch(failing, settings, jobs=1))
        # The example history has one date that fails (a rate quoted in percent).
        self.case("history/file/usd-sofr", lambda: batch(read_history(EXAMPLES / "quote_history.csv"),
                                                         settings_of(D(2024, 1, 2), market="usd-sofr"), jobs=1,
                                                         skip_failed=True))
        self.case("history/stream/plain", lambda: batch(stream_history(EXAMPLES / "quote_history.csv"),
                                                        settings_of(D(2024, 1, 2), interpolation="log-linear-discount"),
                                                        jobs=2, skip_failed=True))

    def saved_files(self) -> None:
        for path in sorted(SAVED_CURVES.glob("*.json")):
            def make(path: Path = path) -> dict[str, Any]:
                loaded = BuiltCurve.from_json(text_of(path))
                out = curve_values(loaded, loaded.settings.today)
                out["resaved"] = masked(loaded.to_json())
                out["settings"] = repr(loaded.settings)
                return out

            self.case(f"saved/{path.name}", make)

    def failures(self) -> None:
        today = D(2024, 1, 2)
        six = self.built["chain/example/6m"]
        estr = self.built["chain/example/estr"]
        bad: list[tuple[str, Callable[[], Any]]] = [
            ("no-root", lambda: build_curve([*sample_quotes()[:12], Instrument("swap", "2Y", 9.0)],
                                            settings_of(today))),
            ("percent", lambda: build_curve([Instrument("deposit", "3M", 5.3), Instrument("swap", "2Y", 4.1)],
                                            settings_of(today))),
            ("basis-alone", lambda: build_curve([Instrument("basis", "5Y", 0.001)], settings_of(today))),
            ("basis-no-basis-curve", lambda: build_curve([Instrument("deposit", "6M", 0.039),
                                                          Instrument("basis", "5Y", 0.001)],
                                                         settings_of(D(2024, 5, 31), market="eur-euribor3m"),
                                                         discount_curve=estr)),
            ("ois-on-forecast", lambda: build_curve([Instrument("deposit", "6M", 0.039), Instrument("ois", "5Y", 0.04)],
                                                    settings_of(D(2024, 5, 31), market="eur-euribor6m"),
                                                    discount_curve=estr)),
            ("forecast-smooth", lambda: build_curve(EURIBOR_6M, settings_of(D(2024, 5, 31), market="eur-euribor6m",
                                                                            interpolation="monotone-convex"),
                                                    discount_curve=estr)),
            ("basis-curve-alone", lambda: build_curve(EURIBOR_3M, settings_of(D(2024, 5, 31),
                                                                              market="eur-euribor3m"),
                                                      basis_curve=six)),
            ("future-started", lambda: build_curve([Instrument("future", "1M:2024-01", 94.7),
                                                    Instrument("ois", "2Y", 0.04)],
                                                   settings_of(today, market="usd-sofr"))),
            ("dated-before-today", lambda: build_curve([Instrument("ois", "1W", 0.05),
                                                        Instrument("ois", "2024-02-01/2024-03-20", 0.05)],
                                                       settings_of(D(2024, 2, 27), market="usd-sofr"))),
            ("dated-end-before-start", lambda: build_curve([Instrument("ois", "1W", 0.05),
                                                            Instrument("ois", "2Y/1Y", 0.05)],
                                                           settings_of(D(2024, 2, 27)))),
            ("too-many-global", lambda: build_curve(
                [Instrument("deposit", f"{d}D", 0.05) for d in range(1, 502)],
                settings_of(today, interpolation="monotone-convex"))),
            ("past-last-date", lambda: build_curve([Instrument("deposit", "1M", 0.04),
                                                    Instrument("swap", "8000Y", 0.04)], settings_of(today))),
            ("duplicate-pillar", lambda: build_curve([Instrument("deposit", "1Y", 0.04),
                                                      Instrument("swap", "1Y", 0.04)], settings_of(today))),
            ("empty", lambda: build_curve([], settings_of(today))),
            ("smooth-quote-at-9", lambda: build_curve([*sample_quotes()[:12], Instrument("swap", "2Y", 9.0)],
                                                   settings_of(today, interpolation="natural-cubic-zero"))),
            ("bad-kind", lambda: Instrument("cap", "5Y", 0.04)),
            ("bad-fit", lambda: Instrument("swap", "ON", 0.04)),
            ("bad-fra", lambda: Instrument("fra", "2Y", 0.04)),
            ("bad-price", lambda: Instrument("future", "3M:2025-03", 250.0)),
            ("bad-convexity", lambda: Instrument("swap", "5Y", 0.04, 0.0001)),
            ("bad-settings", lambda: settings_of(today, interpolation="cubic")),
            ("bad-lag", lambda: settings_of(today, payment_lag=31)),
            ("bad-jumps", lambda: settings_of(today, jumps=[(D(2023, 1, 1), 0.99)])),
            ("bad-trade", lambda: Trade("future", "5Y", 95.0)),
            ("bad-side", lambda: Trade("swap", "5Y", 0.04, side="long")),
            ("unordered-query-dates", lambda: self.built["sample/linear-zero/eom=False"].discount_factors(
                [D(2025, 1, 1), D(2024, 6, 1)])),
            ("query-before-today", lambda: self.built["sample/linear-zero/eom=False"].zero_rate(D(2023, 1, 1))),
            ("from-json-edited", lambda: BuiltCurve.from_json(
                self.built["sample/linear-zero/eom=False"].to_json().replace('"rates": [', '"rates": [1e9, ', 1),
                verify=True)),
            ("from-json-cut", lambda: BuiltCurve.from_json(self.built["sample/linear-zero/eom=False"].to_json()[:500])),
        ]
        for name, make in bad:
            def run(make: Callable[[], Any] = make) -> dict[str, Any]:
                try:
                    result = make()
                except Exception as error:  # noqa: BLE001 - the message is what is recorded
                    out: dict[str, Any] = {"error": error_text(error)}
                    for attribute in ("field", "quote", "line"):
                        if hasattr(error, attribute):
                            out[attribute] = repr(getattr(error, attribute))
                    return out
                return {"no_error": repr(result)[:200]}

            self.case(f"failure/{name}", run)

    # -- the command

    def command(self) -> None:
        program = ostrel_curve()
        work = self.work
        for path in EXAMPLES.glob("*.csv"):
            shutil.copy(path, work / path.name)
        history = text_of(EXAMPLES / "quote_history.csv").splitlines()
        # The history with one date whose 2Y... a rate no curve reproduces.
        bad_day = history[1].split(",")[0]
        broken = [history[0]] + [line if not (line.startswith(bad_day) and ",swap," in line) else
                                 ",".join(line.split(",")[:3] + ["9.0"]) for line in history[1:]]
        (work / "broken_history.csv").write_text("\n".join(broken) + "\n")
        (work / "bad_quotes.csv").write_text("kind,maturity,rate\ndeposit,3M,0.05\nswap,ON,0.04\n")
        (work / "dates.txt").write_text("2024-03-01\n2024-12-31\n2025-01-02\n2034-02-28\n2054-03-02\n")
        (work / "no_root_quotes.csv").write_text("kind,maturity,rate\ndeposit,3M,0.05\nswap,2Y,9.0\n")
        (work / "huge_trades.csv").write_text("kind,start,end,rate,notional,side\nois,,5Y,0.041,1e308,receive\n")
        (work / "bad_trades.csv").write_text("kind,start,end,rate,notional,side\nois,,5Y,2,1e308,receive\n")
        sofr = ["sofr_quotes.csv", "--market", "usd-sofr", "--today", "2024-02-27"]
        dates = "2024-12-30,2024-12-31,2025-01-01,2025-01-02,2025-03-03,2025-03-04,2025-03-05,2025-03-06"
        runs: list[tuple[str, list[str]]] = [
            ("sample-table", ["--today", "2024-01-02"]),
            ("sample-csv", ["--today", "2024-01-02", "--format", "csv"]),
            ("sample-json", ["--today", "2024-01-02", "--format", "json"]),
            ("sofr-table", sofr),
            ("sofr-dates-json", sofr + ["--dates", dates, "--format", "json"]),
            ("sofr-trades", sofr + ["--trades", "sofr_trades.csv"]),
            ("sofr-trades-json", sofr + ["--trades", "sofr_trades.csv", "--format", "json"]),
            ("sofr-trades-risk-csv", sofr + ["--trades", "sofr_trades.csv", "--risk", "--format", "csv"]),
            ("sofr-risk", sofr + ["--risk", "--risk-dates", "2025-01-02,2030-01-02"]),
            ("futures", ["sofr_futures_quotes.csv", "--market", "usd-sofr", "--today", "2024-01-02",
                         "--format", "csv"]),
            ("futures-json", ["sofr_futures_quotes.csv", "--market", "usd-sofr", "--today", "2024-01-02",
                              "--format", "json"]),
            ("ois-linear", ["sofr_ois_quotes.csv", "--market", "usd-sofr", "--today", "2024-02-27",
                            "--dates", dates]),
            ("ois-monotone-jump", ["sofr_ois_quotes.csv", "--market", "usd-sofr", "--today", "2024-02-27",
                                   "--interpolation", "monotone-convex", "--jump", "2024-12-31=0.99995",
                                   "--dates", dates]),
            ("ois-options", ["sofr_ois_quotes.csv", "--today", "2024-02-29", "--calendar", "weekends",
                             "--business-day", "following", "--end-of-month", "--spot-lag", "1",
                             "--fixed-tenor", "6M", "--fixed-day-count", "ACT365", "--schedule", "forward",
                             "--payment-lag", "1", "--compounding", "ANNUAL", "--time-basis", "ACT360",
                             "--interpolation", "natural-log-cubic-discount", "--format", "csv"]),
            ("gbp", ["estr_quotes.csv", "--market", "gbp-sonia", "--today", "2024-05-31", "--no-end-of-month"]),
            ("estr-json", ["estr_quotes.csv", "--market", "eur-estr", "--today", "2024-05-31", "--format", "json",
                           "--output", "estr.json"]),
            ("6m-json", ["euribor6m_quotes.csv", "--market", "eur-euribor6m", "--discount-curve", "estr.json",
                         "--format", "json", "--output", "euribor6m.json"]),
            ("3m-table", ["euribor3m_quotes.csv", "--market", "eur-euribor3m", "--discount-curve", "estr.json",
                          "--basis-curve", "euribor6m.json"]),
            ("3m-risk-csv", ["euribor3m_quotes.csv", "--market", "eur-euribor3m", "--discount-curve", "estr.json",
                             "--basis-curve", "euribor6m.json", "--risk", "--format", "csv"]),
            ("6m-trades-risk", ["euribor6m_quotes.csv", "--market", "eur-euribor6m", "--discount-curve",
                                "estr.json", "--trades", "euribor_trades.csv", "--risk"]),
            ("history-csv", ["--history", "quote_history.csv", "--market", "usd-sofr", "--jobs", "1",
                             "--skip-failed"]),
            ("history-json", ["--history", "quote_history.csv", "--format", "json", "--jobs", "2",
                              "--skip-failed"]),
            ("history-failing", ["--history", "broken_history.csv", "--jobs", "1"]),
            ("history-output", ["--history", "quote_history.csv", "--market", "eur-estr", "--interpolation",
                                "monotone-convex", "--jobs", "2", "--skip-failed", "--output", "history_out.csv"]),
            ("dates-file", ["sofr_ois_quotes.csv", "--today", "2024-02-27", "--dates", "dates.txt",
                            "--format", "csv"]),
            ("history-skip-failed", ["--history", "broken_history.csv", "--skip-failed", "--jobs", "1"]),
            ("error-bad-quotes", ["bad_quotes.csv", "--today", "2024-01-02"]),
            ("error-bad-trades", sofr + ["--trades", "bad_trades.csv"]),
            ("error-usage", ["--risk-dates", "2025-01-01"]),
            ("huge-trades", sofr + ["--trades", "huge_trades.csv"]),
            ("error-no-root", ["no_root_quotes.csv", "--today", "2024-01-02"]),
        ]
        for name, arguments in runs:
            def make(arguments: list[str] = arguments) -> dict[str, Any]:
                env = {**os.environ, "COLUMNS": "100", "PYTHONHASHSEED": "0", "TZ": "UTC"}
                done = subprocess.run([program, *arguments], cwd=work, capture_output=True, text=True, env=env,
                                      timeout=600)
                out: dict[str, Any] = {"status": done.returncode, "stdout": masked(done.stdout),
                                       "stderr": masked(done.stderr)}
                if "--output" in arguments:
                    out["output"] = masked(text_of(work / arguments[arguments.index("--output") + 1]))
                return out

            self.case(f"command/{name}", make)

    def run(self) -> dict[str, dict[str, Any]]:
        for group in (self.inputs, self.interpolations, self.presets, self.conventions, self.end_of_month,
                      self.lags_and_dated, self.futures, self.forecast_chains, self.trades, self.live,
                      self.histories, self.saved_files, self.failures, self.command):
            group()
        return self.cases


def ostrel_curve() -> str:
    """The console script of the Python running this: beside it, else on the PATH."""
    beside = Path(sys.executable).parent / "ostrel-curve"
    if beside.exists():
        return str(beside)
    found = shutil.which("ostrel-curve")
    if found is None:
        raise SystemExit("ostrel-curve is not installed beside this Python nor on the PATH")
    return found


# ---------------------------------------------------------------- record and compare

def collect() -> dict[str, dict[str, Any]]:
    with tempfile.TemporaryDirectory(prefix="ostrel-corpus-") as work:
        return Corpus(Path(work)).run()


def flatten(value: Any, prefix: str, into: dict[str, Any]) -> None:
    if isinstance(value, dict):
        for key, item in value.items():
            flatten(item, f"{prefix}.{key}" if prefix else key, into)
    elif isinstance(value, list) and value and any(isinstance(v, (dict, list)) for v in value):
        for index, item in enumerate(value):
            flatten(item, f"{prefix}[{index}]", into)
    else:
        into[prefix] = value


def count_values(value: Any) -> int:
    if isinstance(value, dict):
        return sum(count_values(v) for v in value.values())
    if isinstance(value, list):
        return sum(count_values(v) for v in value)
    return 1


def differences(recorded: dict[str, Any], current: dict[str, Any]) -> list[tuple[str, str, Any, Any]]:
    """(case, key, recorded, current) of every value that differs, in case order."""
    found = []
    missing = object()
    for case in list(recorded) + [c for c in current if c not in recorded]:
        old: dict[str, Any] = {}
        new: dict[str, Any] = {}
        if case in recorded:
            flatten(recorded[case], "", old)
        if case in current:
            flatten(current[case], "", new)
        for key in list(old) + [k for k in new if k not in old]:
            a, b = old.get(key, missing), new.get(key, missing)
            if a != b or type(a) is not type(b):
                found.append((case, key, "<absent>" if a is missing else a, "<absent>" if b is missing else b))
    return found


def shown(value: Any, limit: int = 300) -> str:
    text = json.dumps(value) if not isinstance(value, str) else value
    if isinstance(value, str) and value.startswith(("f0x", "f-0x")):
        text = f"{value} ({float.fromhex(value[1:])!r})"
    return text if len(text) <= limit else text[:limit] + f"... ({len(text)} characters)"


def first_text_difference(a: str, b: str) -> str:
    """Where two long texts part: the line and both versions of it."""
    for number, (x, y) in enumerate(zip(a.splitlines(), b.splitlines()), 1):
        if x != y:
            return f"line {number}: {x[:200]!r} != {y[:200]!r}"
    return f"lengths {len(a.splitlines())} and {len(b.splitlines())} lines"


def environment() -> dict[str, str]:
    """What else a value depends on: shown beside differences, never compared (the holiday data moves
    calendars, a numpy release may sum in another order)."""
    import importlib.metadata
    import platform

    found = {"python": platform.python_version(), "machine": platform.machine()}
    for distribution in ("ostrel", "holidays", "numpy"):
        try:
            found[distribution] = importlib.metadata.version(distribution)
        except importlib.metadata.PackageNotFoundError:
            found[distribution] = "not installed"
    return found


def record(path: Path) -> int:
    started = time.perf_counter()
    cases = collect()
    document = {"format": FORMAT, "environment": environment(), "cases": cases}
    data = (json.dumps(document, indent=None, separators=(",", ":")) + "\n").encode("utf-8")
    # No time stamp in a gzip file: the same corpus is the same bytes.
    path.write_bytes(gzip.compress(data, mtime=0) if path.suffix == ".gz" else data)
    errors = sum(1 for case in cases.values() if "error" in case and len(case) == 1)
    print(f"recorded {len(cases)} cases, {count_values(cases)} values ({errors} cases that raised) to {path} "
          f"in {time.perf_counter() - started:.1f} s")
    return 0


def load(path: Path) -> tuple[dict[str, Any], dict[str, str]]:
    data = path.read_bytes()
    document = json.loads(gzip.decompress(data) if path.suffix == ".gz" else data)
    if document.get("format") != FORMAT:
        raise SystemExit(f"{path}: corpus format {document.get('format')!r}, this script reads {FORMAT}")
    cases: dict[str, Any] = document["cases"]
    return cases, document.get("environment", {})


def compare(path: Path) -> int:
    started = time.perf_counter()
    recorded, recorded_environment = load(path)
    current = collect()
    found = differences(recorded, current)
    elapsed = time.perf_counter() - started
    if not found:
        print(f"identical: {len(recorded)} cases, {count_values(recorded)} values, in {elapsed:.1f} s")
        return 0
    cases = sorted({case for case, *_ in found})
    print(f"{len(found)} values differ in {len(cases)} of {len(recorded)} cases ({elapsed:.1f} s); the first "
          f"{min(len(found), SHOWN_DIFFERENCES)}:")
    for case, key, old, new in found[:SHOWN_DIFFERENCES]:
        print(f"- {case} :: {key}")
        if isinstance(old, str) and isinstance(new, str) and "\n" in old + new:
            print(f"    {first_text_difference(old, new)}")
        elif isinstance(old, list) and isinstance(new, list) and len(old) == len(new):
            index = next(i for i, (a, b) in enumerate(zip(old, new)) if a != b or type(a) is not type(b))
            print(f"    [{index}] of {len(old)}: recorded {shown(old[index])}, now {shown(new[index])}")
        else:
            print(f"    recorded: {shown(old)}\n    now:      {shown(new)}")
    print("cases that differ: " + ", ".join(cases[:50]) + (" ..." if len(cases) > 50 else ""))
    now = environment()
    moved = [f"{name} {recorded_environment.get(name, '?')} -> {now[name]}" for name in now
             if recorded_environment.get(name) != now[name]]
    if moved:
        print("recorded under other versions: " + ", ".join(moved))
    return 1


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["record", "compare"])
    parser.add_argument("file", type=Path, help="the corpus JSON (gzip when it ends .gz)")
    arguments = parser.parse_args(argv)
    return record(arguments.file) if arguments.command == "record" else compare(arguments.file)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
