"""The curve builder end to end: what it checks, the quotes it reprices, and
agreement with QuantLib's bootstrap of the same curve."""
import dataclasses
import datetime as dt
import math
import random

import pytest
from oracles.peer_quantlib import agreement
from oracles.stepwise_builder import payment_dates

import ostrel
from ostrel_curves.model.settings import fixed_leg_months
from ostrel_curves.dates import ForwardMonths, Overnight
from ostrel_curves import (
    Compounding,
    CurveBuildError,
    CurveSettings,
    Instrument,
    build_curve,
    sample_quotes,
)
from ostrel_curves._engine import search_floor
from ostrel_curves.dates import Tenor
from ostrel_curves.model.quotes import parse_quotes

TODAY = dt.date(2024, 1, 2)
SETTINGS = CurveSettings(today=TODAY)


def test_compounding_members_match_the_module():
    assert [(c.name, c.value) for c in Compounding] == [
        (name, getattr(ostrel.BCompounding, name)) for name in ostrel.BCompounding.__dict__ if name.isupper()
    ]


SAMPLE = sample_quotes()


@pytest.fixture(scope="module")
def sample_curve():
    return build_curve(SAMPLE, SETTINGS)


def test_sample_has_thirty_instruments_in_pillar_order(sample_curve):
    assert len(SAMPLE) == 30
    dates = [p.date for p in sample_curve.pillars]
    assert dates == sorted(dates) and len(set(dates)) == 30
    assert sample_curve.curve.keys == [TODAY.toordinal()] + [d.toordinal() for d in dates]


def implied_quotes(built):
    """Each pillar instrument's quote as the built curve implies it: the deposit
    rate over spot to end, or the par rate of the fixed leg."""
    settings = built.settings
    df = built.discount_factor
    spot = settings.spot
    deposit_fraction = getattr(ostrel.BDayCountConvention, settings.deposit_day_count)
    fixed_fraction = getattr(ostrel.BDayCountConvention, settings.fixed_day_count)
    implied = []
    for pillar in built.pillars:
        end = pillar.date
        if pillar.instrument.kind == "deposit":
            implied.append((df(spot) / df(end) - 1.0) / deposit_fraction(spot, end))
        else:
            pays = payment_dates(spot, end, fixed_leg_months(settings.fixed_tenor))
            starts = [spot, *pays[:-1]]
            implied.append((df(spot) - df(end)) / sum(fixed_fraction(s, p) * df(p) for s, p in zip(starts, pays)))
    return implied


@pytest.mark.parametrize("compounding", list(Compounding), ids=lambda c: c.name)
def test_every_sample_instrument_reprices_under_every_compounding(compounding):
    built = build_curve(SAMPLE, CurveSettings(today=TODAY, compounding=compounding))
    assert implied_quotes(built) == pytest.approx([p.instrument.rate for p in built.pillars], abs=1e-13)


def random_market(generator):
    """Deposits and par swaps around a level of -1% to 8%, with a slope and noise,
    on a random subset of the usual tenors."""
    level = generator.uniform(-0.01, 0.08)
    slope = generator.uniform(-0.004, 0.004)
    tenors = [Tenor(n, "W") for n in (1, 2)] + [Tenor(n, "M") for n in (1, 3, 6, 9)]
    tenors = [t for t in tenors if generator.random() < 0.7] or [Tenor(3, "M")]
    years = [y for y in (1, 2, 3, 5, 7, 10, 15, 20, 30, 40) if generator.random() < 0.7]
    instruments = [Instrument("deposit", t, level + generator.gauss(0, 0.001)) for t in tenors]
    return instruments + [
        Instrument("swap", Tenor(y, "Y"), level + slope * math.log(y + 1) + generator.gauss(0, 0.001)) for y in years]


@pytest.mark.parametrize("compounding", list(Compounding), ids=lambda c: c.name)
def test_random_realistic_markets_reprice_under_every_compounding(compounding):
    generator = random.Random(compounding.value)
    for _ in range(25):
        instruments = random_market(generator)
        settings = CurveSettings(today=dt.date.fromordinal(TODAY.toordinal() + generator.randrange(3000)),
                                 compounding=compounding, fixed_frequency=generator.choice([3, 6, 12]))
        built = build_curve(instruments, settings)
        assert all(math.isfinite(p.discount_factor) and p.discount_factor > 0 for p in built.pillars)
        assert implied_quotes(built) == pytest.approx([p.instrument.rate for p in built.pillars], abs=1e-12), [
            str(i) for i in instruments]


@pytest.mark.parametrize(
    "compounding, lowest",
    [(Compounding.SIMPLE, -1 / 30), (Compounding.ANNUAL, -1.0), (Compounding.QUARTERLY, -4.0),
     (Compounding.WEEKLY, -52.0)],
    ids=lambda value: getattr(value, "name", ""),
)
def test_search_stays_above_the_compounding_pole(compounding, lowest):
    floor = search_floor(compounding.value, 30.0, -100.0)
    assert lowest < floor < 0
    accrual = ostrel.compounding_apply(compounding.value, ostrel.BCompoundTransform.RATE_TO_ACCRUAL, 30.0, floor)
    assert 0 < accrual and math.isfinite(1 / accrual)
    assert search_floor(compounding.value, 30.0, 0.01) == 0.01


def test_a_quote_below_the_pole_fails_instead_of_an_infinite_discount_factor():
    instruments = [Instrument("deposit", Tenor(3, "M"), 0.05), Instrument("swap", Tenor(30, "Y"), -1.1)]
    with pytest.raises(CurveBuildError, match=r"swap 30Y .* no zero rate in \[-0.999999, "):
        build_curve(instruments, CurveSettings(today=TODAY, compounding=Compounding.ANNUAL))


def test_queries_through_the_traitable_view(sample_curve):
    d1, d2 = dt.date(2025, 6, 1), dt.date(2030, 6, 1)
    view = sample_curve.view
    assert ostrel.BRateCurve.discount_factor(view, d2) == sample_curve.discount_factor(d2)
    assert ostrel.BRateCurve.discount_factor_fwd(view, d1, d2) == pytest.approx(
        sample_curve.discount_factor(d2) / sample_curve.discount_factor(d1), rel=1e-15)
    assert ostrel.BRateCurve.accrual(view, d1) == pytest.approx(1 / sample_curve.discount_factor(d1), rel=1e-15)


@pytest.mark.parametrize(
    "settings",
    [
        SETTINGS,
        CurveSettings(today=dt.date(2023, 2, 28), spot_lag=0),
        CurveSettings(today=dt.date(2021, 7, 15), spot_lag=1, fixed_frequency=6),
        CurveSettings(today=TODAY, fixed_frequency=3, deposit_day_count="ACT365"),
    ],
    ids=["sample", "no-spot-lag", "semiannual", "quarterly"],
)
def test_discount_factors_agree_with_quantlib(settings):
    assert agreement(SAMPLE, settings) < 1e-10


def test_swaps_only_after_one_deposit_agree_with_quantlib():
    instruments = [Instrument("deposit", Tenor(6, "M"), 0.05)] + [
        Instrument("swap", Tenor(y, "Y"), 0.04 + 0.001 * y) for y in (1, 3, 7, 10)
    ]
    assert agreement(instruments, SETTINGS) < 1e-10


@pytest.mark.parametrize("spot_lag", [0, 2, 5])
def test_swaps_alone_agree_with_quantlib(spot_lag):
    # No deposit reaches spot: the first swap reads spot's discount factor
    # from the curve it is solving for.
    instruments = [i for i in SAMPLE if i.kind == "swap"]
    assert agreement(instruments, dataclasses.replace(SETTINGS, spot_lag=spot_lag)) < 1e-10


@pytest.mark.parametrize(
    "instruments, message",
    [
        ([], "no instruments"),
        ([Instrument("deposit", Tenor(3, "M"), 0.05), Instrument("deposit", dt.date(2024, 4, 4), 0.05)],
         "both end on 2024-04-04"),
        ([Instrument("deposit", dt.date(2024, 1, 3), 0.05)], "not after the spot date"),
        ([Instrument("deposit", Tenor(3, "M"), 0.05), Instrument("swap", Tenor(2, "Y"), 9.0)],
         r"curve of 2024-01-02: swap 2Y ending 2026-01-04, quote 9.0: no zero rate in \[-1.0, 1.0\]"),
        ([Instrument("deposit", Tenor(3, "M"), 0.05), Instrument("swap", Tenor(8000, "Y"), 0.04)],
         "^curve of 2024-01-02: swap 8000Y: its end date, 8000Y after the spot date 2024-01-04, "
         "is past the last date 9999-12-31$"),
        ([Instrument("deposit", Tenor(3000000, "D"), 0.05)], "deposit 3000000D: its end date"),
    ],
)
def test_build_errors_name_the_instrument(instruments, message):
    with pytest.raises(CurveBuildError, match=message):
        build_curve(instruments, SETTINGS)


def test_no_root_keeps_the_solver_error_as_cause():
    with pytest.raises(CurveBuildError) as error:
        build_curve([Instrument("deposit", Tenor(3, "M"), 50.0)], SETTINGS)
    assert isinstance(error.value.__cause__, RuntimeError)
    assert "opposite signs" in str(error.value.__cause__)


XTOL_MESSAGE = r"xtol must be a number above 0 and at most 1e-06 \(a hundredth of a basis point"


@pytest.mark.parametrize(
    "changes, message",
    [
        ({"spot_lag": -1}, "spot_lag"),
        ({"spot_lag": True}, "spot_lag"),
        ({"time_basis": "ACT366"}, "time_basis must be one of"),
        ({"fixed_frequency": 5}, "fixed_frequency"),
        ({"compounding": 6}, "compounding must be a Compounding member"),
        ({"lo": 1.0, "hi": -1.0}, "bracket"),
        ({"today": None}, r"today must be a date \(a datetime.date, .*\), not None"),
        ({"today": "2024-01-32"}, "today: '2024-01-32' is not a date in the form YYYY-MM-DD"),
        ({"today": dt.date(9999, 12, 30)}, "spot_lag of 2 days after today 9999-12-30 passes the last date 9999-12-31"),
        ({"spot_lag": 10_000_000}, "spot_lag of 10000000 days after today 2024-01-02 passes the last date"),
        ({"spot_lag": 10**12}, "spot_lag of 1000000000000 days"),
        ({"xtol": 1.0}, XTOL_MESSAGE),
        ({"xtol": 1e-5}, XTOL_MESSAGE),
        ({"xtol": float("inf")}, XTOL_MESSAGE),
        ({"xtol": float("nan")}, XTOL_MESSAGE),
        ({"xtol": 0.0}, XTOL_MESSAGE),
        ({"xtol": -1e-15}, XTOL_MESSAGE),
        ({"xtol": "1e-15"}, XTOL_MESSAGE),
    ],
)
def test_settings_are_checked(changes, message):
    with pytest.raises(ValueError, match=message):
        CurveSettings(**{"today": TODAY, **changes})


def test_the_loosest_xtol_still_reprices_the_quotes():
    loose = build_curve(SAMPLE, CurveSettings(today=TODAY, xtol=1e-6))
    tight = build_curve(SAMPLE, SETTINGS)
    assert max(abs(a.zero_rate - b.zero_rate) for a, b in zip(loose.pillars, tight.pillars)) < 1e-6


@pytest.mark.parametrize(
    "arguments, message",
    [
        (("cap", Tenor(3, "M"), 0.05), "kind: 'cap' is not one of deposit, swap, fra, ois"),
        ((None, Tenor(3, "M"), 0.05), "kind must be one of deposit, swap, fra, ois, future, basis, not None"),
        (("deposit", "3Q", 0.05), "maturity: '3Q' is not a tenor such as 1W, 3M or 10Y"),
        (("deposit", 3, 0.05), "maturity must be a Tenor, a date, Overnight or ForwardMonths, not 3"),
        (("fra", Tenor(3, "M"), 0.05), "a FRA, and only a FRA, has a maturity AxB such as 3x6: not fra 3M"),
        (("swap", ForwardMonths(3, 6), 0.05), "a FRA, and only a FRA, has a maturity AxB"),
        (("ois", Overnight("ON"), 0.05), "only a deposit has the maturity ON"),
        (("deposit", Tenor(3, "M"), "0.05"), "rate must be a number, a decimal such as 0.0535 for 5.35%, not '0.05'"),
        (("deposit", Tenor(3, "M"), True), "rate must be a number"),
        (("deposit", Tenor(3, "M"), float("nan")), "rate must be finite, not nan"),
    ],
)
def test_instruments_are_checked(arguments, message):
    with pytest.raises(ValueError, match=message):
        Instrument(*arguments)


def test_a_kind_is_read_as_the_quote_file_reads_it():
    upper = Instrument("Deposit", Tenor(3, "M"), 0.05)
    assert upper == Instrument("deposit", Tenor(3, "M"), 0.05)
    built = build_curve([upper, Instrument("SWAP", Tenor(2, "Y"), 0.045)], SETTINGS)
    # As a swap the 3M quote would have had no spot discount factor to start from.
    assert [p.instrument.kind for p in built.pillars] == ["deposit", "swap"]


def test_simple_compounding_never_yields_a_negative_discount_factor_between_pillars():
    quotes = parse_quotes("kind,maturity,rate\ndeposit,11M,-0.723164\nswap,7Y,-0.581061\n", "q.csv")
    settings = CurveSettings(today=TODAY, compounding=Compounding.SIMPLE)
    try:
        built = build_curve(quotes, settings)
    except CurveBuildError:
        return  # refusing quotes that no positive curve reproduces is right too
    payments = payment_dates(settings.spot, built.pillars[-1].date, settings.fixed_frequency)
    assert [d for d in payments if not built.discount_factor(d) > 0] == []


def test_twelve_percent_quotes_build_under_simple_compounding():
    quotes = [dataclasses.replace(q, rate=q.rate + 0.085) for q in sample_quotes()]
    built = build_curve(quotes, CurveSettings(today=TODAY, compounding=Compounding.SIMPLE))
    assert all(0 < p.discount_factor < 1 for p in built.pillars)


@pytest.mark.parametrize(
    "make",
    [
        lambda: CurveSettings(today=TODAY, lo="a", hi="b"),
        lambda: CurveSettings(today=TODAY, lo=None),
        lambda: CurveSettings(today=TODAY, hi=math.inf),
        lambda: CurveSettings(today=TODAY, fixed_frequency=True),
        lambda: Instrument("swap", Tenor(1, "Y"), 10**400),
    ],
    ids=["text-bracket", "no-lo", "infinite-hi", "bool-frequency", "rate-beyond-float"],
)
def test_unusable_settings_and_instruments_are_value_errors(make):
    with pytest.raises(ValueError):
        make()


@pytest.mark.parametrize(
    "time_basis, today, first, second",
    [
        # Every 31st counts as the 30th.
        ("EB30360", dt.date(2024, 1, 2), dt.date(2024, 5, 30), dt.date(2024, 5, 31)),
        # From a start on the 31st (bond basis) or the last of a month (US), a 31st end counts as the 30th.
        ("BB30360", dt.date(2024, 1, 31), dt.date(2024, 7, 30), dt.date(2024, 7, 31)),
        ("US30360", dt.date(2024, 2, 29), dt.date(2024, 8, 30), dt.date(2024, 8, 31)),
    ],
)
def test_log_linear_pillars_at_one_time_are_named_together(time_basis, today, first, second):
    settings = CurveSettings(today=today, time_basis=time_basis, interpolation="log-linear-discount")
    quotes = parse_quotes(f"kind,maturity,rate\ndeposit,1M,0.05\ndeposit,{second},0.05\nswap,{first},0.05\n", "quotes")
    with pytest.raises(CurveBuildError, match=(
            rf"^curve of {today}: swap {first} and deposit {second} end on {first} and {second}, the same "
            rf"time from today on the {time_basis} time basis: log-linear-discount interpolation needs a later "
            r"time for each pillar$")):
        build_curve(quotes, settings)
    # Linear in the zero rate, the curve interpolates in the date: the same quotes build.
    assert len(build_curve(quotes, CurveSettings(today=today, time_basis=time_basis)).pillars) == 3


def test_a_log_linear_pillar_at_time_zero_is_named():
    settings = CurveSettings(today=dt.date(2024, 1, 30), spot_lag=0, time_basis="EB30360",
                             interpolation="log-linear-discount")
    quotes = parse_quotes("kind,maturity,rate\ndeposit,2024-01-31,0.05\ndeposit,2024-05-31,0.05\n", "quotes")
    with pytest.raises(CurveBuildError, match=(
            r"^curve of 2024-01-30: deposit 2024-01-31 ends on 2024-01-31, at time 0 from today on the EB30360 "
            r"time basis: log-linear-discount interpolation needs a later time for each pillar$")):
        build_curve(quotes, settings)
