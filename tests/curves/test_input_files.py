"""Files the package reads (quotes, histories, dates, holidays) are regular
files of bounded size and line length: a device, a FIFO or a directory, or a
link to one, is refused with its path named, never read until memory runs out
or waited on forever. The dangerous cases run the command in a child process
with a time limit and a memory limit, so that a fault fails the test rather
than the machine."""
import subprocess
import sys

import pytest
from sample_inputs import fifo, limit_memory, link_to_zero, write_quotes

from ostrel_curves import read_quotes
from ostrel_curves.model import csv_files
from ostrel_curves.model.calendars import HolidayFileError, holiday_calendar
from ostrel_curves.model.quotes import QuoteError

def run_command(*arguments, cwd):
    return subprocess.run([sys.executable, "-m", "ostrel_curves.cli", *arguments], cwd=cwd, capture_output=True,
                          text=True, timeout=30, preexec_fn=limit_memory, stdin=subprocess.DEVNULL)


def directory(path):
    path.mkdir()
    return path


def device(path):
    return "/dev/zero"


COMMANDS = {
    "quotes": (["{path}", "--today", "2024-01-02"], 1),
    "history": (["--history", "{path}"], 1),
    "dates": (["--dates", "{path}", "--today", "2024-01-02"], 2),
    "calendar": (["--calendar", "{path}", "--business-day", "following", "--today", "2024-01-02"], 1),
}


@pytest.mark.parametrize(
    "command, make",
    # A calendar file is named by its .csv ending: /dev/zero itself is no calendar name at all.
    [(command, make) for command in COMMANDS for make in (device, link_to_zero, fifo, directory)
     if (command, make) != ("calendar", device)],
)
def test_what_is_not_a_regular_file_is_refused_by_name(tmp_path, command, make):
    arguments, status = COMMANDS[command]
    path = make(tmp_path / "input.csv")
    result = run_command(*(a.format(path=path) for a in arguments), cwd=tmp_path)
    assert result.returncode == status, result.stderr
    assert result.stdout == ""
    last = result.stderr.splitlines()[-1]
    assert last.startswith("ostrel-curve: error: ") and f"{path}: cannot be read: not a regular file" in last
    assert "Traceback" not in result.stderr


def test_a_huge_line_is_refused_before_it_is_parsed(tmp_path):
    path = write_quotes(tmp_path / "quotes.csv", "deposit,3M,0.05", "swap,2Y,0." + "1" * (2 << 20))
    with pytest.raises(QuoteError, match=rf"{path}, line 3: longer than \d+ bytes"):
        read_quotes(path)
    holidays = tmp_path / "holidays.csv"
    holidays.write_text("date\n2024-07-15\r" + "2" * (2 << 20) + "\n")  # a lone carriage return ends a line too
    with pytest.raises(HolidayFileError, match=r"holidays\.csv, line 3: longer than \d+ bytes"):
        holiday_calendar(str(holidays), 2024, 2024)


def test_a_file_beyond_the_size_limit_is_refused_unread(tmp_path):
    path = tmp_path / "quotes.csv"
    with open(path, "wb") as sparse:  # takes no disk space
        sparse.truncate(csv_files.MAX_FILE_BYTES + 1)
    with pytest.raises(QuoteError, match=rf"{path}: cannot be read: larger than {csv_files.MAX_FILE_BYTES} bytes"):
        read_quotes(path)


@pytest.mark.parametrize("newline", ["\n", "\r\n", "\r"], ids=["lf", "crlf", "cr"])
def test_line_ends_read_as_before(tmp_path, newline):
    path = tmp_path / "quotes.csv"
    path.write_bytes(newline.join(["\ufeffkind,maturity,rate", "deposit,3M,0.05", "swap,2Y,0.04", ""]).encode())
    assert [str(q) for q in read_quotes(path)] == ["deposit 3M", "swap 2Y"]
