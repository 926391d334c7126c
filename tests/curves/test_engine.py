"""The curve engine against the step-by-step oracle (oracles/stepwise_builder.py):
pillar dates, zero rates, discount factors and curve points equal to the last
bit, and failures that read the same, across settings and market dates."""
import datetime as dt
import math
import random

import pytest
from oracles.stepwise_builder import build_stepwise, payment_dates

from ostrel_curves import Compounding, CurveBuildError, CurveSettings, Instrument, build_curve, sample_quotes
from ostrel_curves import _engine
from ostrel_curves.model.names import DAY_COUNTS
from ostrel_curves.dates import Tenor
from ostrel_curves.model.quotes import with_percent_hint

SAMPLE = sample_quotes()
FREQUENCIES = (1, 2, 3, 4, 6, 12)


# The oracle's own schedule, whose dates the engine's unadjusted backward
# schedules must give.
def test_payment_dates_run_backward_from_the_end():
    assert payment_dates(dt.date(2024, 1, 4), dt.date(2026, 1, 4), 12) == [dt.date(2025, 1, 4), dt.date(2026, 1, 4)]
    # A short first period when the end is off the grid.
    assert payment_dates(dt.date(2024, 1, 4), dt.date(2025, 3, 1), 6) == [
        dt.date(2024, 3, 1), dt.date(2024, 9, 1), dt.date(2025, 3, 1)]
    # Stepping back from the end passes the calendar's first year.
    assert payment_dates(dt.date(1, 1, 3), dt.date(1, 6, 30), 12) == [dt.date(1, 6, 30)]


def engine_build(instruments, settings):
    """The engine's curve as build_curve makes it; CurveBuildError as it reports one."""
    return build_curve(instruments, settings).engine_curve


def assert_same_curve(instruments, settings):
    oracle = build_stepwise(instruments, settings)
    curve = engine_build(instruments, settings)
    assert [dt.date.fromordinal(int(o)) for o in curve.pillar_dates] == oracle.dates
    assert [instruments[i] for i in curve.pillar_instruments] == oracle.instruments
    # Equality, not closeness: the engine must do exactly what the oracle does.
    assert curve.pillar_zero_rates.tolist() == oracle.zero_rates
    assert curve.pillar_discount_factors.tolist() == oracle.discount_factors
    assert curve.keys.tolist() == oracle.curve.keys
    assert curve.rates.tolist() == oracle.curve.values
    return curve


# Market dates whose calendars stress the schedule: month ends, 29 February as
# today and as spot, spot on a month end, a year end.
MARKET_DATES = [
    (dt.date(2024, 1, 2), 2),
    (dt.date(2024, 1, 31), 2),
    (dt.date(2024, 2, 29), 0),
    (dt.date(2024, 2, 27), 2),
    (dt.date(2023, 2, 28), 1),
    (dt.date(2024, 4, 28), 2),
    (dt.date(2023, 12, 29), 3),
    (dt.date(2020, 8, 31), 2),
]


@pytest.mark.parametrize("compounding", list(Compounding), ids=lambda c: c.name)
@pytest.mark.parametrize("frequency", FREQUENCIES)
def test_sample_curve_is_bit_identical_for_every_compounding_and_frequency(compounding, frequency):
    # Each pair of compounding and frequency meets a different market date and
    # combination of day counts, so the table covers each of them many times.
    k = compounding.value * len(FREQUENCIES) + FREQUENCIES.index(frequency)
    today, spot_lag = MARKET_DATES[k % len(MARKET_DATES)]
    settings = CurveSettings(
        today=today, spot_lag=spot_lag, compounding=compounding, fixed_frequency=frequency,
        time_basis=DAY_COUNTS[k % 6], deposit_day_count=DAY_COUNTS[(k // 6) % 6],
        fixed_day_count=DAY_COUNTS[(k + 3) % 6],
    )
    assert_same_curve(SAMPLE, settings)


@pytest.mark.parametrize("day_count", DAY_COUNTS)
@pytest.mark.parametrize("today, spot_lag", MARKET_DATES, ids=str)
def test_every_day_count_in_every_role_on_every_market_date(day_count, today, spot_lag):
    settings = CurveSettings(today=today, spot_lag=spot_lag, time_basis=day_count, deposit_day_count=day_count,
                             fixed_day_count=day_count, fixed_frequency=6)
    assert_same_curve(SAMPLE, settings)


def random_market(generator):
    """Deposits, some by end date, and par swaps around a level of -1% to 8%, with a
    slope and noise, on a random subset of the usual tenors, in random order."""
    level = generator.uniform(-0.01, 0.08)
    slope = generator.uniform(-0.004, 0.004)
    tenors = [Tenor(n, "D") for n in (1, 5)] + [Tenor(n, "W") for n in (1, 2)] + [
        Tenor(n, "M") for n in (1, 3, 6, 9, 18)]
    chosen = [t for t in tenors if generator.random() < 0.6] or [Tenor(3, "M")]
    instruments = [Instrument("deposit", t, level + generator.gauss(0, 0.001)) for t in chosen]
    years = [y for y in (1, 2, 3, 5, 7, 10, 15, 20, 30, 40) if generator.random() < 0.7]
    instruments += [Instrument("swap", Tenor(y, "Y"), level + slope * math.log(y + 1) + generator.gauss(0, 0.001))
                    for y in years]
    generator.shuffle(instruments)
    return instruments


def random_settings(generator):
    return CurveSettings(
        today=dt.date.fromordinal(dt.date(1990, 1, 1).toordinal() + generator.randrange(15000)),
        spot_lag=generator.choice([0, 1, 2, 2, 3, 5]), compounding=generator.choice(list(Compounding)),
        time_basis=generator.choice(DAY_COUNTS), deposit_day_count=generator.choice(DAY_COUNTS),
        fixed_day_count=generator.choice(DAY_COUNTS), fixed_frequency=generator.choice(FREQUENCIES),
    )


@pytest.mark.parametrize("seed", range(8))
def test_random_realistic_markets_are_bit_identical(seed):
    generator = random.Random(seed)
    for _ in range(40):
        settings = random_settings(generator)
        instruments = random_market(generator)
        # A deposit given by its end date, as a quote file may give one.
        end = Tenor(generator.choice([4, 7]), "M").after(settings.spot)
        instruments.append(Instrument("deposit", end, instruments[0].rate))
        try:
            oracle_error = None
            build_stepwise(instruments, settings)
        except CurveBuildError as error:
            oracle_error = error
        if oracle_error is None:
            assert_same_curve(instruments, settings)
        else:
            with pytest.raises(CurveBuildError) as error:
                engine_build(instruments, settings)
            assert str(error.value) == str(oracle_error)


SETTINGS = CurveSettings(today=dt.date(2024, 1, 2))
DEPOSIT_3M = Instrument("deposit", Tenor(3, "M"), 0.05)


@pytest.mark.parametrize(
    "instruments, settings",
    [
        ([], SETTINGS),
        ([DEPOSIT_3M, Instrument("swap", Tenor(1, "Y"), 0.05), Instrument("deposit", dt.date(2024, 4, 4), 0.05)],
         SETTINGS),
        ([Instrument("deposit", dt.date(2024, 1, 3), 0.05), DEPOSIT_3M], SETTINGS),
        ([DEPOSIT_3M, Instrument("swap", Tenor(2, "Y"), 9.0)], SETTINGS),
        ([Instrument("deposit", Tenor(3, "M"), 50.0)], SETTINGS),
        ([DEPOSIT_3M, Instrument("swap", Tenor(30, "Y"), -1.1)],
         CurveSettings(today=SETTINGS.today, compounding=Compounding.ANNUAL)),
        ([DEPOSIT_3M], CurveSettings(today=SETTINGS.today, compounding=Compounding.QUARTERLY, lo=-9.0, hi=-5.0)),
        ([DEPOSIT_3M, Instrument("swap", Tenor(2, "Y"), 9.0)], CurveSettings(today=SETTINGS.today, lo=-1, hi=1)),
        ([DEPOSIT_3M], CurveSettings(today=SETTINGS.today, compounding=Compounding.ANNUAL, lo=-3, hi=-2)),
        ([DEPOSIT_3M, Instrument("swap", Tenor(7980, "Y"), 0.04)], SETTINGS),
        ([DEPOSIT_3M, Instrument("deposit", Tenor(3_000_000, "D"), 0.04)], SETTINGS),
    ],
    ids=["none", "duplicate end", "not after spot", "no root", "no root for a deposit",
         "below the pole", "empty bracket", "whole-number bracket", "whole-number empty bracket",
         "end past the calendar", "end past the calendar in days"],
)
def test_failures_read_as_the_oracle_reports_them(instruments, settings):
    with pytest.raises(CurveBuildError) as expected:
        build_stepwise(instruments, settings)
    with pytest.raises(CurveBuildError) as error:
        engine_build(instruments, settings)
    # The oracle's words, with the hint the package adds when a quote looks like a percentage.
    assert str(error.value) == with_percent_hint(str(expected.value), instruments)
    expected_cause = expected.value.__cause__
    if isinstance(expected_cause, RuntimeError):  # the solver's own words, or the empty bracket's
        assert str(error.value.__cause__) == str(expected_cause)


def test_search_floor_without_a_pole_and_for_a_bad_code():
    # Continuous compounding has no pole: only the smallest accrual bounds the search.
    assert _engine.search_floor(Compounding.CONTINUOUS.value, 2.0, -1.0) == -1.0
    assert _engine.search_floor(Compounding.CONTINUOUS.value, 2.0, -1e9) == math.log(1e-300) / 2.0
    with pytest.raises(ValueError, match="outside 0 to 6"):
        _engine.search_floor(7, 1.0, -1.0)
