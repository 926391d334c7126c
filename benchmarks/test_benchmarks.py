"""Each operation and implementation of cases.py as a pytest-benchmark case;
report.py runs them and writes BENCHMARKS.md."""
import pytest

import cases

OPERATIONS = {op.name: op for op in cases.operations()}
SCALING = {(series, size): impls for series, size, impls in cases.scaling()}


@pytest.mark.parametrize(
    "operation, implementation", [(name, impl) for name, op in OPERATIONS.items() for impl in op.implementations]
)
def test_operation(benchmark, operation, implementation):
    benchmark.group = operation
    benchmark.extra_info.update(kind="operation", operation=operation, implementation=implementation)
    benchmark(OPERATIONS[operation].implementations[implementation])


@pytest.mark.parametrize(
    "series, size, implementation",
    [(series, size, impl) for (series, size), impls in SCALING.items() for impl in impls],
)
def test_scaling(benchmark, series, size, implementation):
    benchmark.group = f"{series}: {size}"
    benchmark.extra_info.update(kind="scaling", series=series, size=size, implementation=implementation)
    benchmark(SCALING[(series, size)][implementation])
