"""Inputs that several test files share: quote files and quote histories written
to disk, and histories whose dates fail, each for its own reason."""
import datetime as dt
import os
import resource
import signal
import threading

from ostrel_curves import CurveSettings, Instrument, sample_history
from ostrel_curves.dates import Tenor

START = dt.date(2024, 1, 2)
SETTINGS = CurveSettings(today=START)
HISTORY = sample_history(START, 40)


def write_quotes(path, *rows):
    """A quote file of the rows (kind,maturity,rate each); its path as text."""
    path.write_text("\n".join(["kind,maturity,rate", *rows]) + "\n")
    return str(path)


def write_history(path, history):
    """A quote history file of {date: quotes}; its path as text."""
    lines = ["date,kind,maturity,rate"] + [
        f"{today},{q.kind},{q.maturity},{q.rate!r}" for today, quotes in history.items() for q in quotes]
    path.write_text("\n".join(lines) + "\n")
    return str(path)


def failing_history():
    """Six dates of which the third and the fifth quote a 2Y swap at 9.0, which no
    rate reproduces; with those two dates."""
    history = dict(list(HISTORY.items())[:6])
    days = list(history)
    for bad in (days[2], days[4]):
        history[bad] = [q if str(q) != "swap 2Y" else Instrument("swap", Tenor(2, "Y"), 9.0) for q in history[bad]]
    return history, days[2], days[4]


def overflowing_history():
    """Good dates, dates whose curve cannot be built for other reasons than a
    quote without a root, and a date in the calendar's first year that builds."""
    first, second, third = list(HISTORY)[:3]
    quotes = HISTORY[first]
    return {
        first: quotes,
        second: quotes[:3] + [Instrument("swap", Tenor(8000, "Y"), 0.04)],
        third: [Instrument("deposit", Tenor(3_000_000, "D"), 0.05)],
        dt.date(1, 1, 1): [Instrument("deposit", Tenor(1, "M"), 0.04), Instrument("swap", dt.date(1, 6, 30), 0.04)],
        dt.date(9999, 12, 30): quotes,
    }


# The failed dates of overflowing_history(): date, message and cause.
OVERFLOW_FAILURES = [
    ("2024-01-03", "curve of 2024-01-03: swap 8000Y: its end date, 8000Y after the spot date 2024-01-05, "
                   "is past the last date 9999-12-31", "year 10024 is out of range"),
    ("2024-01-04", "curve of 2024-01-04: deposit 3000000D: its end date, 3000000D after the spot date 2024-01-06, "
                   "is past the last date 9999-12-31", "date value out of range"),
    ("9999-12-30", "curve of 9999-12-30: spot_lag of 2 days after today 9999-12-30 passes the last date 9999-12-31",
     ""),
]


# Files that are not regular files, for readers that must refuse them unread.
def fifo(path):
    os.mkfifo(path)
    return path


def link_to_zero(path):
    path.symlink_to("/dev/zero")
    return path


MEMORY_LIMIT = 3 << 30  # bytes of address space for a child process: far more than a curve needs


def limit_memory():
    """A child's preexec_fn: a reader that runs away fails instead of taking the machine.
    Under AddressSanitizer the child reserves terabytes of shadow address space at
    start, which no address-space limit admits: there only the timeout bounds it."""
    if os.environ.get("OSTREL_SANITIZED") != "1":
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def killed_the_first_times(marker, kills):
    """Kills this process (SIGKILL, as the out-of-memory killer does) the first
    `kills` times it is called with the tally file `marker`, whatever process
    calls it."""
    with open(marker, "a+") as tally:
        tally.seek(0)
        if len(tally.read()) < kills:
            tally.write("x")
            tally.flush()
            os.kill(os.getpid(), signal.SIGKILL)


def returns_within(call, seconds, hang):
    """What `call()` returns, run in a thread of its own that must end within
    `seconds` (else the test fails with `hang`); what it raises is raised here."""
    outcome = []

    def run():
        try:
            outcome.append((True, call()))
        except BaseException as error:  # raised again below, in the test's own thread
            outcome.append((False, error))

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    thread.join(timeout=seconds)
    assert not thread.is_alive(), hang
    [(returned, value)] = outcome
    if not returned:
        raise value
    return value
