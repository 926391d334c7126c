// Out-of-line code of the stand-in core object library.
#include "module/core_library.h"
#include "trait.h"

#include "conventions/calendar_date.h"
#include "module/datetime_api.h"
#include "runtime_counters.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace py = pybind11;

namespace {

// Implements trait lookup, trait reads, curve reads and the creation of default processors. A
// trait is read in two steps: find_trait turns a name into a BTrait owned by the class, and
// get_trait_value uses that descriptor's key in the traitable's own values. Default processors go
// into one pool for the whole process, guarded by a mutex, while each thread has its own context.
// This counter is atomic, so it is read without the mutex.
std::atomic<long> default_processors{0};

// Processors stay alive for the life of the process: stacks keep raw pointers.
std::vector<std::unique_ptr<BTraitableProcessor>> &processor_pool() {
    static std::vector<std::unique_ptr<BTraitableProcessor>> pool;
    return pool;
}
std::mutex processor_pool_mutex;

}  // namespace

long default_processors_created() { return default_processors.load(); }

BTraitableProcessor::~BTraitableProcessor() = default;

// The pool owns the processor, so the caller must not delete the returned pointer.
BTraitableProcessor *BTraitableProcessor::create_default() {
    auto processor = std::make_unique<BTraitableProcessor>();
    // Taken before the move below, which leaves the unique_ptr null.
    BTraitableProcessor *raw = processor.get();
    {
        std::lock_guard<std::mutex> lock(processor_pool_mutex);
        processor_pool().push_back(std::move(processor));
    }
    ++default_processors;
    return raw;
}

py::object BTraitableProcessor::get_trait_value(BTraitable *traitable, BTrait *trait) {
    PyObject *value = PyDict_GetItemWithError(traitable->trait_values.ptr(), trait->key.ptr());
    if (value == nullptr) {
        // A null result means either an absent key or a failed lookup; only the second leaves a
        // Python error set, and it must be passed on unchanged.
        if (PyErr_Occurred()) {
            throw py::error_already_set();
        }
        throw py::attribute_error("trait '" + trait->name + "' of "
                                  + std::string(py::str(traitable->traitable_class->ident)) + " holds no value");
    }
    // The dict lends its reference; taking another keeps the value alive if the trait is set
    // again.
    return py::reinterpret_borrow<py::object>(value);
}

ThreadContext *ThreadContext::current_context() {
    // Built at a thread's first call and destroyed when that thread ends, so the pointer must not
    // outlive the thread.
    thread_local ThreadContext context;
    return &context;
}

BTraitableClass::BTraitableClass(py::object class_ident, const std::vector<std::string> &trait_names)
    : ident(std::move(class_ident)) {
    for (const auto &name : trait_names) {
        if (name.empty()) {
            throw std::invalid_argument("trait names must not be empty");
        }
        for (const auto &known : traits_) {
            if (known->name == name) {
                throw std::invalid_argument("trait '" + name + "' is declared twice");
            }
        }
        traits_.push_back(std::make_unique<BTrait>(name));
    }
}

// Defined here, where trait.h makes BTrait complete, as destroying the owned traits requires.
BTraitableClass::~BTraitableClass() = default;

// An empty message turns the failure off again, since find_trait tests for emptiness.
void BTraitableClass::fail_lookups_with(std::string message) { lookup_failure_ = std::move(message); }

// Returns null for an undeclared name rather than throwing; the pointer stays owned by the class.
BTrait *BTraitableClass::find_trait(const py::object &name) const {
    if (!lookup_failure_.empty()) {
        throw std::runtime_error(lookup_failure_);
    }
    if (!PyUnicode_Check(name.ptr())) {
        throw py::type_error("a trait name is a str");
    }
    for (const auto &trait : traits_) {
        if (PyUnicode_Compare(trait->key.ptr(), name.ptr()) == 0) {
            return trait.get();
        }
    }
    return nullptr;
}

BTraitable::BTraitable(BTraitableClass *cls) : traitable_class(cls) {}

BTraitable::~BTraitable() = default;

namespace {

// date.toordinal(): 0001-01-01 is 1.
int date_ordinal(PyObject *date) {
    return ostrel::date_ordinal(PyDateTime_GET_YEAR(date), PyDateTime_GET_MONTH(date), PyDateTime_GET_DAY(date));
}

}  // namespace

double BDateCurve::value(const py::object &date) const {
    int key;
    // A datetime.datetime is accepted too, and its time of day is ignored.
    if (PyObject_TypeCheck(date.ptr(), ostrel::datetime_api()->DateType)) {
        key = date_ordinal(date.ptr());
    } else if (PyLong_Check(date.ptr())) {
        key = date.cast<int>();
    } else {
        throw py::type_error("a curve is read at a datetime.date or an int ordinal, not "
                             + std::string(py::str(py::type::handle_of(date))));
    }
    if (keys.empty()) {
        throw py::value_error("the curve has no points");
    }
    return ostrel::linear_value(keys, values, key);
}

py::object BDateCurve::beginning_of_time_as_date() const {
    // A curve whose date was never set holds a null object, which must reach Python as None.
    return beginning_of_time ? beginning_of_time : py::none();
}
