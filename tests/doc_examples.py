"""The examples that the README and the documentation pages show: Python
sessions (``>>>``) and ``$ ostrel-curve ...`` console sessions, found, run as a
reader would run them and compared with the output shown.

A console block shows each command after ``$ `` and its output (standard output
and standard error, as a terminal shows them) below it. A line ``...`` on its
own stands for any lines, so a long output can be shown by its first and last
lines. A command may go on over several lines, each but the last ending with a
backslash. Commands run in bash, in a directory holding a copy of the repository's
``examples``, so ``> FILE`` and ``; echo $?`` work as they do in a shell.

When the command's output changes on purpose, rewrite what the pages show:

    python tests/doc_examples.py --regenerate

which reruns every console example and keeps each block's shape (the number of
lines shown before and after a ``...``)."""
import doctest
import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DOCS = ROOT / "docs"
README = ROOT / "README.md"
ELLIPSIS_LINE = "..."

# A console block: reStructuredText's code-block directive, indented, or
# Markdown's fenced block.
RST_CONSOLE = re.compile(r"^\.\. code-block:: console\n\n((?:   .*\n|\n)+)", re.MULTILINE)
MD_CONSOLE = re.compile(r"^```console\n(.*?)^```\n", re.MULTILINE | re.DOTALL)


@dataclass
class Session:
    """One command of a console block and the output shown for it."""
    path: Path
    command: str
    shown: list[str]
    span: tuple[int, int]  # where the shown output sits in the file's text (character offsets)

    @property
    def name(self) -> str:
        return f"{self.path.name}: {self.command[:70]}"


def _sessions_in_block(path: Path, text: str, start: int, end: int, indent: str) -> list[Session]:
    sessions: list[Session] = []
    position = start
    for line in text[start:end].splitlines(keepends=True):
        body = line[len(indent):] if line.startswith(indent) else line.lstrip(" ")
        if sessions and sessions[-1].command.endswith("\\") and not sessions[-1].shown:
            # A long command goes on after a backslash, as in a shell.
            session = sessions[-1]
            session.command = session.command[:-1].rstrip() + " " + body.strip()
            session.span = (position + len(line), position + len(line))
        elif body.startswith("$ "):
            sessions.append(Session(path, body[2:].strip(), [], (position + len(line), position + len(line))))
        elif sessions:
            session = sessions[-1]
            session.span = (session.span[0], position + len(line))
            session.shown.append(body.rstrip("\n"))
        position += len(line)
    for session in sessions:  # the blank lines that close a block are not output
        while session.shown and not session.shown[-1].strip():
            session.shown.pop()
    return sessions


def console_sessions(path: Path) -> list[Session]:
    text = path.read_text()
    pattern, indent = (MD_CONSOLE, "") if path.suffix == ".md" else (RST_CONSOLE, "   ")
    return [session for block in pattern.finditer(text)
            for session in _sessions_in_block(path, text, block.start(1), block.end(1), indent)]


def example_directory(target: Path) -> Path:
    """`target` with a copy of the repository's examples in it, where the pages' commands run."""
    shutil.copytree(ROOT / "examples", target / "examples", dirs_exist_ok=True)
    return target


def run_command(command: str, cwd: Path) -> str:
    """The command's standard output and error, as bash in `cwd` prints them,
    with the installed `ostrel-curve` first on the path."""
    bin_dir = str(Path(sys.executable).parent)
    env = {**os.environ, "PATH": bin_dir + os.pathsep + os.environ.get("PATH", ""), "COLUMNS": "80"}
    run = subprocess.run(["bash", "-c", command], cwd=cwd, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=600)
    assert run.returncode == 0, f"{command!r} ended with status {run.returncode}:\n{run.stdout}"
    return run.stdout


def matches(shown: list[str], output: str) -> bool:
    """Whether `output` is what `shown` shows, a line "..." standing for any lines."""
    want = "\n".join(line.rstrip() for line in shown) + "\n"
    got = "\n".join(line.rstrip() for line in output.rstrip("\n").splitlines()) + "\n"
    if not shown:
        return output.strip() == ""
    return doctest.OutputChecker().check_output(want, got, doctest.ELLIPSIS)


def reshaped(shown: list[str], output: str) -> list[str]:
    """`output` in the shape of `shown`: as many lines before and after a "..." as it had."""
    lines = [line.rstrip() for line in output.rstrip("\n").splitlines()]
    if ELLIPSIS_LINE not in shown:
        return lines
    head = shown.index(ELLIPSIS_LINE)
    tail = len(shown) - 1 - max(i for i, line in enumerate(shown) if line == ELLIPSIS_LINE)
    if head + tail >= len(lines):
        return lines
    return lines[:head] + [ELLIPSIS_LINE] + (lines[len(lines) - tail:] if tail else [])


def doc_pages() -> list[Path]:
    """The topic pages (the API pages are the docstrings' and are checked with them)."""
    return sorted(page for page in DOCS.glob("*.rst") if not page.name.startswith("api"))


def regenerate(paths: list[Path]) -> None:
    for path in paths:
        sessions = console_sessions(path)
        if not sessions:
            continue
        text = path.read_text()
        indent = "" if path.suffix == ".md" else "   "
        with tempfile.TemporaryDirectory() as directory:
            cwd = example_directory(Path(directory))
            replacements = []
            for session in sessions:
                lines = reshaped(session.shown, run_command(session.command, cwd))
                block = "".join(f"{indent}{line}\n" if line else "\n" for line in lines)
                replacements.append((session.span, block))
        for (start, end), block in reversed(replacements):
            # Keep the blank lines that separate the output from what follows
            # (the first newline of them ended the output's last line).
            old = text[start:end]
            trailing = old[len(old.rstrip("\n")):]
            text = text[:start] + block + (trailing[1:] if old.strip() else trailing) + text[end:]
        path.write_text(text)
        print(f"{path.relative_to(ROOT)}: {len(sessions)} commands rerun")


if __name__ == "__main__":
    if sys.argv[1:] != ["--regenerate"]:
        sys.exit(__doc__)
    regenerate([README, *doc_pages()])
