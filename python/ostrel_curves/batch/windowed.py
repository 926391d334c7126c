"""The windowed in-order loop of a pool: items go out as they come, at most a
window of them out at a time, and each comes back in the order it went out;
the next goes out as the first comes back. The history's threads or
executor, and our own worker processes, each run their items through it."""
import collections
from typing import Callable, Iterator, Optional, TypeVar, cast

T = TypeVar("T")
S = TypeVar("S")
_END = object()  # no item left


def in_order(items: Iterator[T], send: Callable[[T], Optional[S]], window: int,
             sending: Callable[[], bool] = lambda: True) -> Iterator[S]:
    """What `send` made of each item (as it sent the item out: such as the
    item's future), in the order the items went out, at most `window` of them
    out at a time: the window is refilled from `items` before each comes back,
    while `sending()` says more may go (a broken pool says no more). An item
    that `send` could not send (None) is not waited for."""
    out: collections.deque[S] = collections.deque()
    while True:
        while len(out) < window and sending() and (item := next(items, _END)) is not _END:
            sent = send(cast(T, item))
            if sent is not None:
                out.append(sent)
        if not out:
            return
        yield out.popleft()
