import pytest

import ostrel


class Index:
    def __index__(self):
        return 7


@pytest.mark.parametrize(
    "values, expected",
    [
        ([], 1),
        ([2, 3, 7], 42),
        ((2, 3), 6),
        ([True, 5], 5),
        ([Index(), 2], 14),
        ([-3, 4], -12),
        ([2**63 - 1], 2**63 - 1),
        ([-(2**63)], -(2**63)),
        # Wraps modulo 2**64 in two's complement.
        ([2**32, 2**32], 0),
        ([2**63 - 1, 2], -2),
        ([-(2**63), -1], -(2**63)),
        ([2**62, 3], -(2**62)),
    ],
)
def test_product(values, expected):
    assert ostrel.product(values) == expected


@pytest.mark.parametrize("values", [[2**63], [-(2**63) - 1], [1.5], [1.0], "123", b"12", [None], 5, {1, 2}])
def test_product_refuses_what_is_not_a_sequence_of_64_bit_integers(values):
    with pytest.raises(TypeError, match=r"^product\(\): incompatible function arguments"):
        ostrel.product(values)


def test_product_takes_its_list_by_keyword():
    assert ostrel.product(values=[4, 5]) == 20
