"""Futures on the overnight rate: three-month contracts between IMM dates
(compounded) and one-month contracts over a calendar month (averaged by
calendar day), quoted by price with a convexity adjustment. Against QuantLib's
futures helpers for every preset and interpolation, against the contract's
rate recomputed from the built curve, quote risk against rebuilt curves, and
the quote through files, histories, saved curves and failures."""
import calendar
import dataclasses
import datetime as dt
import json
import math

import numpy as np
import pytest
from oracles.formulas import DAY_COUNTS
from oracles.peer_quantlib import assert_agrees_with_quantlib
from test_ois_only_curves import MARKET_DATES
from test_quote_risk import assert_matches_rebuilt_curves

from ostrel_curves import (BuiltCurve, CurveBuildError, CurveSettings, Instrument, QuoteError, build_curve,
                           build_history, quote_risk, read_history, read_quotes)
from ostrel_curves import _engine
from ostrel_curves.model.calendars import holiday_calendar
from ostrel_curves.dates import ContractMonth, ForwardMonths, Tenor
from ostrel_curves.engine import describe, engine_inputs
from ostrel_curves.model.markets import PRESETS
from ostrel_curves.model.names import INTERPOLATIONS
from ostrel_curves.io.output import render, render_history
from ostrel_curves.pricing.repricing import repricing_records


def month_after(year: int, month: int, months: int) -> tuple[int, int]:
    index = year * 12 + month - 1 + months
    return index // 12, index % 12 + 1


def third_wednesday(year: int, month: int) -> dt.date:
    wednesdays = [week[calendar.WEDNESDAY] for week in calendar.monthcalendar(year, month) if week[calendar.WEDNESDAY]]
    return dt.date(year, month, wednesdays[2])


class BusinessDays:
    """The settings' calendar, as a test reads it: a day is a business day
    unless it is a weekend day or a holiday."""

    def __init__(self, settings: CurveSettings):
        resolved = holiday_calendar(settings.calendar, settings.today.year - 1, settings.today.year + 5)
        self.holidays = set(resolved.holidays.tolist())
        self.weekend_mask = resolved.weekend_mask

    def __contains__(self, day: dt.date) -> bool:
        ordinal = day.toordinal()
        return not (self.weekend_mask >> ordinal % 7 & 1) and ordinal not in self.holidays

    def next(self, day: dt.date) -> dt.date:
        day += dt.timedelta(days=1)
        while day not in self:
            day += dt.timedelta(days=1)
        return day

    def on_or_before(self, day: dt.date) -> dt.date:
        while day not in self:
            day -= dt.timedelta(days=1)
        return day


def reference_period(contract: ContractMonth) -> tuple[dt.date, dt.date]:
    if contract.months == 3:
        return (third_wednesday(contract.year, contract.month),
                third_wednesday(*month_after(contract.year, contract.month, 3)))
    return dt.date(contract.year, contract.month, 1), dt.date(*month_after(contract.year, contract.month, 1), 1)


def implied_rate(built: BuiltCurve, contract: ContractMonth, days: BusinessDays, day_count: str) -> float:
    """The contract's rate on the built curve, from the definitions: the
    overnight rate compounded from IMM date to IMM date, or averaged over the
    month by calendar day, each business day's rate counting until the next
    business day or the month's end, the days before the first business day
    taking the rate of the business day before them."""
    start, end = reference_period(contract)
    df = built.discount_factor
    if contract.months == 3:
        return (df(start) / df(end) - 1) / DAY_COUNTS[day_count](start, end)
    total = 0.0
    day = days.on_or_before(start)
    while day < end:
        following = days.next(day)
        overnight = (df(day) / df(following) - 1) / DAY_COUNTS[day_count](day, following)
        total += overnight * (min(following, end) - max(day, start)).days
        day = following
    return total / (end - start).days


def reads_past_its_pillar(contract: ContractMonth, days: BusinessDays) -> bool:
    """A one-month contract whose month ends on a day that is no business day:
    its last overnight rate runs into the next month, past its pillar, where
    later pillars move the curve."""
    return contract.months == 1 and reference_period(contract)[1] not in days


def strip(settings: CurveSettings, ois_from: int = 2) -> list[Instrument]:
    """One-month contracts of the next four months whose next month's first day
    is a business day, three-month contracts from the next IMM month for a
    year and a half (convexity on every other one), then OIS."""
    days = BusinessDays(settings)
    today = settings.today
    quotes = []
    for k in range(1, 5):
        contract = ContractMonth(1, *month_after(today.year, today.month, k))
        if not reads_past_its_pillar(contract, days):
            quotes.append(Instrument("future", contract, 95.62 - 0.031 * k, 0.00004 * (k % 2)))
    first = next(k for k in range(1, 4) if month_after(today.year, today.month, k)[1] % 3 == 0)
    for k in range(6):
        contract = ContractMonth(3, *month_after(today.year, today.month, first + 3 * k))
        quotes.append(Instrument("future", contract, 95.71 + 0.042 * k - 0.0061 * k * k, 0.0001 * k * (k % 2)))
    quotes += [Instrument("ois", Tenor(years, "Y"), 0.0405 + 0.0004 * years) for years in (ois_from, 5, 7, 10, 30)]
    return quotes


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("market", PRESETS)
@pytest.mark.parametrize("today", MARKET_DATES, ids=str)
def test_futures_then_ois_agree_with_quantlib(today, market, interpolation):
    settings = CurveSettings(today=today, market=market, interpolation=interpolation)
    quotes = strip(settings, ois_from=2 if today.month % 2 else 3)
    assert {q.maturity.months for q in quotes if q.kind == "future"} == {1, 3}
    assert any(q.convexity for q in quotes)
    assert_agrees_with_quantlib(quotes, settings, last_year=today.year + 40)


def monthly(first: tuple[int, int], count: int) -> list[Instrument]:
    return [Instrument("future", ContractMonth(1, *month_after(*first, k)), 95.5 - 0.02 * k, 0.00003 * k)
            for k in range(count)]


# 2024 from 27 February: March ends on a Monday (Easter Monday under TARGET),
# May on a Saturday, June starts on a Saturday (reading 31 May's rate); the
# IMM dates of 2024 are 20 March, 19 June, 18 September, 18 December.
QUOTE_SETS = {
    "strip": None,
    "months to a weekend": monthly((2024, 3), 3),
    "months from a weekend": monthly((2024, 3), 5),
    "quarters": [Instrument("future", ContractMonth(3, *month_after(2024, 3, 3 * k)), 95.3 + 0.05 * k)
                 for k in range(5)] + [Instrument("ois", Tenor(2, "Y"), 0.041)],
}


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("market", PRESETS)
@pytest.mark.parametrize("quote_set", QUOTE_SETS)
def test_every_future_reprices_on_the_built_curve(quote_set, market, interpolation):
    # One whose last overnight rate runs past its pillar into a later one's too:
    # the passes repeated from its pillar reprice it.
    settings = CurveSettings(today=dt.date(2024, 2, 27), market=market, interpolation=interpolation)
    quotes = QUOTE_SETS[quote_set] or strip(settings)
    built = build_curve(quotes, settings)
    days = BusinessDays(settings)
    for quote in quotes:
        if quote.kind == "future":
            forward = (100 - quote.rate) / 100 - quote.convexity
            implied = implied_rate(built, quote.maturity, days, settings.deposit_day_count)
            tolerance = 1e-12 if reads_past_its_pillar(quote.maturity, days) else 1e-13
            assert implied == pytest.approx(forward, abs=tolerance)
    assert max(abs(row["rate_difference"]) for row in repricing_records(built)) <= 1e-12


# 2025 from 16 June under usd-sofr: August ends on a Sunday and 1 September is
# Labor Day, so August's contract reads 29 August's rate to 2 September, past
# its pillar, which the next pillar moves (a miss of about 1bp, 96.40971 for
# 96.40, when solved once).
LABOR_DAY = [Instrument("future", ContractMonth(1, 2025, 7), 95.70),
             Instrument("future", ContractMonth(1, 2025, 8), 96.40),
             Instrument("future", ContractMonth(1, 2025, 9), 96.50, 0.00002),
             Instrument("future", ContractMonth(3, 2025, 12), 96.62), Instrument("ois", Tenor(2, "Y"), 0.037),
             Instrument("ois", Tenor(5, "Y"), 0.0365)]


@pytest.mark.parametrize("interpolation", ["linear-zero", "log-linear-discount"])
@pytest.mark.parametrize("quotes", [LABOR_DAY, LABOR_DAY[1:2] + LABOR_DAY[4:5], LABOR_DAY[:3]],
                         ids=["strip", "the future and an OIS", "months only"])
def test_a_future_read_past_its_pillar_reprices_and_leaves_the_pillars_before_it(quotes, interpolation):
    settings = CurveSettings(today=dt.date(2025, 6, 16), market="usd-sofr", interpolation=interpolation)
    built = build_curve(quotes, settings)
    august = next(p for p in built.pillars if p.instrument.maturity == ContractMonth(1, 2025, 8))
    assert august.date == dt.date(2025, 9, 1)
    forward = (100 - 96.40) / 100
    assert implied_rate(built, ContractMonth(1, 2025, 8), BusinessDays(settings), settings.deposit_day_count) == pytest.approx(
        forward, abs=1e-12)
    records = repricing_records(built)
    assert max(abs(row["rate_difference"]) for row in records) <= 1e-12
    assert [row["repriced"] for row in records if row["maturity"] == "1M:2025-08"] == [pytest.approx(96.40, abs=1e-10)]
    # The passes start at that future's pillar: the pillars before it are those of the quotes before it alone.
    position = built.pillars.index(august)
    if position:
        before = build_curve([p.instrument for p in built.pillars[:position]], settings)
        assert [(p.date, p.zero_rate, p.discount_factor) for p in before.pillars] == [
            (p.date, p.zero_rate, p.discount_factor) for p in built.pillars[:position]]
    # A history builds the same curve through the same engine.
    history = build_history({settings.today: quotes}, settings)
    assert [r["discount_factor"] for r in history.records()] == [p.discount_factor for p in built.pillars]


@pytest.mark.parametrize("interpolation", ["linear-zero", "log-linear-discount"])
def test_the_risk_of_a_future_read_past_its_pillar_matches_rebuilt_curves(interpolation):
    # Its pillar's objective reads the next pillar: the risk is not triangular.
    settings = CurveSettings(today=dt.date(2025, 6, 16), market="usd-sofr", interpolation=interpolation)
    dates = [dt.date(2025, 8, 20), dt.date(2025, 9, 2), dt.date(2025, 9, 20), dt.date(2026, 1, 5),
             dt.date(2029, 3, 1)]
    assert_matches_rebuilt_curves(LABOR_DAY, settings, dates)


def test_a_quote_the_passes_cannot_reprice_fails_naming_it():
    # The engine's failure as it would come back after its last repeat pass.
    settings = CurveSettings(today=dt.date(2025, 6, 16), market="usd-sofr")
    state = (int(_engine.FailureCode.NOT_REPRICED), 1, -1, dt.date(2025, 9, 1).toordinal(), 0, 0.0, 0.0, 2.5e-9, "",
             0, 0, 0, 0, 0)
    failure = _engine.BuildFailure.__new__(_engine.BuildFailure)
    failure.__setstate__(state)
    message, cause = describe(failure, LABOR_DAY, settings.today, settings)
    assert message == (f"curve of 2025-06-16: future 1M:2025-08 ending 2025-09-01, quote 96.4: it reads the curve past "
                       f"its pillar, and the pillar-by-pillar passes repeated {_engine.MAX_REPEAT_PASSES} times from "
                       f"the first such pillar still leave it off by 2.5e-09, more than 1e-12 beyond the solver's own "
                       f"residual")
    assert cause is None


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("market", ["plain", "usd-sofr", "gbp-sonia"])
def test_future_risk_matches_rebuilt_curves(market, interpolation):
    settings = CurveSettings(today=dt.date(2024, 2, 27), market=market, interpolation=interpolation)
    # A deposit before the futures: their starts read from the curve, and from the gap after it.
    quotes = [Instrument("deposit", Tenor(1, "W"), 0.053), *monthly((2024, 3), 4), *strip(settings)[-8:]]
    dates = [settings.today, dt.date(2024, 3, 15), dt.date(2024, 6, 1), dt.date(2025, 1, 17), dt.date(2031, 2, 3)]
    assert_matches_rebuilt_curves(quotes, settings, dates)


def test_risk_is_per_unit_of_the_forward_rate():
    # A future alone: its zero rate moves with its forward rate, by a little
    # more than one basis point per basis point (simple over its period against
    # continuous from today), and the opposite way to its price.
    settings = CurveSettings(today=dt.date(2024, 2, 27), market="usd-sofr")
    future = Instrument("future", ContractMonth(3, 2024, 3), 95.0)
    table = quote_risk([future], settings)
    assert 1.0 < table.zero_rate_sensitivities[0, 0] < 1.1
    cheaper = build_curve([dataclasses.replace(future, rate=94.99)], settings).pillars[0].zero_rate
    richer = build_curve([dataclasses.replace(future, convexity=0.0001)], settings).pillars[0].zero_rate
    base = build_curve([future], settings).pillars[0].zero_rate
    assert cheaper > base > richer
    assert (cheaper - base) / 1e-4 == pytest.approx(table.zero_rate_sensitivities[0, 0], rel=1e-3)


@pytest.mark.parametrize(
    "text, contract, start, end",
    [
        ("3M:2025-03", ContractMonth(3, 2025, 3), dt.date(2025, 3, 19), dt.date(2025, 6, 18)),
        (" 3m : 2024-12 ", ContractMonth(3, 2024, 12), dt.date(2024, 12, 18), dt.date(2025, 3, 19)),
        ("1M:2025-02", ContractMonth(1, 2025, 2), dt.date(2025, 2, 1), dt.date(2025, 3, 1)),
        ("1M:2024-12", ContractMonth(1, 2024, 12), dt.date(2024, 12, 1), dt.date(2025, 1, 1)),
    ],
    ids=["quarter", "quarter into the next year", "month", "december"],
)
def test_contracts_parse_and_end_on_their_pillar(text, contract, start, end):
    assert ContractMonth.parse(text) == contract
    assert ContractMonth.parse(str(contract)) == contract
    assert reference_period(contract) == (start, end)
    # The pillar is the reference period's end, never adjusted, even on a Saturday (1 March 2025).
    settings = CurveSettings(today=start - dt.timedelta(days=10), market="usd-sofr")
    assert build_curve([Instrument("future", contract, 96.0)], settings).pillars[0].date == end


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: ContractMonth.parse("6M:2025-03"), "contract length in months must be one of 1, 3"),
        (lambda: ContractMonth.parse("3M:2025-13"), "must be a month from 0001-01"),
        (lambda: ContractMonth.parse("3M:9999-10"), "must be a month from 0001-01 whose contract ends by 9999-12-31"),
        (lambda: ContractMonth.parse("3M:25-03"), "is not a future's contract such as 3M:2025-03"),
        (lambda: Instrument("future", Tenor(3, "M"), 95.0), "a future, and only a future, has a contract"),
        (lambda: Instrument("swap", ContractMonth(3, 2025, 3), 0.04), "not swap 3M:2025-03"),
        (lambda: Instrument("fra", ContractMonth(3, 2025, 3), 0.04), "not fra 3M:2025-03"),
        (lambda: Instrument("future", ContractMonth(3, 2025, 3), 200.0), "rate: a future's rate is its price"),
        (lambda: Instrument("future", ContractMonth(3, 2025, 3), 0), "between 0 and 200 exclusive"),
        (lambda: Instrument("future", ContractMonth(3, 2025, 3), 95.0, math.nan), "convexity must be a finite"),
        (lambda: Instrument("future", ContractMonth(3, 2025, 3), 95.0, "0.001"), "convexity must be a finite"),
        (lambda: Instrument("future", ContractMonth(3, 2025, 3), 95.0, 10**400), "convexity must be a finite"),
        (lambda: Instrument("ois", Tenor(2, "Y"), 0.04, 0.001), "convexity: only a future has"),
        (lambda: Instrument("fra", ForwardMonths(3, 6), 0.04, -0.001), "convexity: only a future has"),
    ],
)
def test_futures_are_checked(make, message):
    with pytest.raises(ValueError, match=message):
        make()


def test_a_quote_file_reads_futures_with_and_without_convexity(tmp_path):
    without = tmp_path / "without.csv"
    without.write_text("kind,maturity,rate\nfuture,3M:2025-03,95.265\nois,2Y,0.04\n")
    with_column = tmp_path / "with.csv"
    with_column.write_text("kind,maturity,rate,convexity\nfuture,1M:2025-02,95.3,0.0002\nfuture,3M:2025-03,95.265,\n"
                           "ois,2Y,0.04,\n")
    assert read_quotes(without) == [Instrument("future", ContractMonth(3, 2025, 3), 95.265),
                                    Instrument("ois", Tenor(2, "Y"), 0.04)]
    assert read_quotes(with_column) == [Instrument("future", ContractMonth(1, 2025, 2), 95.3, 0.0002),
                                        Instrument("future", ContractMonth(3, 2025, 3), 95.265),
                                        Instrument("ois", Tenor(2, "Y"), 0.04)]


@pytest.mark.parametrize(
    "rows, message",
    [
        ("future,3M:2025-03,200,", r"line 2, field 'rate': a future's rate is its price, .* not '200'"),
        ("future,3M:2025-03,0,", r"line 2, field 'rate': .* not '0'"),
        ("future,3M:2025-03,-95,", r"line 2, field 'rate': .* not '-95'"),
        ("future,3M:2025-03,inf,", r"line 2, field 'rate': .* not 'inf'"),
        ("future,3M:2025-03,95.1,nan", r"line 2, field 'convexity': 'nan' is not a finite convexity adjustment"),
        ("future,3M:2025-03,95.1,2bp", r"line 2, field 'convexity': '2bp' is not a number"),
        ("swap,2Y,0.04,0.0001", r"line 2, field 'convexity': only a future has a convexity adjustment"),
        ("future,3M:2025,95.1,", r"line 2, field 'maturity': '3M:2025' is not a future's contract"),
        ("future,3M,95.1,", r"a future, and only a future, has a contract"),
    ],
)
def test_bad_future_rows_name_the_file_line_and_field(tmp_path, rows, message):
    path = tmp_path / "quotes.csv"
    path.write_text(f"kind,maturity,rate,convexity\n{rows}\n")
    with pytest.raises(ValueError, match=message):
        read_quotes(path)


def test_a_history_takes_futures_and_convexity(tmp_path):
    path = tmp_path / "history.csv"
    path.write_text("date,kind,maturity,rate,convexity\n"
                    "2024-02-27,future,3M:2024-03,94.7,0.0001\n2024-02-27,ois,2Y,0.048,\n"
                    "2024-02-28,future,3M:2024-03,94.72,\n2024-02-28,ois,2Y,0.0479,\n")
    history = read_history(path)
    settings = CurveSettings(today=dt.date(2024, 2, 27), market="usd-sofr")
    result = build_history(history, settings, jobs=1)
    assert not result.failures
    for today, quotes in history.items():
        single = build_curve(quotes, dataclasses.replace(settings, today=today))
        assert [p.discount_factor for p in result.curves[today].pillars] == [
            p.discount_factor for p in single.pillars]
    # The history's CSV reads back as the same history.
    saved = tmp_path / "saved.csv"
    saved.write_text(render_history(result, settings, "csv"))
    assert read_history(saved) == history


def test_saved_curves_with_futures_load_back_and_read_back_as_quotes(tmp_path):
    settings = CurveSettings(today=dt.date(2024, 2, 27), market="usd-sofr", interpolation="log-linear-discount")
    quotes = strip(settings)
    built = build_curve(quotes, settings)
    document = json.loads(built.to_json())
    future = next(p for p in document["pillars"] if p["kind"] == "future" and p["convexity"])
    assert future["maturity"].startswith(("1M:", "3M:")) and future["rate"] > 90
    assert all("convexity" not in p for p in document["pillars"] if p["kind"] != "future")
    loaded = BuiltCurve.from_json(built.to_json())
    assert [p.instrument for p in loaded.pillars] == [p.instrument for p in built.pillars]
    assert [p.discount_factor for p in loaded.pillars] == [p.discount_factor for p in built.pillars]
    path = tmp_path / "curve.csv"
    path.write_text(render(built, "csv"))
    assert read_quotes(path) == [p.instrument for p in built.pillars]
    assert list(built.to_pandas().columns)[-1] == "convexity"
    # An edited convexity is a different quote: verified, the saved pillars no longer follow from it.
    document["pillars"][[p["maturity"] for p in document["pillars"]].index(future["maturity"])]["convexity"] = 0.01
    with pytest.raises(ValueError, match=rf"future {future['maturity']}\): zero_rate"):
        BuiltCurve.from_json(json.dumps(document), verify=True)


@pytest.mark.parametrize(
    "today, contract, message",
    [
        (dt.date(2024, 3, 21), ContractMonth(3, 2024, 3), "future 3M:2024-03: its rate needs the overnight rate of "
                                                          "2024-03-20, before today"),
        (dt.date(2024, 2, 2), ContractMonth(1, 2024, 2), "future 1M:2024-02: its rate needs the overnight rate of "
                                                         "2024-02-01, before today"),
        # June 2024 starts on a Saturday: its first days take Friday 31 May's rate.
        (dt.date(2024, 6, 1), ContractMonth(1, 2024, 6), "future 1M:2024-06: its rate needs the overnight rate of "
                                                         "2024-05-31, before today"),
    ],
    ids=["quarter", "month", "month from a weekend"],
)
def test_a_contract_that_started_before_today_is_refused(today, contract, message):
    settings = CurveSettings(today=today, market="usd-sofr")
    quotes = [Instrument("future", contract, 95.0), Instrument("ois", Tenor(2, "Y"), 0.04)]
    with pytest.raises(CurveBuildError, match=message):
        build_curve(quotes, settings)


def test_a_contract_starting_between_today_and_spot_is_built():
    # Spot is 1 March 2024 (T+2 from Wednesday 28 February); the March month starts on spot, the
    # contract before the first pillar reads the curve flat from today.
    settings = CurveSettings(today=dt.date(2024, 2, 28), market="usd-sofr")
    assert settings.spot == dt.date(2024, 3, 1)
    today_start = CurveSettings(today=dt.date(2024, 3, 1), market="usd-sofr")
    for case in (settings, today_start):
        built = build_curve([Instrument("future", ContractMonth(1, 2024, 3), 94.7)], case)
        assert implied_rate(built, ContractMonth(1, 2024, 3), BusinessDays(case), "ACT360") == pytest.approx(0.053,
                                                                                                          abs=1e-14)


def test_failures_name_a_future_by_its_contract():
    settings = CurveSettings(today=dt.date(2024, 2, 27), market="usd-sofr")
    # The June contract ends on 18 September 2024, the same pillar as a deposit ending then.
    quotes = [Instrument("future", ContractMonth(3, 2024, 6), 95.0), Instrument("deposit", dt.date(2024, 9, 18), 0.05)]
    with pytest.raises(CurveBuildError, match="future 3M:2024-06 and deposit 2024-09-18 both end on 2024-09-18"):
        build_curve(quotes, settings)


@pytest.mark.parametrize(
    "kind, unit, message",
    [
        ("FUTURE", "MONTHS", "maturity unit code 2 is not a future's contract month, for instrument kind code 4"),
        ("SWAP", "IMM_QUARTER", "maturity unit code 7 is a future's, not of instrument kind code 1"),
        ("DEPOSIT", "CALENDAR_MONTH", "maturity unit code 8 is a future's, not of instrument kind code 0"),
    ],
)
def test_the_engine_refuses_a_contract_month_on_another_kind_and_a_future_without_one(kind, unit, message):
    conventions = engine_inputs([Instrument("ois", Tenor(2, "Y"), 0.04)], CurveSettings(today=dt.date(2024, 2, 27)))[-1]
    codes = ([int(_engine.InstrumentKind.__members__[kind])], [int(_engine.MaturityUnit.__members__[unit])],
             [2025 * 12 + 2], [0.04])
    with pytest.raises(ValueError, match=message):
        _engine.build_curve(dt.date(2024, 2, 27).toordinal(), *codes, conventions)


@pytest.mark.parametrize("contract", [ContractMonth(3, 2027, 12), ContractMonth(1, 2027, 12)], ids=str)
def test_the_holidays_resolved_reach_a_contract_years_ahead(contract):
    # The contract ends in 2028, and a December's last overnight rate runs to
    # 3 January 2028: the holidays of those years are resolved for the build.
    settings = CurveSettings(today=dt.date(2025, 10, 1), market="usd-sofr")
    built = build_curve([Instrument("future", contract, 96.1)], settings)
    assert built.pillars[0].date == reference_period(contract)[1]
