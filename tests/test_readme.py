"""The README's Python examples run as written and print what it says they print."""
import json
import re
import shlex
from pathlib import Path

import pytest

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
