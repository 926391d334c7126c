"""Calendars that name a holiday file, through builds and saved curves: a file
edited while the process runs is read again, and a saved curve (JSON or
pickle) carries the holidays it was built with, so that restoring it never
reads a file, not even one that its document names."""
import datetime as dt
import json
import os
import pickle
import subprocess
import sys

import numpy as np
import pytest
from sample_inputs import fifo, limit_memory, link_to_zero, write_quotes

from ostrel_curves import BuiltCurve, CurveSettings, Instrument, build_curve, build_history, cli
from ostrel_curves.dates import Tenor
from ostrel_curves.pricing.trades import Trade

TODAY = dt.date(2024, 1, 2)  # a Tuesday: two business days later is Thursday the 4th
QUOTES = [Instrument("deposit", Tenor(1, "W"), 0.05), Instrument("deposit", Tenor(3, "M"), 0.051),
          Instrument("swap", Tenor(2, "Y"), 0.047)]
DAYS = np.arange(np.datetime64("2024-01-02"), np.datetime64("2030-01-01"))


def write_holidays(path, *days, mtime_s):
    path.write_text("date\n" + "".join(f"{day}\n" for day in days))
    # Set apart explicitly: an edit within the clock's resolution keeps the time.
    os.utime(path, ns=(mtime_s * 10**9, mtime_s * 10**9))
    return path


def file_settings(path, **changes):
    return CurveSettings(today=TODAY, calendar=str(path), business_day="following", spot_lag_unit="business",
                         **changes)


def spot(settings):
    return settings.spot


def first_pillar(settings):
    return build_curve(QUOTES, settings).pillars[0].date


def first_pillar_of_a_history(settings):
    return build_history({TODAY: QUOTES}, settings).curves[TODAY].pillars[0].date


def end_of_a_trade(settings):
    return Trade("deposit", Tenor(1, "W"), 0.05).cashflow_records(build_curve(QUOTES, settings))[0]["end"]


# The two files are the same size: only the modification time tells them apart.
@pytest.mark.parametrize(
    "query, before, after",
    [
        (spot, dt.date(2024, 1, 5), dt.date(2024, 1, 4)),
        (first_pillar, dt.date(2024, 1, 12), dt.date(2024, 1, 11)),
        (first_pillar_of_a_history, dt.date(2024, 1, 12), dt.date(2024, 1, 11)),
        (end_of_a_trade, dt.date(2024, 1, 12), dt.date(2024, 1, 11)),
    ],
    ids=["spot", "build", "history", "trade"],
)
def test_a_holiday_file_edited_in_the_same_process_is_read_again(tmp_path, query, before, after):
    path = write_holidays(tmp_path / "holidays.csv", "2024-01-04", mtime_s=1_700_000_000)
    settings = file_settings(path)
    assert query(settings) == before
    write_holidays(path, "2024-01-05", mtime_s=1_700_000_001)
    assert query(settings) == after
    assert query(file_settings(path)) == after


@pytest.fixture
def holiday_file(tmp_path):
    return write_holidays(tmp_path / "desk holidays.csv", "2024-01-04", "2024-04-02", "2025-01-02",
                          mtime_s=1_700_000_000)


def from_the_command(path, tmp_path, capsys):
    quotes = write_quotes(tmp_path / "quotes.csv", *(f"{q.kind},{q.maturity},{q.rate}" for q in QUOTES))
    assert cli.main([quotes, "--today", str(TODAY), "--calendar", str(path), "--business-day", "following",
                     "--spot-lag-unit", "business", "--format", "json"]) == 0
    return capsys.readouterr().out


@pytest.mark.parametrize(
    "save, restore",
    [
        (lambda built, *_: built.to_json(), BuiltCurve.from_json),
        (lambda built, path, tmp_path, capsys: from_the_command(path, tmp_path, capsys), BuiltCurve.from_json),
        (lambda built, *_: pickle.dumps(built), pickle.loads),
    ],
    ids=["to_json", "command-json", "pickle"],
)
def test_a_saved_curve_keeps_its_holidays_when_the_file_is_gone(holiday_file, tmp_path, capsys, save, restore):
    built = build_curve(QUOTES, file_settings(holiday_file))
    assert built.pillars[0].date == dt.date(2024, 1, 12)  # spot on Friday the 5th, past the desk's holiday
    saved = save(built, holiday_file, tmp_path, capsys)
    holiday_file.unlink()
    restored = restore(saved)
    assert restored.settings == built.settings and restored.pillars == built.pillars
    assert np.array_equal(restored.discount_factors(DAYS), built.discount_factors(DAYS))
    assert restored.to_json() == built.to_json()
    if isinstance(saved, str):  # the command's document reads back to itself
        assert restored.to_json() == saved


def test_the_saved_holidays_are_those_of_the_years_the_curve_reaches(holiday_file):
    document = json.loads(build_curve(QUOTES, file_settings(holiday_file)).to_json())
    assert document["holidays"] == {"first_year": 2024, "last_year": 2027,
                                    "dates": ["2024-01-04", "2024-04-02", "2025-01-02"]}
    assert document["spot"] == "2024-01-05"
    # A calendar of no file carries none: its holidays come from the holidays package, as ever.
    assert "holidays" not in json.loads(build_curve(QUOTES, CurveSettings(today=TODAY, market="usd-sofr")).to_json())


def edited(document, change):
    document = json.loads(json.dumps(document))
    change(document)
    return json.dumps(document)


@pytest.mark.parametrize(
    "change, message",
    [
        (lambda d: d.pop("holidays"), r"names a holiday file, and the saved curve carries no holidays"),
        (lambda d: d["holidays"].update(last_year=2025), r"cover the years 2024 to 2025, not 2024 to 2027"),
        (lambda d: d["holidays"].update(dates="2024-01-04"), r"holidays: dates must be a list of dates"),
        (lambda d: d["holidays"].update(dates=["2024-01-04", "04/01/2024"]), r"holidays: date 2: '04/01/2024'"),
        (lambda d: d["holidays"].update(dates=["2024-01-06"]), r"holidays: date 1, 2024-01-06, is not a weekday"),
        (lambda d: d["holidays"].pop("first_year"), r"holidays must be an object with first_year, last_year"),
        (lambda d: d["holidays"].update(dates=[]), r"pillar 1 \(deposit 1W\): date '2024-01-12' saved, '2024-01-11'"),
    ],
    ids=["no-holidays", "too-few-years", "not-a-list", "not-a-date", "weekend", "no-first-year",
         "holidays-removed"],
)
def test_saved_holidays_that_do_not_build_the_curve_are_refused(holiday_file, change, message):
    document = json.loads(build_curve(QUOTES, file_settings(holiday_file)).to_json())
    with pytest.raises(ValueError, match=message):
        BuiltCurve.from_json(edited(document, change), verify=True)  # the holidays are read by a rebuild


def secret(path):
    path.write_text("date\nhunter2-password\n")
    return path


# A document that names a file of someone else's: loading it in a child
# process, with a time and a memory limit, must neither read the file, nor
# wait on it, nor quote it.
@pytest.mark.parametrize("make", [secret, fifo, link_to_zero])
def test_a_document_naming_a_file_without_holidays_never_reads_it(holiday_file, tmp_path, make):
    document = json.loads(build_curve(QUOTES, file_settings(holiday_file)).to_json())
    target = make(tmp_path / "target.csv")
    text = edited(document, lambda d: (d.pop("holidays"), d["settings"].update(calendar=str(target))))
    code = ("import sys; from ostrel_curves import BuiltCurve\n"
            "try:\n    BuiltCurve.from_json(sys.stdin.read())\nexcept ValueError as error:\n    print(error)")
    result = subprocess.run([sys.executable, "-c", code], input=text, capture_output=True, text=True, timeout=30,
                            preexec_fn=limit_memory)
    assert result.stderr == ""
    assert result.stdout == (f"the calendar {str(target)!r} names a holiday file, and the saved curve carries no "
                             "holidays: a saved curve's holiday files are never read\n")
