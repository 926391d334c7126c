"""ostrel-curve --help: every option explained with its default, every
choice list whole within 80 columns, and the examples of its epilog, which
are run here as given so that none goes stale."""
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

import pytest

from ostrel_curves import cli
from ostrel_curves.model.names import end_of_month_rule

REPOSITORY = Path(__file__).parents[2]
GROUPS = ["input", "market conventions", "outputs", "trades and risk", "history"]


@pytest.fixture(scope="module")
def help_at_80():
    done = subprocess.run([sys.executable, "-m", "ostrel_curves.cli", "--help"], capture_output=True, text=True,
                          env={**os.environ, "COLUMNS": "80"}, check=True)
    return done.stdout


def options():
    """Every option of the command but --help and --version."""
    return [action for action in cli.parser()._actions
            if action.option_strings and action.dest not in ("help", "version")]


def expanded_help(action):
    """An option's help as --help prints it (choices and default filled in), on one line."""
    formatter = cli.parser()._get_formatter()
    return " ".join(formatter._expand_help(action).split())


def test_no_line_of_the_help_is_wider_than_80_columns(help_at_80):
    assert [line for line in help_at_80.splitlines() if len(line) > 80] == []


def test_every_choice_is_listed_whole(help_at_80):
    # Names with hyphens (modified-following) are never broken across lines.
    flowing = " ".join(help_at_80.split())
    for action in options():
        for choice in action.choices or ():
            assert re.search(rf"(?<![\w-]){re.escape(str(choice))}(?![\w-])", flowing), (action.dest, choice)


@pytest.mark.parametrize("action", options(), ids=lambda action: action.option_strings[0])
def test_every_option_says_what_it_does(action):
    assert len(expanded_help(action)) >= 15


# The settings' default that each convention option's help names, as the
# plain market's: a changed default shows in the help without an edit.
# (--fixed-frequency has none: it is the older spelling of --fixed-tenor.)
@pytest.mark.parametrize("option, field", sorted(item for item in cli.CONVENTION_OPTIONS.items()
                                                 if item[1] != "fixed_frequency"))
def test_each_convention_option_names_its_plain_default(option, field):
    action = next(action for action in options() if action.dest == option)
    default = cli.DEFAULTS[field]
    shown = end_of_month_rule(default) if field == "end_of_month" else "none" if field == "jumps" else default
    assert (f"[{shown}]" if field != "market" else f"default: {shown}") in expanded_help(action)


@pytest.mark.parametrize("option, default", [("--compounding", "CONTINUOUS"), ("--time-basis", "ACT365")])
def test_the_curve_options_name_their_own_default(option, default):
    action = next(action for action in options() if option in action.option_strings)
    assert action.default == default and f"[{default}]" in expanded_help(action)


def test_every_option_is_in_a_group_of_its_own_kind():
    parser = cli.parser()
    grouped = {group.title: [a.dest for a in group._group_actions] for group in parser._action_groups}
    assert [title for title in grouped if grouped[title]] == ["options", *GROUPS]
    assert grouped["options"] == ["help", "version"]


def test_the_description_names_every_kind_and_mode(help_at_80):
    description = " ".join(help_at_80.split("options:")[0].split())
    for words in ("deposits", "FRAs", "swaps", "OIS", "one- and three-month futures", "basis swaps",
                  "tenors or dates", "--trades", "--risk", "--history"):
        assert words in description


def epilog_commands(text):
    """The command lines of the help's examples, each joined into one."""
    commands = []
    for line in text[text.index("\nexamples:\n"):].splitlines():
        if line.startswith("    "):
            if line.strip().startswith("ostrel-curve"):
                commands.append("")
            commands[-1] += " " + line.strip().removesuffix("\\")
    return [" ".join(command.split()) for command in commands]


def test_the_epilog_holds_the_examples(help_at_80):
    assert epilog_commands(help_at_80) == cli.example_commands()
    shown = " ".join(cli.example_commands())
    for option in ("--market", "--trades", "--risk", "--history", "--skip-failed", "--jobs", "--output",
                   "--format", "--discount-curve"):
        assert option in shown


def test_every_example_of_the_epilog_runs_as_given(tmp_path, monkeypatch, capsys):
    (tmp_path / "examples").symlink_to(REPOSITORY / "examples")
    monkeypatch.chdir(tmp_path)
    for command in cli.example_commands():
        program, *arguments = shlex.split(command)
        assert program == "ostrel-curve"
        for path in (argument for argument in arguments if argument.startswith("examples/")):
            assert (REPOSITORY / path).is_file(), path
        status = cli.main(arguments)
        out, err = capsys.readouterr()
        if "--skip-failed" in arguments:
            # the example history's one failing date is listed, the rest written
            assert status == 1 and "ostrel-curve: 1 date(s) failed:\n  2024-02-14: " in err
        else:
            assert (status, err) == (0, ""), command
        output = arguments[arguments.index("--output") + 1] if "--output" in arguments else None
        assert (Path(output).stat().st_size if output else len(out)) > 0, command
