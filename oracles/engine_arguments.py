"""A quote history as the engine's build_history takes it: one ordinal per
date, the quotes of every date encoded one after another in four columns, and
the offset at which each date's quotes start (with one past the last)."""
from ostrel_curves import engine


def history_arguments(history):
    """(todays, kinds, units, counts, rates, offsets) of a {date: quotes} history."""
    todays, codes, offsets = [], ([], [], [], []), [0]
    for today, quotes in history.items():
        todays.append(today.toordinal())
        for column, values in zip(codes, engine.encode(quotes)):
            column.extend(values)
        offsets.append(offsets[-1] + len(quotes))
    return todays, *codes, offsets
