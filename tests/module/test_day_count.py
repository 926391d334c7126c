"""The six day-count conventions and the conversion of their date arguments."""
import datetime as dt
import subprocess
import sys
import textwrap

import pytest

import ostrel

D = dt.date
conventions = ostrel.BDayCountConvention
NAMES = ["ACT360", "ACT365", "ACTACT", "BB30360", "US30360", "EB30360"]


def thirty(months, years, days):
    """The 30/360 sum in its evaluation order, from the month, year and adjusted day differences."""
    return (months / 12.0 + years) + days / 360.0


# start, end, then the six results in NAMES order; 30/360 results from hand-adjusted days.
WORKED = [
    (D(2020, 1, 15), D(2020, 7, 15), [182 / 360, 182 / 365, 182 / 366, 0.5, 0.5, 0.5]),
    (
        D(2019, 12, 31),
        D(2020, 3, 1),
        [61 / 360, 61 / 365, (1 / 365 - 306 / 366) + 1, thirty(-9, 1, -29), thirty(-9, 1, -29), thirty(-9, 1, -29)],
    ),
    (D(2021, 2, 28), D(2021, 3, 31), [31 / 360, 31 / 365, 31 / 365, thirty(1, 0, 3), thirty(1, 0, 0), thirty(1, 0, 2)]),
    (D(2020, 2, 29), D(2020, 3, 31), [31 / 360, 31 / 365, 31 / 366, thirty(1, 0, 2), thirty(1, 0, 0), thirty(1, 0, 1)]),
    (D(2023, 1, 30), D(2023, 3, 31), [60 / 360, 60 / 365, 60 / 365, 2 / 12, 2 / 12, 2 / 12]),
    (
        D(2023, 1, 29),
        D(2023, 3, 31),
        [61 / 360, 61 / 365, 61 / 365, thirty(2, 0, 2), thirty(2, 0, 2), 0.16944444444444443],
    ),
    (D(2019, 2, 28), D(2019, 8, 31), [184 / 360, 184 / 365, 184 / 365, thirty(6, 0, 3), 0.5, thirty(6, 0, 2)]),
    (D(2020, 6, 1), D(2021, 6, 1), [365 / 360, 1.0, (214 / 366 - 214 / 365) + 1, 1.0, 1.0, 1.0]),
    (
        D(2019, 7, 1),
        D(2022, 3, 15),
        [988 / 360, 988 / 365, (184 / 365 - 292 / 365) + 3, thirty(-4, 3, 14), thirty(-4, 3, 14), thirty(-4, 3, 14)],
    ),
    # The order of the 30/360 sum shows in the last digits.
    (D(2020, 12, 31), D(2021, 1, 1), [1 / 360, 1 / 365, 0.002732240437158473] + [0.0027777777777778095] * 3),
    (D(2020, 2, 29), D(2021, 2, 28), [365 / 360, 365 / 365, (307 / 366 - 307 / 365) + 1]
     + [thirty(0, 1, -1), thirty(0, 1, -2), thirty(0, 1, -1)]),
    (D(2021, 1, 30), D(2021, 1, 31), [1 / 360, 1 / 365, 1 / 365, 0.0, 0.0, 0.0]),
]


@pytest.mark.parametrize("start, end, expected", WORKED, ids=[f"{s}-{e}" for s, e, _ in WORKED])
def test_worked_results_are_bit_exact(start, end, expected):
    assert [getattr(conventions, name)(start, end) for name in NAMES] == expected


def test_rounding_examples():
    assert conventions.EB30360(D(2023, 1, 29), D(2023, 3, 31)) == 0.16944444444444443
    assert conventions.ACT360(D(2023, 1, 29), D(2023, 3, 31)) == 0.16944444444444445
    assert conventions.BB30360(D(2020, 12, 31), D(2021, 1, 1)) != 1 / 360


@pytest.mark.parametrize("name", NAMES)
# The end of February included: there US30360 would count the start as the
# 30th and the end as the 28th or 29th.
@pytest.mark.parametrize("day", [D(1, 1, 1), D(2020, 2, 29), D(2021, 2, 28), D(2021, 1, 31), D(9999, 12, 31)])
def test_equal_dates_give_zero(name, day):
    assert getattr(conventions, name)(day, day) == 0.0


PAIRS = [
    (D(2020, 6, 1), D(2021, 6, 1)),
    (D(2019, 12, 31), D(2020, 3, 1)),
    (D(1, 1, 1), D(9999, 12, 31)),
    (D(1999, 12, 31), D(2000, 1, 1)),
]


@pytest.mark.parametrize("name", ["ACT360", "ACT365", "ACTACT"])
@pytest.mark.parametrize("start, end", PAIRS)
def test_actual_conventions_are_antisymmetric(name, start, end):
    convention = getattr(conventions, name)
    forward = convention(start, end)
    assert forward > 0
    assert convention(end, start) == -forward


def test_actact_backwards_across_years():
    assert conventions.ACTACT(D(2021, 6, 1), D(2020, 6, 1)) == -((214 / 366 - 214 / 365) + 1)


def test_thirty_360_looks_at_which_date_is_the_start():
    assert conventions.BB30360(D(2021, 3, 31), D(2021, 2, 28)) == thirty(-1, 0, -2)
    assert conventions.BB30360(D(2021, 2, 28), D(2021, 3, 31)) == thirty(1, 0, 3)


@pytest.mark.parametrize(
    "start, end, us, bond",
    [
        # A start on the last day of February counts as the 30th under US30360 only.
        (D(2020, 2, 29), D(2021, 2, 28), thirty(0, 1, -2), thirty(0, 1, -1)),
        (D(2021, 2, 28), D(2021, 4, 30), thirty(2, 0, 0), thirty(2, 0, 2)),
        # 28 February of a leap year is not the month's last day.
        (D(2020, 2, 28), D(2020, 4, 30), thirty(2, 0, 2), thirty(2, 0, 2)),
        # An end at February's end keeps its day.
        (D(2021, 1, 31), D(2021, 2, 28), thirty(1, 0, -2), thirty(1, 0, -2)),
        (D(2021, 4, 30), D(2021, 5, 31), thirty(1, 0, 0), thirty(1, 0, 0)),
    ],
)
def test_us30360_end_of_month_rule(start, end, us, bond):
    assert conventions.US30360(start, end) == us
    assert conventions.BB30360(start, end) == bond


class Date(dt.date):
    pass


@pytest.mark.parametrize("name", NAMES)
def test_date_subclasses_and_datetimes_use_their_date(name):
    convention = getattr(conventions, name)
    expected = convention(D(2019, 7, 1), D(2022, 3, 15))
    assert convention(Date(2019, 7, 1), Date(2022, 3, 15)) == expected
    later = dt.datetime(2022, 3, 15, 23, 59, tzinfo=dt.timezone(dt.timedelta(hours=-11)))
    assert convention(dt.datetime(2019, 7, 1, 1, 2, 3), later) == expected


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("bad", ["2020-01-01", 737425, 737425.0, None, dt.time(1, 2)])
def test_anything_but_a_date_is_refused(name, bad):
    convention = getattr(conventions, name)
    with pytest.raises(TypeError, match=f"^{name}\\(\\): incompatible function arguments"):
        convention(bad, D(2020, 1, 1))
    with pytest.raises(TypeError, match="incompatible function arguments"):
        convention(D(2020, 1, 1), bad)


def run_fresh(script):
    """Runs `script` in a new interpreter, where the date converter has not been used yet."""
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result.stdout.split()


def test_a_failed_datetime_import_raises_its_error_and_is_retried():
    out = run_fresh(
        """
        import sys
        import ostrel
        sys.modules["datetime"] = None
        try:
            ostrel.BDayCountConvention.ACT360(1, 2)
        except ImportError as error:
            print(type(error).__name__)
        del sys.modules["datetime"]
        import datetime
        print(ostrel.BDayCountConvention.ACT365(datetime.date(2020, 1, 1), datetime.date(2021, 1, 1)) == 366 / 365)
        """
    )
    assert out == ["ImportError", "True"]


def test_concurrent_first_calls_share_one_datetime_interface():
    out = run_fresh(
        """
        import datetime, threading
        import ostrel
        barrier = threading.Barrier(8)
        results = []
        def first_call():
            barrier.wait()
            results.append(ostrel.BDayCountConvention.ACT360(datetime.date(2020, 1, 1), datetime.date(2020, 1, 31)))
        threads = [threading.Thread(target=first_call) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        print(results == [30 / 360] * 8)
        """
    )
    assert out == ["True"]
