"""pandas DataFrames of records. pandas is an optional extra: it is imported
only here, when a DataFrame is asked for."""
import importlib
from typing import Any, Iterable, Mapping, Sequence

import numpy as np


def data_frame(records: Iterable[Mapping[str, Any]], columns: Sequence[str], date_columns: Sequence[str]) -> Any:
    """A DataFrame of `records` with `columns` in that order; `date_columns` hold
    datetime.date values and become datetime64 columns. Day precision covers the
    whole calendar (years 1 to 9999), which nanoseconds do not."""
    try:
        # By name: pandas ships no type information, and a DataFrame is Any here.
        pandas = importlib.import_module("pandas")
    except ImportError:
        raise ImportError("to_pandas() needs pandas: pip install 'ostrel[pandas]'") from None
    rows = list(records)
    frame = pandas.DataFrame.from_records(rows, columns=list(columns))
    for column in date_columns:
        days = np.array([row[column] for row in rows], dtype="datetime64[D]")
        frame[column] = pandas.Series(days.astype("datetime64[s]"), index=frame.index)
    return frame
