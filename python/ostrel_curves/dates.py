"""Dates and maturities as quote files, trade files and settings write them
(``Tenor``, ``Overnight``, ``ForwardMonths``, ``ContractMonth``, ``Dated``):
the public place of the model's date types (``ostrel_curves.model.dates``)."""
from ostrel_curves.model.dates import (CONTRACT_LENGTHS, DATE_FORMS, OVERNIGHT, ContractMonth, DateLike, Dated,
                                       ForwardMonths, Overnight, Tenor, as_date, parse_date, parse_date_or_tenor)

__all__ = ["CONTRACT_LENGTHS", "DATE_FORMS", "OVERNIGHT", "ContractMonth", "DateLike", "Dated", "ForwardMonths",
           "Overnight", "Tenor", "as_date", "parse_date", "parse_date_or_tenor"]
