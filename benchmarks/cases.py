"""The benchmarked operations, each with its implementations side by side:
ostrel itself, the binding floor (ostrel_floor, same signatures, no work), pure
Python, QuantLib where it has an equivalent, and SciPy's brentq for the
bootstrap routines. For whole curves, "ostrel" is the curve engine through
build_curve and "python" the step-by-step builder that drives ostrel's
bootstrap routines from Python (oracles/stepwise_builder.py). Every
implementation is a function of no arguments."""
import dataclasses
import datetime as dt
import importlib
import math
import random
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

import numpy as np
import ostrel_core
from oracles.brent import py_brent
from oracles.formulas import DAY_COUNTS as PY_DAY_COUNTS
from oracles.formulas import compounding_apply as py_compounding_apply
from oracles.objectives import deposit_objective, swap_objective
from oracles.stepwise_builder import build_stepwise

import ostrel
from ostrel_curves import (Compounding, CurveSettings, Instrument, LiveCurve, build_curve, build_history, quote_risk,
                           read_quotes, sample_history, sample_quotes)
from ostrel_curves import _engine
from ostrel_curves.engine import encoded_quotes, engine_inputs
from ostrel_curves.dates import ForwardMonths, Overnight, Tenor
from ostrel_curves.engine import MAX_GLOBAL_PILLARS
from ostrel_curves.pricing.portfolio import portfolio_delta, portfolio_value_and_delta  # noqa: F401  (the tests' too)
from ostrel_curves.pricing.trades import Trade

floor = importlib.util.find_spec("ostrel_floor") and importlib.import_module("ostrel_floor")
try:
    import QuantLib as ql
    from oracles.peer_quantlib import (FixedCurves, ql_date, quantlib_calendar, quantlib_term_structure,
                                       quantlib_vanilla_swap)
except ImportError:
    ql = None
try:
    from scipy.optimize import brentq
except ImportError:
    brentq = None

TODAY = dt.date(2024, 1, 2)
EXAMPLES = Path(__file__).parent.parent / "examples"
D1, D2 = dt.date(2019, 7, 1), dt.date(2022, 3, 15)
DAY_COUNTS = ["ACT360", "ACT365", "ACTACT", "BB30360", "US30360", "EB30360"]
CONTINUOUS = Compounding.CONTINUOUS
SIMPLE = Compounding.SIMPLE


@dataclass
class Operation:
    name: str
    implementations: dict[str, Callable[[], object]] = field(default_factory=dict)


# Pure-Python versions of the rest, on the oracles' formulas -------------------


def _write(curve, bot, key, root):
    curve.set_point(key, root)
    if len(curve) <= 2:
        curve.set_point(bot, root)


def py_rate_curve_accrual(obj, d, today=None):
    curve = obj.get("bcurve")
    if today is None:
        today = curve.beginning_of_time_as_date()
        if today is None:
            raise ValueError("beginning_of_time is not set")
    if d == today:
        return 1.0
    rate = curve.value(d)
    t = float(obj.get("dc_convention")(today, d))
    return py_compounding_apply(obj.get("compounding").value, 0, t, rate)


def py_accrual_fwd(obj, d1, d2, today=None):
    if d1 == d2:
        return 1.0
    curve = obj.get("bcurve")
    today = curve.beginning_of_time_as_date() if today is None else today
    dc, code = obj.get("dc_convention"), obj.get("compounding").value

    def to(x):
        return 1.0 if x == today else py_compounding_apply(code, 0, float(dc(today, x)), curve.value(x))

    later, earlier = (d2, d1) if d1 <= d2 else (d1, d2)
    a = to(later)
    return a if earlier == today else a / to(earlier)


def py_product(values):
    result = math.prod(values) & (2**64 - 1)
    return result - 2**64 if result >= 2**63 else result


# The operations ---------------------------------------------------------------


def deposit_args():
    return dict(bot_ord=TODAY.toordinal(), end_ord=TODAY.toordinal() + 182, acc_start=1.0002, t_today_end=0.5,
                t_start_end=0.4944, comp=CONTINUOUS, quot_comp=SIMPLE, quote=0.0527, lo=-1.0, hi=1.0, xtol=1e-15)


def swap_args(gaps):
    """A ten-year swap whose last `gaps` + 1 payments lie beyond the last known pillar at 0.5 years."""
    period = 9.5 / (gaps + 1)
    t = [0.5 + period * (i + 1) for i in range(gaps)]
    return dict(bot_ord=TODAY.toordinal(), last_pay_ord=TODAY.toordinal() + 3653, t_today_last=10.0,
                annuity_const=0.49, last_dc_frac=period, df_spot=0.9997, comp=CONTINUOUS, quote=0.0405, lo=-1.0,
                hi=1.0, xtol=1e-15, gap_dc_fracs=[period] * gaps, gap_t_todays=t,
                gap_fracs=[(x - 0.5) / 9.5 for x in t], r_fixed=0.052)


def bootstrap_operation(name, routine, args, objective, key):
    curve = ostrel_core.BDateCurve()
    bot = args["bot_ord"]
    operation = Operation(name, {"ostrel": lambda: getattr(ostrel, routine)(curve, **args)})
    if floor:
        operation.implementations["floor"] = lambda: getattr(floor, routine)(curve, **args)
    py_curve = ostrel_core.BDateCurve()
    operation.implementations["python"] = lambda: _write(
        py_curve, bot, key, py_brent(objective(args), args["lo"], args["hi"], args["xtol"]))
    if brentq:
        scipy_curve = ostrel_core.BDateCurve()
        operation.implementations["brentq"] = lambda: _write(
            scipy_curve, bot, key, brentq(objective(args), args["lo"], args["hi"], xtol=args["xtol"]))
    return operation


def quantlib_bootstrap(make_helper):
    """A one-instrument QuantLib bootstrap, redone on every call by moving its quote."""
    ql.Settings.instance().evaluationDate = ql.Date(2, 1, 2024)
    quote = ql.SimpleQuote(0.05)
    curve = ql.PiecewiseLinearZero(ql.Date(2, 1, 2024), [make_helper(ql.QuoteHandle(quote))], ql.Actual365Fixed())
    curve.enableExtrapolation()
    far = ql.Date(2, 1, 2030)
    bumps = [0.05, 0.0501]

    def run():
        bumps.reverse()
        quote.setValue(bumps[0])
        return curve.discount(far)

    return run


def quantlib_swap_helper(months):
    index = ql.IborIndex("FLOAT", ql.Period(6, ql.Months), 2, ql.USDCurrency(), ql.NullCalendar(), ql.Unadjusted,
                         False, ql.Actual360())
    frequency = ql.Annual if months == 12 else ql.Semiannual
    return lambda quote: ql.SwapRateHelper(
        quote, ql.Period(10, ql.Years), ql.NullCalendar(), frequency, ql.Unadjusted,
        ql.Thirty360(ql.Thirty360.BondBasis), index, ql.QuoteHandle(), ql.Period(0, ql.Days),
        ql.YieldTermStructureHandle(), 2, ql.Pillar.LastRelevantDate, ql.Date(), False, False, ql.Unadjusted)


QUANTLIB_DAY_COUNTERS = {
    "ACT360": lambda: ql.Actual360(),
    "ACT365": lambda: ql.Actual365Fixed(),
    "ACTACT": lambda: ql.ActualActual(ql.ActualActual.ISDA),
    "BB30360": lambda: ql.Thirty360(ql.Thirty360.BondBasis),
    "US30360": lambda: ql.Thirty360(ql.Thirty360.USA),
    "EB30360": lambda: ql.Thirty360(ql.Thirty360.European),
}


def rate_curve_objects():
    built = build_curve(sample_quotes(), CurveSettings(today=TODAY))
    return built, built.view, dt.date(2027, 3, 1), dt.date(2031, 9, 15)


def operations() -> list[Operation]:
    ops = []
    compounding = Operation("compounding_apply", {
        "ostrel": lambda: ostrel.compounding_apply(6, 0, 2.0, 0.05),
        "python": lambda: py_compounding_apply(6, 0, 2.0, 0.05),
    })
    if floor:
        compounding.implementations["floor"] = lambda: floor.compounding_apply(6, 0, 2.0, 0.05)
    if ql:
        rate = ql.InterestRate(0.05, ql.Actual365Fixed(), ql.Continuous, ql.Annual)
        compounding.implementations["quantlib"] = lambda: rate.compoundFactor(2.0)
    ops.append(compounding)

    for name in DAY_COUNTS:
        convention = getattr(ostrel.BDayCountConvention, name)
        op = Operation(f"BDayCountConvention.{name}", {
            "ostrel": lambda c=convention: c(D1, D2),
            "python": lambda f=PY_DAY_COUNTS[name]: f(D1, D2),
        })
        if floor:
            op.implementations["floor"] = lambda c=getattr(floor.BDayCountConvention, name): c(D1, D2)
        if ql:
            counter, q1, q2 = QUANTLIB_DAY_COUNTERS[name](), ql.Date(1, 7, 2019), ql.Date(15, 3, 2022)
            op.implementations["quantlib"] = lambda c=counter, a=q1, b=q2: c.yearFraction(a, b)
        ops.append(op)

    args = deposit_args()
    deposit = bootstrap_operation("bootstrap_cash_deposit", "bootstrap_cash_deposit", args, deposit_objective,
                                  args["end_ord"])
    if ql:
        deposit.implementations["quantlib"] = quantlib_bootstrap(lambda q: ql.DepositRateHelper(
            q, ql.Period(6, ql.Months), 2, ql.NullCalendar(), ql.Unadjusted, False, ql.Actual360()))
    ops.append(deposit)
    for gaps, months in ((0, 12), (20, 6)):
        args = swap_args(gaps)
        swap = bootstrap_operation(f"bootstrap_swap, {gaps} gap entries", "bootstrap_swap", args, swap_objective,
                                   args["last_pay_ord"])
        if ql:
            swap.implementations["quantlib"] = quantlib_bootstrap(quantlib_swap_helper(months))
        ops.append(swap)

    built, view, d1, d2 = rate_curve_objects()
    queries = {
        "accrual": ((d2,), lambda: py_rate_curve_accrual(view, d2)),
        "accrual_fwd": ((d1, d2), lambda: py_accrual_fwd(view, d1, d2)),
        "discount_factor": ((d2,), lambda: 1.0 / py_rate_curve_accrual(view, d2)),
        "discount_factor_fwd": ((d1, d2), lambda: (1.0 / py_rate_curve_accrual(view, d2))
                                / (1.0 / py_rate_curve_accrual(view, d1))),
    }
    if ql:
        ql_curve, _, _ = quantlib_term_structure(sample_quotes(), built.settings)
        q1, q2 = ql.Date(1, 3, 2027), ql.Date(15, 9, 2031)
    for name, (dates, python) in queries.items():
        query = getattr(ostrel.BRateCurve, name)
        op = Operation(f"BRateCurve.{name}", {"ostrel": lambda q=query, d=dates: q(view, *d), "python": python})
        if floor:
            op.implementations["floor"] = lambda q=getattr(floor.BRateCurve, name), d=dates: q(view, *d)
        if ql and name == "discount_factor":
            op.implementations["quantlib"] = lambda: ql_curve.discount(q2)
        if ql and name == "discount_factor_fwd":
            op.implementations["quantlib"] = lambda: ql_curve.discount(q2) / ql_curve.discount(q1)
        ops.append(op)

    sample = ostrel_core.BTraitable(ostrel_core.BTraitableClass("Sample", ["trait1", "trait2"]), trait1=3, trait2=4)
    trait3 = Operation("BSampleTraitable.trait3_get", {
        "ostrel": lambda: ostrel.BSampleTraitable.trait3_get(sample),
        "python": lambda: sample.get("trait1") * sample.get("trait2"),
    })
    if floor:
        trait3.implementations["floor"] = lambda: floor.BSampleTraitable.trait3_get(sample)
    ops.append(trait3)

    values = [2 * (i % 5) + 1 for i in range(1000)]
    product = Operation("product of 1,000 integers", {
        "ostrel": lambda: ostrel.product(values), "python": lambda: py_product(values)})
    if floor:
        product.implementations["floor"] = lambda: floor.product(values)
    ops.append(product)

    quotes, settings = sample_quotes(), CurveSettings(today=TODAY)
    ops += whole_curve_operations(quotes, settings)
    ops.append(engine_call_operation(quotes, settings))
    ops.append(live_curve_operation(quotes, settings))
    ops += history_operations()
    ops.append(sofr_curve_operation())
    ops.append(sofr_futures_curve_operation())
    ops.append(monotone_convex_operation())
    ops.append(euribor_curve_operation())
    ops.append(portfolio_operation())
    ops.append(discount_factor_operation(quotes, settings))
    ops += risk_operations(quotes, settings)
    return ops


SOFR_CURVE = "30-instrument usd-sofr curve (SIFMA holidays, OIS)"


def sofr_market():
    """ON and TN deposits, two FRAs, and OIS monthly to a year, then yearly to 30Y: 30 quotes."""
    quotes = [Instrument("deposit", Overnight("ON"), 0.0531), Instrument("deposit", Overnight("TN"), 0.0531),
              Instrument("fra", ForwardMonths(1, 4), 0.0528), Instrument("fra", ForwardMonths(4, 7), 0.0516)]
    tenors = [Tenor(n, "M") for n in (1, 2, 3, 5, 6, 8, 9, 10, 11)] + [Tenor(n, "Y") for n in (*range(1, 16), 20, 25)]
    quotes += [Instrument("ois", t, 0.053 - 0.0004 * i) for i, t in enumerate(tenors)]
    return quotes


def sofr_curve_operation():
    """A whole usd-sofr curve built afresh, holidays resolved (and cached) as any
    curve of the preset has them; QuantLib: its helpers on a BespokeCalendar of
    the same holidays and PiecewiseLinearZero, with the first discount factor."""
    quotes, settings = sofr_market(), CurveSettings(today=TODAY, market="usd-sofr")
    operation = Operation(SOFR_CURVE, {"ostrel": lambda: build_curve(quotes, settings)})
    if ql:
        operation.implementations["quantlib"] = lambda: quantlib_fresh_curve(quotes, settings)
    return operation


MONOTONE_CONVEX_CURVE = "30-instrument usd-sofr monotone-convex curve with its quote risk"


def monotone_convex_operation():
    """The 30-instrument usd-sofr curve under monotone convex, solved for all
    pillars at once, with its exact quote risk at three dates; QuantLib: its
    PiecewiseConvexMonotoneForward (the basic method) built afresh, without
    risk, with the first discount factor."""
    quotes = sofr_market()
    settings = CurveSettings(today=TODAY, market="usd-sofr", interpolation="monotone-convex")
    operation = Operation(MONOTONE_CONVEX_CURVE,
                          {"ostrel": lambda: quote_risk(quotes, settings, RISK_DATES)})
    if ql:
        operation.implementations["quantlib"] = lambda: quantlib_fresh_curve(quotes, settings)
    return operation


SOFR_FUTURES_CURVE = "28-instrument usd-sofr curve from futures and OIS (payment lag 2)"


def sofr_futures_market():
    """The README's SOFR example (examples/sofr_futures_quotes.csv), the front
    end as a desk quotes it: an ON deposit, three one-month and eight
    three-month SOFR futures (the later ones with a convexity adjustment),
    then OIS from 3Y to 30Y, each paying two business days late under the
    usd-sofr preset: 28 quotes."""
    return read_quotes(EXAMPLES / "sofr_futures_quotes.csv")


def sofr_futures_curve_operation():
    """The usd-sofr curve from futures and lagged OIS, built afresh; QuantLib:
    its SOFR futures helpers and OIS helpers with the same payment lag."""
    quotes, settings = sofr_futures_market(), CurveSettings(today=TODAY, market="usd-sofr")
    operation = Operation(SOFR_FUTURES_CURVE, {"ostrel": lambda: build_curve(quotes, settings)})
    if ql:
        operation.implementations["quantlib"] = lambda: quantlib_fresh_curve(quotes, settings)
    return operation


EURIBOR_CURVE = "EURIBOR 6M forecast curve on an €STR discount curve (README example)"
EURIBOR_TODAY = dt.date(2024, 5, 31)


def euribor_curves():
    """The README's EUR example: the €STR discount curve, then the EURIBOR 6M
    quotes and their settings (examples/estr_quotes.csv, euribor6m_quotes.csv)."""
    estr = build_curve(read_quotes(EXAMPLES / "estr_quotes.csv"), CurveSettings(today=EURIBOR_TODAY, market="eur-estr"))
    return estr, read_quotes(EXAMPLES / "euribor6m_quotes.csv"), CurveSettings(today=EURIBOR_TODAY,
                                                                               market="eur-euribor6m")


def euribor_curve_operation():
    """The EURIBOR 6M curve built afresh on the fixed €STR curve; QuantLib: its
    deposit, FRA and swap helpers with the €STR curve (its own build of the
    same quotes) as the discounting curve, and the first discount factor."""
    estr, quotes, settings = euribor_curves()
    operation = Operation(EURIBOR_CURVE, {"ostrel": lambda: build_curve(quotes, settings, discount_curve=estr)})
    if ql:
        ql_estr, _, _ = quantlib_term_structure(list(estr.quotes), estr.settings, accuracy=1e-12)

        def quantlib():
            curve, _, _ = quantlib_term_structure(quotes, settings, accuracy=1e-12, fixed=FixedCurves(ql_estr))
            return curve.discount(ql_date(settings.today) + 1)

        operation.implementations["quantlib"] = quantlib
    return operation


PORTFOLIO = "100 EURIBOR 6M swaps' value and delta to both curves' 37 quotes"


def portfolio():
    """100 swaps on 6M EURIBOR, spot and forward starting, from 1Y to 30Y,
    received and paid, each off market, on the README's EUR curves."""
    trades = []
    for k in range(100):
        years, forward = 1 + (7 * k) % 30, (3 * k) % 4
        trades.append(Trade("swap", Tenor(years, "Y"), 0.036 + 0.0001 * (k % 11), 1_000_000 * (1 + k % 9),
                            "receive" if k % 2 else "pay", start=Tenor(forward, "Y") if forward else None))
    return trades


def book_value_and_delta(trades, curve):
    """The portfolio's value and its delta per +1bp of each quote of both curves."""
    value, _, delta = portfolio_value_and_delta(trades, curve)
    return value, delta


def portfolio_operation():
    """The value and delta of 100 swaps: exact (the book's derivatives in the
    discount factors through the chain of curves' quote risk, portfolio_value_and_delta); QuantLib: its vanilla swaps on its own builds
    of both curves, valued, then revalued with each quote bumped by -1bp and
    +1bp (central differences; a €STR quote moves both curves)."""
    estr, quotes, settings = euribor_curves()
    curve = build_curve(quotes, settings, discount_curve=estr)
    trades = portfolio()
    operation = Operation(PORTFOLIO, {"ostrel": lambda: book_value_and_delta(trades, curve)})
    if ql:
        operation.implementations["quantlib"] = quantlib_portfolio(trades, estr, quotes, settings)
    return operation


def quantlib_portfolio(trades, estr, quotes, settings):
    ql_estr, estr_handles, _ = quantlib_term_structure(list(estr.quotes), estr.settings, accuracy=1e-12)
    six_month, six_handles, _ = quantlib_term_structure(quotes, settings, accuracy=1e-12, fixed=FixedCurves(ql_estr))
    calendar = quantlib_calendar(settings.calendar, settings.today.year, settings.today.year + 60)
    swaps = [quantlib_vanilla_swap(trade, settings, six_month, ql_estr, calendar) for trade in trades]

    def value():
        return math.fsum(swap.NPV() for swap in swaps)

    def run():
        ql.Settings.instance().evaluationDate = ql_date(settings.today)  # the curves follow it

        def values(j, shift):
            handle = (estr_handles + six_handles)[j]
            base = handle.value()
            handle.setValue(base + shift)
            bumped = value()
            handle.setValue(base)
            return [bumped]

        delta = central_differences(values, len(estr_handles) + len(six_handles))[0]
        return value(), delta

    return run


WHOLE_CURVE = "30-instrument curve (ostrel_curves.build_curve)"
QUOTE_CHANGED = "30-instrument curve, one quote changed"
EXACT_RISK = "30-instrument curve's quote risk, exact (ostrel_curves.quote_risk)"
BUMPED_RISK = "30-instrument curve's quote risk, bump-and-rebuild (60 curves)"
RISK_DATES = [dt.date(2025, 7, 1), dt.date(2031, 3, 3), dt.date(2050, 1, 4)]
BASIS_POINT = 1e-4
DISCOUNT_FACTORS = "discount factors at 100,000 dates"
QUERY_DATES = 100_000


def whole_curve_operations(quotes, settings):
    """A whole curve from Python: built afresh by each implementation (QuantLib:
    its helpers, PiecewiseLinearZero and the first discount factor, which
    bootstraps), and rebuilt after one quote changes (QuantLib: re-bootstrapping
    its curve on the moved quote)."""
    whole = Operation(WHOLE_CURVE, {"ostrel": lambda: build_curve(quotes, settings),
                                    "python": lambda: build_stepwise(quotes, settings)})
    bumped = [quotes, [dataclasses.replace(quotes[0], rate=quotes[0].rate + 1e-6), *quotes[1:]]]

    def rebuild():
        bumped.reverse()
        return build_curve(bumped[0], settings)

    changed = Operation(QUOTE_CHANGED, {"ostrel": rebuild})
    if ql:
        whole.implementations["quantlib"] = lambda: quantlib_fresh_curve(quotes, settings)
        changed.implementations["quantlib"] = quantlib_whole_curve(quotes, settings)
    return [whole, changed]


ENGINE_CALL = "30-instrument curve, the engine's own call (_engine.build_curve on encoded quotes)"
LIVE_CHANGE = "30-instrument live curve, its 40Y swap moved (LiveCurve.set_quote)"
FAR_DATE = dt.date(2060, 1, 2)


def engine_call_operation(quotes, settings):
    """The engine alone, its arguments made beforehand: what build_curve costs
    without the package around it."""
    arguments, starts = engine_inputs(quotes, settings), encoded_quotes(quotes).starts
    return Operation(ENGINE_CALL, {"ostrel": lambda: _engine.build_curve(*arguments, **starts)})


def live_curve_operation(quotes, settings):
    """One quote moved on a live curve, then its discount factor at a far date:
    the engine solves from that quote's pillar on (the last here). QuantLib:
    its SimpleQuote of the same quote set, which recalculates its curve."""
    live = LiveCurve(quotes, settings)
    last = len(quotes) - 1
    rates = [quotes[last].rate + 1e-6, quotes[last].rate]
    far = [FAR_DATE.toordinal()]

    def move():
        rates.reverse()
        live.set_quote(last, rates[0])
        return live.discount_factors(far)

    operation = Operation(LIVE_CHANGE, {"ostrel": move})
    if ql:
        curve, handles, _ = quantlib_term_structure(quotes, settings, accuracy=1e-12)
        ql_rates = [quotes[last].rate + 1e-6, quotes[last].rate]
        ql_far = ql_date(FAR_DATE)

        def quantlib():
            ql_rates.reverse()
            handles[last].setValue(ql_rates[0])
            return np.array([curve.discount(ql_far)])

        operation.implementations["quantlib"] = quantlib
    return operation


HISTORY_ONE = "10,000-curve history, one worker (build_history, jobs=1)"
HISTORY_TWO = "10,000-curve history, two worker threads (build_history, jobs=2)"
HISTORY_DATES = 10_000


def history_operations():
    """A 10,000-date history of the 30 sample quotes on one worker, and on two
    worker threads, which encode their own chunks and build side by side."""
    history = sample_history(dt.date(2000, 1, 3), HISTORY_DATES)
    settings = CurveSettings(today=dt.date(2000, 1, 3))
    return [Operation(HISTORY_ONE, {"ostrel": lambda: build_history(history, settings, jobs=1, progress=False)}),
            Operation(HISTORY_TWO, {"ostrel": lambda: build_history(history, settings, jobs=2, progress=False)})]


# Peak memory of a history streamed to a file, at two lengths a hundredfold apart.
HISTORY_MEMORY_DATES = (10_000, 1_000_000)
MEMORY_HISTORY_QUOTES = (("deposit", "6M", 0.05), ("swap", "5Y", 0.045))
MEMORY_HISTORY_JOBS = 2
# Runs the command given after it and prints the largest resident set of any of
# its processes (the command's own, or a worker's), in KiB on Linux.
_PEAK_OF_COMMAND = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], check=True); "
                    "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")


def write_dated_history(path, dates, start=dt.date(1900, 1, 1), seed=1):
    """A history file of `dates` consecutive weekdays from `start`, in date order,
    each date quoting MEMORY_HISTORY_QUOTES moved by a seeded random walk (as
    sample_history moves its quotes), written line by line: a million dates
    reach the year 5735, and the curves' own maturities stay within the
    calendar's."""
    generator = random.Random(seed)
    shifts = [0.0] * len(MEMORY_HISTORY_QUOTES)
    day, written = start, 0
    with open(path, "w", encoding="utf-8") as file:
        file.write("date,kind,maturity,rate\n")
        while written < dates:
            if day.weekday() < 5:
                move = generator.gauss(0.0, 0.0004)
                shifts = [round(shift + move + generator.gauss(0.0, 0.0001), 6) for shift in shifts]
                today = day.isoformat()
                file.writelines(f"{today},{kind},{maturity},{rate + shift!r}\n"
                                for (kind, maturity, rate), shift in zip(MEMORY_HISTORY_QUOTES, shifts))
                written += 1
            day += dt.timedelta(days=1)


def history_peak_memory(dates, jobs=MEMORY_HISTORY_JOBS):
    """`ostrel-curve --history FILE --output OUT.csv --jobs JOBS` on a history of
    `dates` dates written to a temporary directory: the peak resident memory of
    its largest process in bytes (ru_maxrss of the children of a process that
    runs it alone), the command's seconds, and the lines it wrote."""
    with tempfile.TemporaryDirectory() as directory:
        source, output = Path(directory) / "history.csv", Path(directory) / "curves.csv"
        write_dated_history(source, dates)
        command = [sys.executable, "-m", "ostrel_curves.cli", "--history", str(source), "--output", str(output),
                   "--jobs", str(jobs), "--no-progress"]
        started = time.perf_counter()
        peak = subprocess.run([sys.executable, "-c", _PEAK_OF_COMMAND, *command], check=True, capture_output=True,
                              text=True).stdout
        seconds = time.perf_counter() - started
        with open(output, "rb") as file:
            lines = sum(1 for _ in file)
    return int(peak) * 1024, seconds, lines


# The command on a history file of the 30 sample quotes a date: reading a
# date's quotes costs far more than building its curve, so its workers each
# read, build and write a range of the file.
COMMAND_HISTORY_DATES = 5_000
COMMAND_HISTORY_JOBS = (1, 2)


def write_sample_history(path, dates):
    """sample_history's `dates` dates from 2000-01-03 as a history file in date order."""
    with open(path, "w", encoding="utf-8") as file:
        file.write("date,kind,maturity,rate\n")
        for today, quotes in sample_history(dt.date(2000, 1, 3), dates).items():
            file.writelines(f"{today},{q.kind},{q.maturity},{q.rate!r}\n" for q in quotes)


def command_history_seconds(source, jobs):
    """`ostrel-curve --history SOURCE --output OUT.csv --jobs JOBS` run as a
    process of its own: its wall seconds (the interpreter's start included)
    and the bytes it wrote."""
    with tempfile.TemporaryDirectory() as directory:
        output = Path(directory) / "curves.csv"
        started = time.perf_counter()
        subprocess.run([sys.executable, "-m", "ostrel_curves.cli", "--history", str(source), "--output", str(output),
                        "--jobs", str(jobs), "--no-progress"], check=True)
        seconds = time.perf_counter() - started
        return seconds, output.read_bytes()


def quantlib_whole_curve(quotes, settings):
    """QuantLib's bootstrap of the same 30 quotes, redone on every call by moving a quote."""
    curve, handles, _ = quantlib_term_structure(quotes, settings, accuracy=1e-12)
    first = handles[0]
    values = [first.value(), first.value() + 1e-6]
    far = ql.Date(2, 1, 2060)

    def run():
        values.reverse()
        first.setValue(values[0])
        return curve.discount(far)

    return run


def quantlib_fresh_curve(quotes, settings):
    curve, _, _ = quantlib_term_structure(quotes, settings, accuracy=1e-12)
    return curve.discount(ql_date(settings.today) + 1)


def risk_operations(quotes, settings):
    """The change of every pillar's zero rate (bp) and of the discount factors at
    three dates per +1bp of each quote: exactly, from the engine's derivatives
    through the bootstrap, against central differences of curves rebuilt with
    each quote bumped up and down by 1bp (QuantLib: the same bumps of its quotes
    on its curve). Each gives the zero-rate rows, then the discount factor rows."""
    def exact():
        table = quote_risk(quotes, settings, RISK_DATES)
        return np.concatenate((table.zero_rate_sensitivities, table.discount_factor_sensitivities))

    operations = [Operation(EXACT_RISK, {"ostrel": exact}),
                  Operation(BUMPED_RISK, {"ostrel": lambda: bumped_risk(quotes, settings)})]
    if ql:
        operations[0].implementations["quantlib"] = quantlib_bumped_risk(quotes, settings)
    return operations


def central_differences(outputs, count):
    """[i, j]: half the change of outputs(j, shift)[i] from quote j bumped by -1bp to +1bp."""
    return np.column_stack([(np.asarray(outputs(j, BASIS_POINT)) - np.asarray(outputs(j, -BASIS_POINT))) / 2
                            for j in range(count)])


def bumped_risk(quotes, settings):
    def outputs(j, shift):
        bumped = list(quotes)
        bumped[j] = dataclasses.replace(quotes[j], rate=quotes[j].rate + shift)
        built = build_curve(bumped, settings)
        return np.concatenate((built.engine_curve.pillar_zero_rates / BASIS_POINT, built.discount_factors(RISK_DATES)))

    return central_differences(outputs, len(quotes))


def quantlib_bumped_risk(quotes, settings):
    curve, handles, _ = quantlib_term_structure(quotes, settings)
    pillars = [ql_date(p.date) for p in build_curve(quotes, settings).pillars]
    dates = [ql_date(d) for d in RISK_DATES]

    def outputs(j, shift):
        base = handles[j].value()
        handles[j].setValue(base + shift)
        values = [curve.zeroRate(d, ql.Actual365Fixed(), ql.Continuous).rate() / BASIS_POINT for d in pillars]
        values += [curve.discount(d) for d in dates]
        handles[j].setValue(base)
        return values

    return lambda: central_differences(outputs, len(quotes))


def discount_factor_operation(quotes, settings):
    """Discount factors at 100,000 dates spread over the 40 years of the curve, out
    of order: one vectorised call, against a Python loop over
    BRateCurve.discount_factor and one over QuantLib's discount."""
    built = build_curve(quotes, settings)
    first = settings.today.toordinal()
    days = first + (np.arange(QUERY_DATES, dtype=np.int64) * 13) % (40 * 365)
    dates = [dt.date.fromordinal(int(o)) for o in days]
    view = built.view
    operation = Operation(DISCOUNT_FACTORS, {
        "ostrel": lambda: built.discount_factors(days),
        "python": lambda: [ostrel.BRateCurve.discount_factor(view, d) for d in dates],
    })
    if ql:
        ql_curve, _, _ = quantlib_term_structure(quotes, settings)
        ql_dates = [ql_date(d) for d in dates]
        operation.implementations["quantlib"] = lambda: [ql_curve.discount(d) for d in ql_dates]
    return operation


def market(size):
    """`size` quotes: deposits from 1W to 11M, then par swaps every three months from 1Y."""
    deposits = [Tenor(n, "W") for n in (1, 2, 3)] + [Tenor(n, "M") for n in range(1, 12)]
    tenors = deposits[:size] + [Tenor(12 + 3 * k, "M") for k in range(max(0, size - len(deposits)))]
    return [Instrument("deposit" if t in deposits else "swap", t, 0.05 - 0.0001 * i) for i, t in enumerate(tenors)]


def scaling() -> list[tuple[str, int, dict[str, Callable[[], object]]]]:
    """(series, size, implementations): how the cost grows with gap entries, curve
    points and a curve's instruments (built pillar by pillar, and solved for all
    pillars at once)."""
    rows = []
    settings = CurveSettings(today=TODAY, fixed_frequency=3)
    for size in (10, 20, 50, 100, 200):
        instruments = market(size)
        rows.append(("build_curve by instruments", size, {"ostrel": lambda i=instruments: build_curve(i, settings)}))
    # Solved for all pillars at once, up to the most quotes such a curve takes.
    smooth = CurveSettings(today=TODAY, fixed_frequency=3, interpolation="monotone-convex")
    for size in (50, 100, 200, MAX_GLOBAL_PILLARS):
        instruments = market(size)
        rows.append(("monotone-convex build_curve by instruments", size,
                     {"ostrel": lambda i=instruments: build_curve(i, smooth)}))
    for gaps in (0, 10, 40, 160, 640):
        args = swap_args(gaps)
        curve = ostrel_core.BDateCurve()
        impls = {"ostrel": lambda a=args, c=curve: ostrel.bootstrap_swap(c, **a)}
        if floor:
            impls["floor"] = lambda a=args, c=curve: floor.bootstrap_swap(c, **a)
        rows.append(("bootstrap_swap by gap entries", gaps, impls))
    for points in (10, 100, 1_000, 10_000):
        keys = [TODAY.toordinal() + 3 * i for i in range(points)]
        curve = ostrel_core.BDateCurve(keys, [0.03 + 1e-6 * i for i in range(points)], beginning_of_time=TODAY)
        view = ostrel_core.BTraitable(ostrel_core.BTraitableClass("RateCurve", ["bcurve", "dc_convention", "compounding"]),
                                      bcurve=curve, dc_convention=ostrel.BDayCountConvention.ACT365,
                                      compounding=CONTINUOUS)
        middle = dt.date.fromordinal(keys[points // 2] + 1)
        rows.append(("BRateCurve.discount_factor by curve points", points,
                     {"ostrel": lambda v=view, d=middle: ostrel.BRateCurve.discount_factor(v, d)}))
        args = dict(swap_args(0), bot_ord=keys[0], last_pay_ord=keys[points // 2])
        rows.append(("bootstrap_swap writing into a curve by curve points", points,
                     {"ostrel": lambda a=args, c=curve: ostrel.bootstrap_swap(c, **a)}))
    return rows
