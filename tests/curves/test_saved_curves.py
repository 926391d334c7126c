"""Saved curves keep their numbers: a curve saved as JSON loads with the nodes
and pillars it was saved with, no bootstrap run, and answers every query to the
bit; verify=True rebuilds it and names a pillar that differs. Files of the
first format (settings and pillars, no nodes) load by rebuilding, as ever."""
import datetime as dt
import importlib.metadata
import json
import pathlib
import pickle

import holidays
import numpy as np
import pytest
from sample_inputs import write_quotes
from test_forecast_curves import RISK_DATES, chain

from ostrel_curves import (BuiltCurve, Compounding, CurveSettings, Instrument, build_curve, cli, quote_risk,
                           read_quotes, sample_quotes)
from ostrel_curves.model import calendars
from ostrel_curves import _engine
from ostrel_curves.dates import Tenor

SAVED = pathlib.Path(__file__).parent / "saved_curves"
EXAMPLES = pathlib.Path(__file__).parents[2] / "examples"
TODAY = dt.date(2024, 1, 2)


def same_bits(a, b):
    return np.array_equal(np.asarray(a, dtype=np.float64).view(np.int64), np.asarray(b, dtype=np.float64).view(np.int64))


def query_days(curve):
    """Every day from tomorrow past the last pillar: increasing, as forward rates need."""
    last = curve.pillars[-1].date.toordinal() + 400
    return np.arange(curve.settings.today.toordinal() + 1, last, 3)


def assert_same_curve(loaded, original):
    assert loaded.settings == original.settings
    assert loaded.pillars == original.pillars
    days = query_days(original)
    for query in ("discount_factors", "zero_rates", "forward_rates"):
        assert same_bits(getattr(loaded, query)(days), getattr(original, query)(days)), query
    assert same_bits(loaded.engine_curve.keys, original.engine_curve.keys)
    assert same_bits(loaded.engine_curve.rates, original.engine_curve.rates)
    for name in ("discount_curve", "basis_curve"):
        if getattr(original, name) is None:
            assert getattr(loaded, name) is None
        else:
            assert_same_curve(getattr(loaded, name), getattr(original, name))


def holiday_file_curve(tmp_path):
    path = tmp_path / "desk_holidays.csv"
    path.write_text("date\n2024-01-04\n2024-04-02\n2025-01-02\n")
    settings = CurveSettings(today=TODAY, calendar=str(path), business_day="following", spot_lag_unit="business")
    return build_curve(sample_quotes()[:12], settings), path


CURVES = {
    "plain": lambda tmp: build_curve(sample_quotes(), CurveSettings(today=TODAY)),
    # Under log-linear discount a pillar's zero rate in annual compounding is not the node's rate.
    "log-linear-annual": lambda tmp: build_curve(sample_quotes(), CurveSettings(
        today=TODAY, interpolation="log-linear-discount", compounding=Compounding.ANNUAL)),
    "sofr-futures": lambda tmp: build_curve(read_quotes(str(EXAMPLES / "sofr_futures_quotes.csv")),
                                            CurveSettings(today=TODAY, market="usd-sofr")),
    "forecast-chain": lambda tmp: chain(dt.date(2024, 5, 31), "log-linear-discount")["3m"],
    "holiday-file": lambda tmp: holiday_file_curve(tmp)[0],
    # Smooth curves and jumps: every node is read at once, and the jumps with them.
    **{interpolation: lambda tmp, interpolation=interpolation: build_curve(sample_quotes(), CurveSettings(
        today=TODAY, interpolation=interpolation, jumps=[(dt.date(2024, 12, 31), 0.9999)]))
       for interpolation in ("natural-cubic-zero", "natural-log-cubic-discount", "monotone-convex", "linear-zero")},
}


@pytest.mark.parametrize("make", CURVES.values(), ids=CURVES)
def test_a_saved_curve_loads_as_it_was_without_a_bootstrap(make, tmp_path, monkeypatch):
    original = make(tmp_path)
    text = original.to_json()
    for path in tmp_path.iterdir():  # a holiday file is never read again
        path.unlink()

    def no_bootstrap(*arguments, **keywords):
        raise AssertionError("a saved curve was bootstrapped again")

    monkeypatch.setattr(_engine, "build_curve", no_bootstrap)
    loaded = BuiltCurve.from_json(text)
    assert_same_curve(loaded, original)
    assert loaded.to_json() == text
    monkeypatch.undo()
    assert_same_curve(BuiltCurve.from_json(text, verify=True), original)
    assert_same_curve(pickle.loads(pickle.dumps(loaded)), original)  # a holiday file's curve too, the file gone


def test_the_document_records_its_format_and_the_versions_that_made_it():
    document = json.loads(build_curve(sample_quotes(), CurveSettings(today=TODAY)).to_json())
    assert document["format_version"] == 2
    assert document["ostrel_version"] == importlib.metadata.version("ostrel")
    assert document["holidays_version"] == importlib.metadata.version("holidays")
    assert len(document["nodes"]["dates"]) == len(document["nodes"]["rates"]) == len(document["pillars"]) + 1


@pytest.mark.parametrize("name", ["plain_v1.json", "euribor3m_chain_v1.json", "holiday_file_v1.json"])
def test_files_of_the_first_format_load_by_rebuilding(name):
    text = (SAVED / name).read_text()
    document = json.loads(text)
    assert "format_version" not in document and "nodes" not in document
    loaded = BuiltCurve.from_json(text)
    assert [records_of(p) for p in loaded.pillars] == [
        (p["date"], p["zero_rate"], p["discount_factor"]) for p in document["pillars"]]
    # Saved again, in today's format, it loads back with the same numbers and no bootstrap.
    again = BuiltCurve.from_json(loaded.to_json())
    assert_same_curve(again, loaded)
    edited = json.loads(text)
    edited["pillars"][1]["zero_rate"] += 1e-9  # a first-format file is still checked against its rebuild
    with pytest.raises(ValueError, match=r"pillar 2 \(.*\): zero_rate .* saved, .* built from its quote"):
        BuiltCurve.from_json(json.dumps(edited))


def records_of(pillar):
    return pillar.date.isoformat(), pillar.zero_rate, pillar.discount_factor


@pytest.fixture(scope="module")
def saved():
    return json.loads(build_curve(sample_quotes(), CurveSettings(today=TODAY)).to_json())


def edited(document, change):
    document = json.loads(json.dumps(document))
    change(document)
    return json.dumps(document)


def shift_quote(document):
    document["pillars"][6]["rate"] += 1e-4


def move_a_node(document):
    document["nodes"]["rates"][9] += 1e-6


@pytest.mark.parametrize(
    "change, verify, message",
    [
        (shift_quote, True, r"^pillar 7 \(deposit 4M\): zero_rate 0\.05\d+ saved, 0\.05\d+ built from its quote "
                            r"\(a difference of \+9\.\d+e-05\)$"),
        # The nodes read the time basis: a deposit's day count shows only in a rebuild.
        (lambda d: d["settings"].update(deposit_day_count="ACT365"), True,
         r"^pillar 1 \(deposit 1W\): zero_rate .* saved, .* built from its quote \(a difference of -"),
        (lambda d: d["settings"].update(time_basis="ACT360"), False,
         r"^pillar 1 \(deposit 1W\): discount_factor .* saved, .* read from the saved nodes$"),
        (move_a_node, False, r"^pillar 9 \(.*\): zero_rate .* saved, .* read from the saved nodes$"),
        (lambda d: d["pillars"][0].update(discount_factor=0.5), False,
         r"^pillar 1 \(deposit 1W\): discount_factor 0.5 saved, 0.99\d+ read from the saved nodes$"),
        (lambda d: d.update(format_version=3), False, r"^format_version 3: this release reads saved curves of format 1 "
                                                      r"to 2 \(the document was written by ostrel "),
        (lambda d: d.update(format_version="2"), False, r"^format_version '2': this release reads"),
        (lambda d: d.pop("nodes"), False, r"^nodes must be an object with lists of dates and rates$"),
        (lambda d: d["nodes"]["dates"].reverse(), False, r"^nodes: keys must be increasing day ordinals from today"),
        (lambda d: d["nodes"]["dates"].__setitem__(3, "3rd of May"), False, r"^nodes: date 4: '3rd of May' is not"),
        (lambda d: d["nodes"]["rates"].pop(), False, r"^nodes: keys and rates must be of one length"),
        (lambda d: d["nodes"]["rates"].__setitem__(0, "0.05"), False, r"^nodes: rates must be numbers$"),
        (lambda d: d["pillars"][2].update(date=None), False, r"^pillar 3: date: None is not a date"),
    ],
    ids=["quote-verified", "setting-verified", "time-basis", "node", "pillar-df", "newer-format", "format-text", "no-nodes",
         "nodes-backward", "node-date", "node-count", "node-rate", "pillar-date"],
)
def test_a_saved_curve_that_is_not_what_it_says_is_refused(saved, change, verify, message):
    with pytest.raises(ValueError, match=message):
        BuiltCurve.from_json(edited(saved, change), verify=verify)


def test_an_edited_quote_loads_as_saved_unless_verified(saved):
    text = edited(saved, shift_quote)
    loaded = BuiltCurve.from_json(text)  # the numbers are the saved ones: the quote is not solved again
    assert loaded.pillars[6].zero_rate == saved["pillars"][6]["zero_rate"]
    assert loaded.quotes[6].rate == saved["pillars"][6]["rate"] + 1e-4


def test_a_log_linear_curve_keeps_todays_node_as_a_build_makes_it():
    document = json.loads(build_curve(sample_quotes(), CurveSettings(
        today=TODAY, interpolation="log-linear-discount")).to_json())
    document["nodes"]["rates"][0] += 1e-3
    with pytest.raises(ValueError, match="nodes start at today with the first pillar's rate"):
        BuiltCurve.from_json(json.dumps(document))


# OIS from spot 29 Mar 2027 under usd-sofr: the 3Y ends on March 2030's last
# business day, so its periods differ under always and from the start.
SOFR_OIS = [Instrument("ois", Tenor(count, unit), 0.04 + 0.0003 * k)
            for k, (count, unit) in enumerate([(1, "M"), (6, "M"), (1, "Y"), (2, "Y"), (3, "Y"), (5, "Y"), (10, "Y")])]


@pytest.mark.parametrize("end_of_month", [True, False, "start"])
def test_a_saved_curve_keeps_its_end_of_month_rule(end_of_month):
    # A curve saved with true or false (as every preset curve was before the
    # rule from the start) loads and rebuilds as it was; "start" round-trips.
    def built(rule):
        return build_curve(SOFR_OIS, CurveSettings(today=dt.date(2027, 3, 24), market="usd-sofr", end_of_month=rule))

    original = built(end_of_month)
    text = original.to_json()
    assert json.loads(text)["settings"]["end_of_month"] == end_of_month
    loaded = BuiltCurve.from_json(text, verify=True)
    assert (loaded.settings.end_of_month, type(loaded.settings.end_of_month)) == (end_of_month, type(end_of_month))
    assert_same_curve(loaded, original)
    assert_same_curve(pickle.loads(pickle.dumps(loaded)), original)
    # Where the rule moves a date the curves differ, so the rule saved is the one used.
    other = built(False if end_of_month is True else True)
    assert not same_bits(other.discount_factors(query_days(original)), original.discount_factors(query_days(original)))


def test_a_loaded_curve_pickles_as_it_was_loaded(saved):
    # Quotes that no longer build the saved nodes, as after an older bootstrap or holiday data, or an edit.
    loaded = BuiltCurve.from_json(edited(saved, shift_quote))
    assert_same_curve(pickle.loads(pickle.dumps(loaded)), loaded)


@pytest.mark.parametrize("forecast", ["6m", "3m"])
def test_a_forecast_curve_on_a_loaded_discount_curve_pickles_with_its_risk(forecast):
    today = dt.date(2024, 5, 31)
    base = chain(today, "linear-zero")
    document = json.loads(base["estr"].to_json())
    document["pillars"][3]["rate"] += 1e-4  # the saved nodes stay; the quotes would build another curve
    discount = BuiltCurve.from_json(json.dumps(document))
    six = build_curve(base["6m"].instruments, base["6m"].settings, discount_curve=discount)
    built = six if forecast == "6m" else build_curve(base["3m"].instruments, base["3m"].settings,
                                                     discount_curve=discount, basis_curve=six)
    again = pickle.loads(pickle.dumps(built))
    assert_same_curve(again, built)

    def risk(curve):
        return quote_risk(curve.instruments, curve.settings, RISK_DATES, discount_curve=curve.discount_curve,
                          basis_curve=curve.basis_curve)

    before, after = risk(built), risk(again)
    for table in ("discount_factor_sensitivities", "zero_rate_sensitivities"):
        assert same_bits(getattr(after, table), getattr(before, table)), table


@pytest.fixture(scope="module")
def saved_chain():
    return json.loads(chain(dt.date(2024, 5, 31), "linear-zero")["3m"].to_json())


HUGE = 10**400  # an integer JSON reads, beyond the doubles


@pytest.mark.parametrize(
    "change, message",
    [
        (lambda d: d["discount_curve"].pop("pillars"), r"^discount_curve: a saved curve has pillars: not found$"),
        (lambda d: d["basis_curve"].pop("settings"), r"^basis_curve: a saved curve has settings: not found$"),
        (lambda d: d["basis_curve"]["discount_curve"].pop("settings"),
         r"^basis_curve: discount_curve: a saved curve has settings: not found$"),
        (lambda d: d["nodes"]["rates"].__setitem__(2, HUGE),
         r"^nodes: rate 3: an integer beyond the largest float is not a finite number$"),
        (lambda d: d["discount_curve"]["pillars"][0].update(zero_rate=-HUGE),
         r"^discount_curve: pillar 1: zero_rate: an integer beyond the largest float"),
        (lambda d: d["pillars"][1].update(rate=HUGE), r"^pillar 2: \w+ \S+: rate must be finite"),
        (lambda d: d["settings"].update(spot_lag=HUGE), r"^settings: "),
        # A chain deeper than a forecast curve's is refused before it is read.
        (lambda d: d["discount_curve"].update(discount_curve=json.loads(json.dumps(d["discount_curve"]))),
         r"^discount_curve: a discount curve saved with a discount curve of its own"),
        (lambda d: d["basis_curve"].update(basis_curve=json.loads(json.dumps(d["basis_curve"]))),
         r"^basis_curve: a basis curve saved with a basis curve of its own"),
        (lambda d: d["basis_curve"]["discount_curve"]["pillars"][0].update(rate=0.05),
         r"^the basis curve was not built on this discount curve"),
    ],
    ids=["nested-no-pillars", "nested-no-settings", "twice-nested-no-settings", "huge-node-rate",
         "huge-nested-zero-rate", "huge-quote", "huge-setting", "deep-discount-chain", "deep-basis-chain",
         "basis-on-another-discount-curve"],
)
def test_a_tampered_saved_chain_is_refused_with_what_is_wrong(saved_chain, change, message):
    with pytest.raises(ValueError, match=message):
        BuiltCurve.from_json(edited(saved_chain, change))


def leaves(value, path=()):
    """The places in a document to tamper with: every field of its objects but
    the repricing (written, never read), and the first and last item of each list."""
    if isinstance(value, dict):
        for key, item in value.items():
            if key != "repricing":
                yield path + (key,)
                yield from leaves(item, path + (key,))
    elif isinstance(value, list) and value:
        for index in sorted({0, len(value) - 1}):
            yield path + (index,)
            yield from leaves(value[index], path + (index,))


TAMPERS = {"null": None, "text": "x", "huge": HUGE, "negative huge": -HUGE, "true": True, "list": [], "object": {},
           "removed": KeyError}


def test_any_field_tampered_with_loads_or_gives_a_value_error(saved_chain):
    document = saved_chain["basis_curve"]  # a forecast curve with its discount curve
    outcomes = set()
    for path in leaves(document):
        for name, tamper in TAMPERS.items():
            def change(document, path=path, tamper=tamper):
                *parents, last = path
                for key in parents:
                    document = document[key]
                if tamper is KeyError:
                    document.pop(last)
                else:
                    document[last] = tamper
            try:
                BuiltCurve.from_json(edited(document, change))
                outcomes.add("loaded")
            except ValueError:
                outcomes.add("refused")
            except Exception as error:
                raise AssertionError(f"{'/'.join(map(str, path))} set to {name}: {type(error).__name__}: {error}")
    assert outcomes == {"loaded", "refused"}


def test_the_command_names_the_option_and_file_of_a_tampered_chain(saved_chain, tmp_path, capsys):
    estr, six = (tmp_path / name for name in ("estr.json", "6m.json"))
    estr.write_text(json.dumps(saved_chain["discount_curve"]))
    tampered = json.loads(json.dumps(saved_chain["basis_curve"]))
    tampered["discount_curve"].pop("pillars")
    six.write_text(json.dumps(tampered))
    quotes = write_quotes(tmp_path / "3m.csv", "deposit,3M,0.037")
    fixed = ["--discount-curve", str(estr), "--basis-curve", str(six)]
    assert cli.main([quotes, "--market", "eur-euribor3m", *fixed]) != 0
    assert f"--basis-curve: {six}: discount_curve: a saved curve has pillars: not found" in capsys.readouterr().err
    # A chain whose files load, each alone, but do not fit together: the basis curve on another discount curve.
    other = json.loads(json.dumps(saved_chain["discount_curve"]))
    other["pillars"][0]["rate"] += 1e-4
    (tmp_path / "other.json").write_text(json.dumps(other))
    six.write_text(json.dumps(saved_chain["basis_curve"]))
    assert cli.main([quotes, "--market", "eur-euribor3m", "--discount-curve", str(tmp_path / "other.json"),
                     "--basis-curve", str(six)]) != 0
    assert (f"--basis-curve: {six}: the basis curve was not built on this discount curve"
            in capsys.readouterr().err)
    # A forecast curve given as the discount curve.
    assert cli.main([quotes, "--market", "eur-euribor3m", "--discount-curve", str(six)]) != 0
    assert f"--discount-curve: {six}: the discount curve is itself a forecast curve" in capsys.readouterr().err


def test_a_calendar_named_many_times_is_resolved_once_per_calendar(monkeypatch):
    built = build_curve(sample_quotes(), CurveSettings(today=TODAY, calendar="sifma"))
    document = json.loads(built.to_json())
    document["settings"]["calendar"] = "+".join(["sifma", "SIFMA ", "XSIF"] * 200)
    resolved = []
    financial_holidays = holidays.financial_holidays

    def counted(*arguments, **keywords):
        resolved.append(arguments)
        return financial_holidays(*arguments, **keywords)

    monkeypatch.setattr(holidays, "financial_holidays", counted)
    loaded = BuiltCurve.from_json(json.dumps(document), verify=True)
    assert loaded.settings.calendar == document["settings"]["calendar"]  # the settings as saved
    days = query_days(built)
    assert same_bits(loaded.discount_factors(days), built.discount_factors(days))
    assert same_bits(build_curve(loaded.quotes, loaded.settings).discount_factors(days), built.discount_factors(days))
    assert 0 < len(resolved) <= 3 and all(arguments == ("XSIF",) for arguments in resolved)


@pytest.mark.parametrize("names, name", [
    ("sifma+sifma+SIFMA+ sifma", "sifma"),
    ("XSIF+target+sifma+TARGET", "XSIF+target+sifma"),
    (["sifma", "target", "sifma"], "sifma+target"),
])
def test_a_joint_calendar_names_each_calendar_once(names, name):
    calendar = calendars.holiday_calendar(names, 2024, 2026)
    assert calendar.name == name
    separate = [calendars.holiday_calendar(one, 2024, 2026).holidays for one in ("sifma", "target")]
    expected = np.union1d(*separate) if "target" in name.lower() else separate[0]
    assert np.array_equal(calendar.holidays, expected)
