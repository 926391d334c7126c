#include "module/registration.h"

namespace {

// The module's own version: it stays as it is when the distribution's version
// moves on (the curve package and ostrel-curve report the distribution's).
constexpr const char *module_version = "0.1.0rc6";

}  // namespace

PYBIND11_MODULE(ostrel, m) {
    using namespace ostrel;
    m.attr("__doc__") = "Financial Domain C++ extension";
    m.attr("__version__") = module_version;
    register_product(m);
    register_sample_traitable(m);
    register_day_count_conventions(m);
    pybind11::object compounding_class = register_compounding_namespaces(m);
    register_compounding_apply(m);
    register_bootstrap(m, compounding_class);
    register_rate_curve(m);
}
