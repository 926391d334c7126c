#include "module/registration.h"

PYBIND11_MODULE(ostrel, m) {
    using namespace ostrel;
    m.attr("__doc__") = "Financial Domain C++ extension";
    m.attr("__version__") = OSTREL_VERSION;  // pyproject.toml's, set by the build
    register_product(m);
    register_sample_traitable(m);
    register_day_count_conventions(m);
    pybind11::object compounding_class = register_compounding_namespaces(m);
    register_compounding_apply(m);
    register_bootstrap(m, compounding_class);
    register_rate_curve(m);
}
