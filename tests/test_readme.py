"""The README's Python examples run as written and print what it says they print."""
import datetime as dt
import json
import re
import shlex
from pathlib import Path

import numpy as np
import pytest

from ostrel_curves import CurveSettings, build_curve, read_quotes
from ostrel_curves.cli import main

README = Path(__file__).parent.parent / "README.md"


def test_readme_examples_run(tmp_path, monkeypatch, capsys):
    pytest.importorskip("pandas")
    text = README.read_text()
    blocks = re.findall(r"```python\n(.*?)```", text, re.DOTALL)
    assert len(blocks) == 2, "the README has an example of queries and one of a saved curve"
    # The command that saves the curve the second example loads, as the README gives it.
    save = re.search(r"^ +ostrel-curve (.*) > (curve\.json)$", text, re.MULTILINE)
    assert save, "the README saves a curve with ostrel-curve"
    monkeypatch.chdir(tmp_path)
    assert main(shlex.split(save.group(1))) == 0
    Path(save.group(2)).write_text(capsys.readouterr().out)
    for block in blocks:
        exec(compile(block, str(README), "exec"), {})
    query, *saved = capsys.readouterr().out.strip().splitlines()
    assert re.match(r"^2029-01-02: discount factor 0\.8\d{9}, zero rate 4\.\d{6}%$", query)
    shown = text.split("which prints\n\n", 1)[1].split("\n\n", 1)[0]
    assert saved == [line[4:] for line in shown.splitlines()]


def test_readme_sofr_example_has_the_pillars_it_describes(capsys):
    text = README.read_text()
    command = re.search(r"^ +ostrel-curve (examples/sofr_futures_quotes\.csv .*)$", text, re.MULTILINE)
    assert command, "the README builds the SOFR example with ostrel-curve"
    root = README.parent
    arguments = [str(root / a) if a.startswith("examples/") else a for a in shlex.split(command.group(1))]
    assert main([*arguments, "--format", "json"]) == 0
    pillars = {f"{p['kind']},{p['maturity']}": p["date"] for p in json.loads(capsys.readouterr().out)["pillars"]}
    section = text.split("### A SOFR curve from futures and OIS", 1)[1].split("\n### ", 1)[0]
    described = re.findall(r"`(\w+,[^,`]+),[^`]*`.*?its pillar is\s+(?:its last payment date,\s+)?(\d{4}-\d\d-\d\d)",
                           section, re.DOTALL)
    assert len(described) == 3
    for quote, date in described:
        assert pillars[quote] == date, quote


def run_section_commands(heading, count, capsys):
    """Runs the ostrel-curve commands of the README's section `heading` in the
    current directory, as written (each `> FILE` saved there), and returns the
    last one's output."""
    section = README.read_text().split(heading, 1)[1].split("\n#", 1)[0]
    commands = re.findall(r"^ +ostrel-curve (.*)$", section, re.MULTILINE)
    assert len(commands) == count, f"the section {heading!r} has {count} commands"
    for command in commands:
        arguments, _, saved = command.partition(" > ")
        words = [str(README.parent / a) if a.startswith("examples/") else a for a in shlex.split(arguments)]
        assert main(words) == 0
        out = capsys.readouterr().out
        if saved:
            Path(saved).write_text(out)
    return out


def test_readme_forecast_commands_build_the_chain_they_describe(tmp_path, monkeypatch, capsys):
    # €STR, then EURIBOR 6M on it, then EURIBOR 3M on both.
    monkeypatch.chdir(tmp_path)
    out = run_section_commands("### Forecast curves of a term index", 3, capsys)
    # The last command's table: the 3M curve's basis pillars, on the two saved curves.
    assert out.splitlines()[-1].startswith("basis 50Y ")
    assert json.loads(Path("euribor6m.json").read_text())["discount_curve"]["today"] == "2024-05-31"


def test_readme_eur_example_values_the_trades_with_their_delta(tmp_path, monkeypatch, capsys):
    # €STR, then EURIBOR 6M with the trades.
    monkeypatch.chdir(tmp_path)
    out = run_section_commands("### A EUR example", 2, capsys)
    rows = [line.split() for line in out.splitlines() if line.startswith("trade ")]
    trades = (README.parent / "examples" / "euribor_trades.csv").read_text().splitlines()[1:]
    assert {int(row[1]) for row in rows} == set(range(1, len(trades) + 1))
    first = {f"{row[3]} {row[4]}": float(row[5]) for row in rows if row[1] == "1"}
    # The 10Y receiver: discounted on €STR, forecast on the 6M curve up to its 10Y swap and no further.
    assert first["ois 10Y"] != 0 and first["swap 10Y"] < 0 and first["swap 12Y"] == 0


def test_readme_smooth_example_shows_the_forwards_it_describes(capsys):
    section = README.read_text().split("### Smooth curves and jumps", 1)[1].split("\n#", 1)[0]
    commands = re.findall(r"^ +ostrel-curve (.*)$", section, re.MULTILINE)
    assert len(commands) == 2
    forwards = []
    for command in commands:
        words = [str(README.parent / a) if a.startswith("examples/") else a for a in shlex.split(command)]
        assert main(words) == 0
        rows = [line.split() for line in capsys.readouterr().out.splitlines() if re.match(r"^\d{4}-\d\d-\d\d ", line)]
        forwards.append({row[0]: float(row[3].rstrip("%")) for row in rows[-8:]})
    linear, convex = forwards
    # Across the 1Y pillar: a step under linear zero, next to nothing under monotone convex.
    assert round(linear["2025-03-04"], 2) == 4.52 and round(linear["2025-03-05"], 2) == 4.65
    assert abs(convex["2025-03-05"] - convex["2025-03-04"]) < 0.001
    # The jump's day: 6.49% against 4.67% either side.
    assert round(convex["2025-01-01"], 2) == 6.49
    assert round(convex["2024-12-31"], 2) == round(convex["2025-01-02"], 2) == 4.67
    # The largest day-to-day moves the section gives, to 30 years.
    moves = re.search(r"is (\d+)bp under linear-zero, (\d+)bp under log-linear-discount and ([\d.]+)bp under",
                      " ".join(section.split()))
    quotes = read_quotes(README.parent / "examples" / "sofr_ois_quotes.csv")
    for interpolation, stated in zip(("linear-zero", "log-linear-discount", "monotone-convex"), moves.groups()):
        settings = CurveSettings(today=dt.date(2024, 2, 27), market="usd-sofr", interpolation=interpolation)
        curve = build_curve(quotes, settings)
        days = [settings.today + dt.timedelta(days=d) for d in range((curve.pillars[-1].date - settings.today).days)]
        daily = -np.diff(np.log(curve.discount_factors(days))) * 365
        largest = np.abs(np.diff(daily)).max() * 1e4
        assert round(largest, 1 if "." in stated else None) == float(stated), interpolation
