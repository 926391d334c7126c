import datetime
from typing import Protocol, Sequence, SupportsFloat, SupportsIndex, SupportsInt

import ostrel_core

_Int = SupportsInt | SupportsIndex
_Float = SupportsFloat | SupportsIndex

class _CompoundingArgument(Protocol):
    """An object whose `name` names a member of BCompounding, such as an enum member."""

    @property
    def name(self) -> str | bytes | bytearray: ...

__version__: str

def product(values: Sequence[_Int]) -> int: ...

class BSampleTraitable:
    # Called through the class with a traitable, which it does not bind.
    @staticmethod
    def trait3_get(self: ostrel_core.BTraitable, /) -> object: ...

class BDayCountConvention:
    @staticmethod
    def ACT360(arg0: datetime.date, arg1: datetime.date, /) -> float: ...
    @staticmethod
    def ACT365(arg0: datetime.date, arg1: datetime.date, /) -> float: ...
    @staticmethod
    def ACTACT(arg0: datetime.date, arg1: datetime.date, /) -> float: ...
    @staticmethod
    def BB30360(arg0: datetime.date, arg1: datetime.date, /) -> float: ...
    @staticmethod
    def US30360(arg0: datetime.date, arg1: datetime.date, /) -> float: ...
    @staticmethod
    def EB30360(arg0: datetime.date, arg1: datetime.date, /) -> float: ...

class BCompounding:
    SIMPLE: int
    ANNUAL: int
    SEMI_ANNUAL: int
    QUARTERLY: int
    MONTHLY: int
    WEEKLY: int
    CONTINUOUS: int

class BCompoundTransform:
    RATE_TO_ACCRUAL: int
    ACCRUAL_TO_RATE: int

def compounding_apply(comp: _Int, transform: _Int, t: _Float, v: _Float) -> float: ...
def bootstrap_cash_deposit(
    curve: ostrel_core.BDateCurve,
    bot_ord: _Int,
    end_ord: _Int,
    acc_start: _Float,
    t_today_end: _Float,
    t_start_end: _Float,
    comp: _CompoundingArgument,
    quot_comp: _CompoundingArgument,
    quote: _Float,
    lo: _Float,
    hi: _Float,
    xtol: _Float,
    t_today_start: _Float = 0.0,
    gap_frac: _Float = -1.0,
    r_fixed: _Float = 0.0,
) -> None: ...
def bootstrap_swap(
    curve: ostrel_core.BDateCurve,
    bot_ord: _Int,
    last_pay_ord: _Int,
    t_today_last: _Float,
    annuity_const: _Float,
    last_dc_frac: _Float,
    df_spot: _Float,
    comp: _CompoundingArgument,
    quote: _Float,
    lo: _Float,
    hi: _Float,
    xtol: _Float,
    gap_dc_fracs: Sequence[_Float] = [],
    gap_t_todays: Sequence[_Float] = [],
    gap_fracs: Sequence[_Float] = [],
    r_fixed: _Float = 0.0,
) -> None: ...

class BRateCurve:
    @staticmethod
    def accrual(self: ostrel_core.BTraitable, d: object, today: object = None) -> float: ...
    @staticmethod
    def accrual_fwd(self: ostrel_core.BTraitable, d1: object, d2: object, today: object = None) -> float: ...
    @staticmethod
    def discount_factor(self: ostrel_core.BTraitable, d: object, today: object = None) -> float: ...
    @staticmethod
    def discount_factor_fwd(self: ostrel_core.BTraitable, d1: object, d2: object, today: object = None) -> float: ...
