"""The kinds table is what quotes and trades are checked by: each kind takes
exactly the maturity forms its row lists, is quoted by price when its row
says so, and takes a convexity adjustment only when its row does."""
import datetime as dt

import pytest

from ostrel_curves import Instrument, Trade
from ostrel_curves.dates import ContractMonth, Dated, ForwardMonths, Overnight, Tenor
from ostrel_curves.model.kinds import KIND_TABLE, KINDS
from ostrel_curves.model.quotes import parse_quotes

# One maturity of each form a quote can have.
FORMS = {Tenor: Tenor(2, "Y"), dt.date: dt.date(2027, 1, 4), Overnight: Overnight("ON"),
         ForwardMonths: ForwardMonths(3, 6), ContractMonth: ContractMonth(3, 2024, 6),
         Dated: Dated(Tenor(1, "Y"), Tenor(2, "Y"))}


def rate_of(kind):
    return 95.0 if KIND_TABLE[kind].by_price else 0.04


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("form", FORMS)
def test_a_quote_takes_the_maturity_forms_of_its_kind_alone(kind, form):
    maturity = FORMS[form]
    if form in KIND_TABLE[kind].maturities:
        assert Instrument(kind, maturity, rate_of(kind)).maturity == maturity
        assert parse_quotes(f"kind,maturity,rate\n{kind},{maturity},{rate_of(kind)}\n", "q.csv")[0].kind == kind
    else:
        with pytest.raises(ValueError):
            Instrument(kind, maturity, rate_of(kind))


@pytest.mark.parametrize("kind", KINDS)
def test_a_kind_quoted_by_price_has_a_price_and_its_forward_rate(kind):
    maturity = next(FORMS[form] for form in FORMS if form in KIND_TABLE[kind].maturities)
    if KIND_TABLE[kind].by_price:
        assert Instrument(kind, maturity, 95.5).forward_rate == pytest.approx(0.045)
        with pytest.raises(ValueError, match="price"):
            Instrument(kind, maturity, 250.0)  # no price, whatever the rate
    else:
        assert Instrument(kind, maturity, 0.045).forward_rate == 0.045
        assert Instrument(kind, maturity, 250.0).rate == 250.0  # a rate is any finite number


@pytest.mark.parametrize("kind", KINDS)
def test_only_a_kind_with_a_convexity_adjustment_takes_one(kind):
    maturity = next(FORMS[form] for form in FORMS if form in KIND_TABLE[kind].maturities)
    if isinstance(maturity, Dated):  # a trade's start goes in its own argument
        maturity = maturity.end
    if KIND_TABLE[kind].convexity:
        assert Instrument(kind, maturity, rate_of(kind), convexity=0.0002).convexity == 0.0002
        assert Trade(kind, maturity, rate_of(kind), convexity=0.0002).convexity == 0.0002
    else:
        with pytest.raises(ValueError, match="convexity"):
            Instrument(kind, maturity, rate_of(kind), convexity=0.0002)
        with pytest.raises(ValueError, match="convexity"):
            Trade(kind, maturity, rate_of(kind), convexity=0.0002)
