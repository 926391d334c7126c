"""The windowed in-order loop that the history's executor and our own worker
pool both run their items through."""
import pytest

from ostrel_curves.batch.windowed import in_order


def run(count, window, refused=(), stop_after=None):
    """The events of a run: each item sent (or refused) and each handed back."""
    events, sent = [], []

    def send(item):
        if item in refused:
            events.append(("refused", item))
            return None
        sent.append(item)
        events.append(("sent", item))
        return item

    def sending():
        return stop_after is None or sum(event == "sent" for event, _ in events) < stop_after

    for item in in_order(iter(range(count)), send, window, sending):
        assert item == sent[0] and len(sent) <= window  # the first out comes back, never more than a window out
        sent.pop(0)
        events.append(("back", item))
    return events


@pytest.mark.parametrize("count, window, expected", [
    (0, 2, []),
    (3, 1, [("sent", 0), ("back", 0), ("sent", 1), ("back", 1), ("sent", 2), ("back", 2)]),
    # the window fills, then the next goes out as the first comes back
    (4, 2, [("sent", 0), ("sent", 1), ("back", 0), ("sent", 2), ("back", 1), ("sent", 3), ("back", 2),
            ("back", 3)]),
    (2, 5, [("sent", 0), ("sent", 1), ("back", 0), ("back", 1)]),
])
def test_items_come_back_in_the_order_they_went_out(count, window, expected):
    assert run(count, window) == expected


def test_an_item_that_could_not_go_out_takes_no_place_in_the_window():
    assert run(4, 2, refused={1}) == [("sent", 0), ("refused", 1), ("sent", 2), ("back", 0), ("sent", 3),
                                      ("back", 2), ("back", 3)]


def test_once_no_more_may_go_those_out_still_come_back():
    # As a broken pool: nothing more is sent, the items out are waited for, the rest never taken.
    assert run(5, 3, stop_after=2) == [("sent", 0), ("sent", 1), ("back", 0), ("back", 1)]
