"""A curve saved as JSON, loaded with the numbers it was saved with, in pandas."""
import datetime as dt
import tempfile
from pathlib import Path

from ostrel_curves import BuiltCurve, CurveSettings, build_curve, sample_quotes

built = build_curve(sample_quotes(), CurveSettings(today=dt.date(2024, 1, 2)))
with tempfile.TemporaryDirectory() as folder:
    path = Path(folder) / "curve.json"
    path.write_text(built.to_json())
    # No bootstrap: the saved nodes as they are.
    curve = BuiltCurve.from_json(path.read_text())
    # Rebuilt from its quotes and compared.
    checked = BuiltCurve.from_json(path.read_text(), verify=True)
day = dt.date(2034, 1, 2)
print(curve.discount_factor(day) == built.discount_factor(day))
frame = curve.to_pandas()
columns = ["kind", "maturity", "date", "zero_rate", "discount_factor"]
print(frame[columns].tail(3).to_string(index=False))
