"""Trait reads through BSampleTraitable.trait3_get: values, messages, the
processor stack and threads."""
import sys
import threading

import pytest
from conftest import Compounding

import ostrel
import ostrel_core
from ostrel_core import BTraitable, BTraitableClass

trait3_get = ostrel.BSampleTraitable.trait3_get
SAMPLE = BTraitableClass("Sample", ["trait1", "trait2"])


@pytest.mark.parametrize(
    "trait1, trait2, product",
    [(3, 4, 12), (2.5, 4, 10.0), ([1], 2, [1, 1]), ("ab", 3, "ababab"), (3, "ab", "ababab")],
)
def test_trait3_get_multiplies_trait1_by_trait2(trait1, trait2, product):
    assert trait3_get(BTraitable(SAMPLE, trait1=trait1, trait2=trait2)) == product


def test_trait1_is_the_left_operand():
    calls = []

    class Left:
        def __mul__(self, other):
            calls.append("left")
            return NotImplemented

    class Right:
        def __rmul__(self, other):
            calls.append("right")
            return "reflected"

    assert trait3_get(BTraitable(SAMPLE, trait1=Left(), trait2=Right())) == "reflected"
    assert calls == ["left", "right"]


def test_a_failed_multiplication_propagates():
    with pytest.raises(TypeError, match="unsupported operand|can't multiply"):
        trait3_get(BTraitable(SAMPLE, trait1={}, trait2={}))


def test_trait3_get_binds_an_instance_of_a_class_holding_it():
    class Sample(BTraitable):
        trait3_get = vars(ostrel.BSampleTraitable)["trait3_get"]

    assert Sample(SAMPLE, trait1=6, trait2=7).trait3_get() == 42


@pytest.mark.parametrize(
    "traits, missing",
    [([], "trait2"), (["trait1"], "trait2"), (["trait2"], "trait1")],
)
def test_missing_traits_are_reported_trait2_first(traits, missing):
    cls = BTraitableClass("Curve", traits)
    values = {"trait2": 2} if "trait2" in traits else {}
    with pytest.raises(TypeError, match=f"^Unknown trait Curve.{missing}$"):
        trait3_get(BTraitable(cls, **values))


def test_trait2_is_read_before_trait1_is_looked_up():
    # trait2 is declared without a value: its processor error comes first.
    cls = BTraitableClass("Curve", ["trait2"])
    with pytest.raises(AttributeError, match="trait 'trait2' of Curve holds no value"):
        trait3_get(BTraitable(cls))


class Ident:
    def __init__(self, text):
        self.text = text

    def __format__(self, spec):
        return self.text


class BadFormat:
    def __format__(self, spec):
        raise KeyError("no format")


def test_message_uses_str_format_of_the_identity_object():
    cls = BTraitableClass("ignored", [], ident=Ident("pkg.Curve"))
    with pytest.raises(TypeError, match=r"^Unknown trait pkg\.Curve\.trait2$"):
        trait3_get(BTraitable(cls))


@pytest.mark.parametrize(
    "ident, exception, message",
    [
        (BadFormat(), KeyError, "no format"),
        (Ident("\udcff"), UnicodeEncodeError, "surrogates not allowed"),
    ],
)
def test_failures_while_building_the_message_propagate(ident, exception, message):
    cls = BTraitableClass("Curve", [], ident=ident)
    with pytest.raises(exception, match=message):
        trait3_get(BTraitable(cls))


def test_a_null_identity_surfaces_as_runtime_error():
    cls = BTraitableClass("Curve", [])
    cls.clear_ident()
    with pytest.raises(RuntimeError, match="^Unable to convert call argument"):
        trait3_get(BTraitable(cls))


def test_a_failing_trait_lookup_passes_through():
    cls = BTraitableClass("Curve", ["trait1", "trait2"])
    cls.fail_lookups_with("trait table is locked")
    with pytest.raises(RuntimeError, match="^trait table is locked$"):
        trait3_get(BTraitable(cls, trait1=1, trait2=2))


@pytest.mark.parametrize("self", [None, 1, object(), SAMPLE, ostrel_core.BDateCurve()])
def test_self_must_be_a_traitable(self):
    with pytest.raises(TypeError, match=r"^trait3_get\(\): incompatible function arguments"):
        trait3_get(self)


def on_new_thread(work):
    """Runs `work` on a thread of its own and returns its result."""
    result = []
    thread = threading.Thread(target=lambda: result.append(work()))
    thread.start()
    thread.join()
    return result[0]


def test_first_read_on_an_empty_stack_pushes_one_default_processor():
    def work():
        created = ostrel_core.default_processors_created()
        first = trait3_get(BTraitable(SAMPLE, trait1=2, trait2=3))
        depth = ostrel_core.processor_stack_depth()
        second = trait3_get(BTraitable(SAMPLE, trait1=2, trait2=3))
        return first, second, depth, ostrel_core.processor_stack_depth(), ostrel_core.default_processors_created() - created

    # Nothing else reads traits on a new thread while the interpreter lock is
    # held by it, so the process-wide count moves by this thread's processor.
    assert on_new_thread(work) == (6, 6, 1, 1, 1)


def test_a_null_top_entry_gets_a_default_processor_on_top():
    def work():
        ostrel_core.push_null_processor()
        created = ostrel_core.default_processors_created()
        trait3_get(BTraitable(SAMPLE, trait1=2, trait2=3))
        return ostrel_core.processor_stack_depth(), ostrel_core.default_processors_created() - created

    assert on_new_thread(work) == (2, 1)


def test_failed_reads_still_leave_exactly_one_processor():
    def work():
        with pytest.raises(TypeError):
            trait3_get(BTraitable(BTraitableClass("Empty", ["trait2"]), trait2=1))
        trait3_get(BTraitable(SAMPLE, trait1=1, trait2=1))
        return ostrel_core.processor_stack_depth()

    assert on_new_thread(work) == 1


@pytest.fixture
def frequent_thread_switches():
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(interval)


def test_threads_get_their_own_processor(frequent_thread_switches):
    """Threads reading at once each push one processor of their own and see only
    their own values."""
    count = 6
    barrier = threading.Barrier(count)
    curve = ostrel_core.BDateCurve([1, 1000], [0.01, 0.05])
    rate_class = BTraitableClass("RateCurve", ["bcurve", "dc_convention", "compounding"])

    def work(index):
        sample = BTraitable(SAMPLE, trait1=index, trait2=[index])
        rates = BTraitable(rate_class, bcurve=curve, dc_convention=lambda a, b: (b - a) / 365,
                           compounding=Compounding.CONTINUOUS)
        barrier.wait()
        products = {tuple(trait3_get(sample)) for _ in range(300)}
        factors = {ostrel.BRateCurve.discount_factor(rates, 1 + 100 * index, 1) for _ in range(300)}
        return products, factors, ostrel_core.processor_stack_depth()

    outcomes = [None] * count
    threads = [threading.Thread(target=lambda i=i: outcomes.__setitem__(i, work(i))) for i in range(count)]
    created = ostrel_core.default_processors_created()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for index, (products, factors, depth) in enumerate(outcomes):
        assert products == {(index,) * index}
        assert len(factors) == 1 and depth == 1
    assert ostrel_core.default_processors_created() - created == count
