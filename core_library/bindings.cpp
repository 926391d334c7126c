// Python bindings of the stand-in core object library: the types that ostrel
// receives as arguments, and a few controls for tests.
#include "module/core_library.h"
#include "runtime_counters.h"
#include "trait.h"

#include <pybind11/stl.h>

namespace py = pybind11;

namespace {

// Exposes curves, traitable classes and traitables to Python, with functions that inspect and
// alter the processor stack. Python first makes a BTraitableClass from trait names, then a
// BTraitable of it; constructor keywords and later "set" calls both go through set_trait, which
// refuses undeclared names. Curves pass their checks in make_curve before Python sees them. A
// traitable points to its class without owning it, so the binding has to keep the class alive.
py::object date_type() { return py::module_::import("datetime").attr("date"); }

// Returns the same object, unconverted. A datetime.datetime passes too, being a subclass of date.
// The constructor and the property setter both come through here, so a curve set from Python holds
// a date or None.
py::object checked_beginning_of_time(const py::object &when) {
    if (!when.is_none() && !py::isinstance(when, date_type())) {
        throw py::type_error("beginning_of_time must be a datetime.date or None, not "
                             + std::string(py::str(py::type::handle_of(when))));
    }
    return when;
}

// Both sequences may be empty, as they are by default; such a curve can be built, but reading it
// raises ValueError until a point is set.
std::unique_ptr<BDateCurve> make_curve(const std::vector<int> &keys, const std::vector<double> &values,
                                       const py::object &beginning_of_time) {
    if (keys.size() != values.size()) {
        throw py::value_error("keys and values differ in length: " + std::to_string(keys.size()) + " and "
                              + std::to_string(values.size()));
    }
    // Starts at 1 so that keys[i - 1] exists, and so does nothing for zero or one key. Keys 10,
    // 20, 20 fail at i = 2, because equal neighbours are refused as well as falling ones.
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (keys[i - 1] >= keys[i]) {
            throw py::value_error("keys must be strictly increasing: " + std::to_string(keys[i - 1])
                                  + " is followed by " + std::to_string(keys[i]));
        }
    }
    auto curve = std::make_unique<BDateCurve>();
    curve->keys = keys;
    curve->values = values;
    // If this check throws, the unique_ptr frees the half-filled curve.
    curve->beginning_of_time = checked_beginning_of_time(beginning_of_time);
    return curve;
}

// The name serves only as the identity when no ident is given. Empty or repeated trait names make
// the BTraitableClass constructor throw std::invalid_argument, which pybind11 raises as
// ValueError.
std::unique_ptr<BTraitableClass> make_traitable_class(const std::string &name,
                                                      const std::vector<std::string> &traits,
                                                      const py::object &ident) {
    return std::make_unique<BTraitableClass>(ident.is_none() ? py::str(name) : ident, traits);
}

// Scans the trait list itself instead of calling find_trait, so values can still be set after
// fail_lookups_with has made lookups throw.
bool declares(const BTraitableClass &cls, const std::string &name) {
    for (const auto &trait : cls.traits()) {
        if (trait->name == name) {
            return true;
        }
    }
    return false;
}

// A refused name leaves the stored values as they were. None is stored like other values, so a
// trait set to None counts as holding one.
void set_trait(BTraitable &self, const std::string &name, py::object value) {
    if (!declares(*self.traitable_class, name)) {
        throw py::value_error("'" + name + "' is not a trait of " + std::string(py::str(self.traitable_class->ident)));
    }
    self.trait_values[py::str(name)] = std::move(value);
}

// The first undeclared keyword throws and the unique_ptr discards the traitable with the values
// set so far. The kwargs items are borrowed, so each value takes its own reference to outlive the
// call.
std::unique_ptr<BTraitable> make_traitable(BTraitableClass &cls, const py::kwargs &values) {
    auto traitable = std::make_unique<BTraitable>(&cls);
    for (const auto &item : values) {
        set_trait(*traitable, item.first.cast<std::string>(), py::reinterpret_borrow<py::object>(item.second));
    }
    return traitable;
}

// Does not consult the class: an undeclared name and a declared one without a value give the same
// AttributeError. The check comes first because indexing with an absent key would raise KeyError.
py::object get_trait(const BTraitable &self, const std::string &name) {
    py::str key(name);
    if (!self.trait_values.contains(key)) {
        throw py::attribute_error("trait '" + name + "' holds no value");
    }
    return self.trait_values[key];
}

// The context is thread-local, so the functions below see and change just the calling thread's
// stack.
std::deque<BTraitableProcessor *> &processor_stack() { return ThreadContext::current_context()->processor_stack; }

}  // namespace

PYBIND11_MODULE(ostrel_core, m) {
    m.doc() = "Stand-in core object library: traitable objects and date-keyed curves.";

    // By reference: bound as a member function with no named argument, it would
    // take None as a null `this`.
    auto beginning_of_time = [](const BDateCurve &c) { return c.beginning_of_time_as_date(); };
    // The keys and values properties return copies, which reach Python as new lists; editing those
    // leaves the curve unchanged, and set_point is the way to alter it.
    py::class_<BDateCurve>(m, "BDateCurve",
                           "The core library's date-keyed curve: rates at day ordinals, linear in the date between "
                           "them and flat outside. ostrel's bootstrap routines write their solved rates into one, "
                           "and BRateCurve reads one from a traitable's \"bcurve\" trait. The curve engine's own "
                           "curve is ostrel_curves._engine.Curve.")
        .def(py::init(&make_curve), py::arg("keys") = py::tuple(), py::arg("values") = py::tuple(),
             py::arg("beginning_of_time") = py::none())
        .def_property_readonly("keys", [](const BDateCurve &c) { return c.keys; })
        .def_property_readonly("values", [](const BDateCurve &c) { return c.values; })
        .def("__len__", [](const BDateCurve &c) { return c.keys.size(); })
        .def("set_point", &BDateCurve::set_point, py::arg("key"), py::arg("value"))
        .def("value", &BDateCurve::value, py::arg("date"))
        .def_property(
            "beginning_of_time", beginning_of_time,
            [](BDateCurve &c, const py::object &when) { c.beginning_of_time = checked_beginning_of_time(when); })
        .def("beginning_of_time_as_date", beginning_of_time);

    // Registered before BTraitable because pybind11 writes a signature when a function is bound,
    // and that constructor's signature names this type.
    py::class_<BTraitableClass>(m, "BTraitableClass")
        .def(py::init(&make_traitable_class), py::arg("name"), py::arg("traits"), py::arg("ident") = py::none())
        .def_property_readonly("traits",
                               [](const BTraitableClass &cls) {
                                   std::vector<std::string> names;
                                   for (const auto &trait : cls.traits()) {
                                       names.push_back(trait->name);
                                   }
                                   return names;
                               })
        .def_property_readonly("ident", [](const BTraitableClass &cls) { return cls.ident; })
        .def(
            "clear_ident", [](BTraitableClass &cls) { cls.ident = py::object(); },
            "Drop the identity object, as a class that keeps none.")
        .def("fail_lookups_with", &BTraitableClass::fail_lookups_with, py::arg("message"),
             "Make every later trait lookup throw RuntimeError(message).");

    // keep_alive<1, 2> ties the class (argument 2) to the new traitable (argument 1), which holds
    // just a raw pointer to it. The traitable_class property likewise returns a reference: taking
    // ownership would free the class twice.
    py::class_<BTraitable>(m, "BTraitable")
        .def(py::init(&make_traitable), py::arg("cls"), py::keep_alive<1, 2>())
        .def_property_readonly("traitable_class", [](const BTraitable &t) { return t.traitable_class; },
                               py::return_value_policy::reference_internal)
        .def("set", &set_trait, py::arg("name"), py::arg("value"))
        .def("get", &get_trait, py::arg("name"));

    m.def("processor_stack_depth", [] { return processor_stack().size(); });
    // Adds an entry without creating a processor: the depth rises by one while
    // default_processors_created stays the same.
    m.def("push_null_processor", [] { processor_stack().push_back(nullptr); });
    // Drops the pointers only; default processors live on in their pool and the count of those
    // created is not reset.
    m.def("clear_processor_stack", [] { processor_stack().clear(); });
    m.def("default_processors_created", &default_processors_created);
}
