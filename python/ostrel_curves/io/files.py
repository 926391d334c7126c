"""Files written whole or not at all: the output goes to a temporary file
beside its target, renamed to it once complete."""
import contextlib
import os
import stat
import sys
import tempfile
from typing import IO, Iterator, Optional


class OutputError(Exception):
    """--output's file could not be written; the message names it."""


@contextlib.contextmanager
def output_file(path: Optional[str]) -> Iterator[IO[str]]:
    """Standard output, or the file at `path` written whole or not at all: the
    output goes to a temporary file beside it, renamed to it when the run ends
    well and removed, the file left as it was, however else the run ends. A
    link's file is written, the link kept; a file there before keeps its mode.
    A device or a FIFO (/dev/null, /dev/stdout) cannot be replaced whole: it is
    written as it is, as a shell's redirection would."""
    if path is None:
        yield sys.stdout
        return
    try:
        existing: Optional[os.stat_result] = os.stat(path)
    except OSError:
        existing = None
    if existing is not None and stat.S_ISDIR(existing.st_mode):
        raise OutputError(f"{path}: cannot be written: Is a directory")
    if existing is not None and not stat.S_ISREG(existing.st_mode):
        try:
            stream = open(path, "w", encoding="utf-8", newline="\n")
        except OSError as error:
            raise OutputError(f"{path}: cannot be written: {error.strerror or error}") from None
        with stream:
            yield stream
        return
    target = os.path.realpath(path)
    try:
        # A short name of our own: the file's name may already be as long as names go.
        descriptor, partial = tempfile.mkstemp(prefix=".ostrel-", suffix=".partial", dir=os.path.dirname(target))
    except OSError as error:
        raise OutputError(f"{path}: cannot be written: {error.strerror or error}") from None
    try:
        with open(descriptor, "w", encoding="utf-8", newline="\n") as file:
            yield file
        # mkstemp's file is private: it takes the mode of the file it replaces, or a new file's.
        os.chmod(partial, stat.S_IMODE(existing.st_mode) if existing is not None else 0o666 & ~_umask())
        if existing is not None and (existing.st_uid, existing.st_gid) != (os.getuid(), os.getgid()):
            with contextlib.suppress(OSError):  # only a privileged user may give a file away
                os.chown(partial, existing.st_uid, existing.st_gid)
        os.replace(partial, target)
    except OSError as error:
        with contextlib.suppress(OSError):
            os.unlink(partial)
        raise OutputError(f"{path}: cannot be written: {error.strerror or error}") from None
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(partial)
        raise


def _umask() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return mask
