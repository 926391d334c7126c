import datetime as dt

import pytest

# The core object library's bindings come first, as in a host process, so the
# module's signatures name their classes.
import ostrel_core  # noqa: F401
import ostrel
from ostrel_curves import Compounding  # noqa: F401  (member names are BCompounding's)

RATE_CURVE_TRAITS = ["bcurve", "dc_convention", "compounding"]


@pytest.fixture
def rate_curve_class():
    return ostrel_core.BTraitableClass("RateCurve", RATE_CURVE_TRAITS)


@pytest.fixture
def flat_curve():
    """A curve at 4% until 2024-04-01 rising linearly to 5% at 2024-06-30."""
    return ostrel_core.BDateCurve(
        [dt.date(2024, 4, 1).toordinal(), dt.date(2024, 6, 30).toordinal()],
        [0.04, 0.05],
        beginning_of_time=dt.date(2024, 1, 2),
    )
