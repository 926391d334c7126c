"""Queries, risk and outputs at dates thousands of years out, where an accrual
overflows a double and a discount factor underflows to zero: forwards and
sensitivities stay the finite values the curve defines, and a value that is
not finite is an error naming its date, never printed or written as JSON."""
import datetime as dt
import json
import re
from pathlib import Path

import numpy as np
import pytest
from sample_inputs import write_quotes

from ostrel_curves import Compounding, CurveBuildError, CurveSettings, Instrument, build_curve, cli, quote_risk, read_quotes
from ostrel_curves import _engine
from ostrel_curves.io import output
from ostrel_curves.dates import Tenor
from ostrel_curves.engine import engine_inputs, ordinals
from ostrel_curves.pricing.trades import Trade

TODAY = dt.date(2024, 1, 2)
QUOTES = [Instrument("deposit", Tenor(1, "M"), 0.10), Instrument("swap", Tenor(2, "Y"), 0.10)]
FAR = [dt.date(9000, 1, 1), dt.date(9990, 1, 1), dt.date(9999, 12, 31)]


def refuse_constant(name):
    raise AssertionError(f"invalid JSON token {name}")


@pytest.mark.parametrize("compounding", [c for c in Compounding if c is not Compounding.SIMPLE], ids=str)
def test_forwards_beyond_a_flat_linear_zero_tail_are_its_rate(compounding):
    built = build_curve(QUOTES, CurveSettings(today=TODAY, compounding=compounding))
    flat = built.pillars[-1].zero_rate
    assert built.zero_rates(FAR).tolist() == [flat] * 3
    assert built.forward_rates(FAR) == pytest.approx([flat] * 3, rel=1e-9)


def test_log_linear_keeps_its_last_forward_at_far_dates():
    built = build_curve(QUOTES, CurveSettings(today=TODAY, interpolation="log-linear-discount"))
    last = built.pillars[-1]
    # Beyond the last pillar, ln DF goes on at the last forward: read it from two ordinary dates.
    near = [dt.date(2030, 1, 2), dt.date(2040, 1, 2)]
    tail_forward = built.forward_rates(near)[1]
    assert built.forward_rates([last.date, *FAR])[1:] == pytest.approx([tail_forward] * 3, rel=1e-9)
    zero_rates = built.zero_rates(FAR)
    assert np.all(np.isfinite(zero_rates))
    times = np.array([(day - TODAY).days / 365 for day in FAR])
    t_last = (last.date - TODAY).days / 365
    expected = (last.zero_rate * t_last + tail_forward * (times - t_last)) / times
    assert zero_rates == pytest.approx(expected, rel=1e-9)


@pytest.mark.parametrize("interpolation", ["linear-zero", "log-linear-discount"])
def test_sensitivities_at_far_dates_are_finite_and_match_rebuilt_curves(interpolation):
    settings = CurveSettings(today=TODAY, interpolation=interpolation)
    outcome = _engine.sensitivities(*engine_inputs(QUOTES, settings), ordinals(FAR))
    curve, _, zero_rates, discount_factors = outcome
    assert np.all(np.isfinite(zero_rates)) and np.all(np.isfinite(discount_factors))
    assert np.all(discount_factors == 0.0)  # the discount factors themselves underflow to zero
    # Zero rates at far dates against a rebuilt curve with each quote bumped, in pillar order.
    step = 1e-7
    base = build_curve(QUOTES, settings).zero_rates(FAR)
    for column, index in enumerate(curve.pillar_instruments.tolist()):
        bumped = [Instrument(q.kind, q.maturity, q.rate + (step if k == index else 0.0)) for k, q in enumerate(QUOTES)]
        moved = (build_curve(bumped, settings).zero_rates(FAR) - base) / step
        assert zero_rates[:, column] == pytest.approx(moved, rel=1e-5, abs=1e-9)
    table = quote_risk(QUOTES, settings, FAR)
    assert all(np.isfinite(row["sensitivity"]) for row in table.records())


@pytest.mark.parametrize("output_format", ["table", "csv", "json"])
def test_the_command_line_prints_the_flat_forward_at_far_dates(tmp_path, capsys, output_format):
    quotes = write_quotes(tmp_path / "quotes.csv", "deposit,1M,0.10", "swap,2Y,0.10")
    dates = ",".join(day.isoformat() for day in FAR)
    assert cli.main([quotes, "--today", TODAY.isoformat(), "--dates", dates, "--format", output_format]) == 0
    out = capsys.readouterr().out
    assert "inf" not in out.lower() and "nan" not in out.lower()
    if output_format == "json":
        forwards = [row["forward_rate"] for row in json.loads(out, parse_constant=refuse_constant)["dates"]]
        assert forwards == pytest.approx([0.095043] * 3, abs=5e-7)
    elif output_format == "table":
        assert out.count("9.504300%") == 1 + 2 * 3  # the swap's zero rate, then each date's zero and forward rate


def test_risk_at_the_last_date_writes_valid_json(tmp_path, capsys):
    quotes = write_quotes(tmp_path / "quotes.csv", "deposit,1M,0.10", "swap,2Y,0.10")
    assert cli.main([quotes, "--today", TODAY.isoformat(), "--risk", "--risk-dates", "9999-12-31",
                     "--format", "json"]) == 0
    rows = json.loads(capsys.readouterr().out, parse_constant=refuse_constant)["sensitivities"]
    assert [row["sensitivity"] for row in rows if row["output"] == "discount_factor"] == [0.0, 0.0]


@pytest.mark.parametrize("bad", [float("inf"), float("nan")])
@pytest.mark.parametrize("output_format", ["table", "csv", "json"])
def test_a_value_that_is_not_finite_is_an_error_naming_its_date(monkeypatch, tmp_path, capsys, bad, output_format):
    # No curve the engine builds gives one today: stand one in for whatever might.
    real = _engine.Curve.forward_rates
    monkeypatch.setattr(output.BuiltCurve, "forward_rates",
                        lambda self, dates: np.where(np.arange(len(dates)) == 1, bad, real(self.engine_curve,
                                                                                            ordinals(dates))))
    quotes = write_quotes(tmp_path / "quotes.csv", "deposit,1M,0.10", "swap,2Y,0.10")
    assert cli.main([quotes, "--today", TODAY.isoformat(), "--dates", "2030-01-02,2031-01-02",
                     "--format", output_format]) == 1
    captured = capsys.readouterr()
    assert captured.out == ""
    assert captured.err.splitlines() == [
        f"ostrel-curve: error: the forward rate at 2031-01-02 is {bad}, not a finite number"]


@pytest.mark.parametrize("value", [float("inf"), float("-inf"), float("nan")])
def test_no_json_writer_writes_a_token_that_is_not_json(value):
    built = build_curve(QUOTES, CurveSettings(today=TODAY))
    document = built.document()
    document["pillars"][0]["zero_rate"] = value
    with pytest.raises(ValueError, match="not a finite number"):
        output._json(document)
    object.__setattr__(built, "document", lambda: document)
    with pytest.raises(ValueError, match="not a finite number"):
        built.to_json()


SOFR_QUOTES = Path(__file__).parents[2] / "examples" / "sofr_quotes.csv"
SOFR = CurveSettings(today=dt.date(2024, 2, 27), market="usd-sofr")


@pytest.mark.parametrize(
    "row, reach",
    [
        ("ois,100Y,0.04", r"ois 100Y: its dates reach 2124-02-29"),
        ("ois,2024-03-20/9999-12-31,0.04", r"ois 2024-03-20/9999-12-31: its dates reach 9999-12-31"),
        ("ois,2101-01-03,0.04", r"ois 2101-01-03: its dates reach 2101-01-0\d"),
    ],
    ids=["tenor", "dated", "end-date"],
)
def test_a_quote_past_the_holiday_data_is_refused_naming_it(tmp_path, capsys, row, reach):
    past = rf"{reach}, past 2100, the last year whose holidays the calendar 'sifma' knows"
    kind, maturity, rate = row.split(",")
    with pytest.raises(CurveBuildError, match=rf"^curve of 2024-02-27: {past}$"):
        build_curve([*read_quotes(SOFR_QUOTES), Instrument(kind, maturity, float(rate))], SOFR)
    quotes = tmp_path / "quotes.csv"
    quotes.write_text(SOFR_QUOTES.read_text() + row + "\n")
    line = len(quotes.read_text().splitlines())
    for risk in ([], ["--risk"]):
        assert cli.main([str(quotes), "--market", "usd-sofr", "--today", "2024-02-27", *risk]) == 1
        assert re.fullmatch(rf"ostrel-curve: error: {quotes}, line {line}, field 'maturity': curve of 2024-02-27: "
                            rf"{past}\n", capsys.readouterr().err)


def test_a_quote_whose_dates_end_in_the_holiday_datas_last_year_builds():
    # 76 years from spot end early in 2100, the last year of the data: the
    # bound on the years (366 days a year and a year over) passed it.
    quote = Instrument("ois", Tenor(76, "Y"), 0.04)
    built = build_curve([*read_quotes(SOFR_QUOTES), quote], SOFR)
    last = built.pillars[-1]
    assert last.instrument == quote and last.date.year == 2100
    assert Trade.from_quote(quote).par_rate(built) == pytest.approx(0.04, abs=1e-12)
