// One register_<concept> per group of module attributes, called in the order
// the attributes appear on the module.
#pragma once

#include <pybind11/pybind11.h>

namespace ostrel {

void register_product(pybind11::module_ &m);
void register_sample_traitable(pybind11::module_ &m);
void register_day_count_conventions(pybind11::module_ &m);
// Returns the BCompounding class, which the bootstrap routines keep.
pybind11::object register_compounding_namespaces(pybind11::module_ &m);
void register_compounding_apply(pybind11::module_ &m);
void register_bootstrap(pybind11::module_ &m, const pybind11::object &compounding_class);
void register_rate_curve(pybind11::module_ &m);

// A plain class made by builtins.type(name, (), {}), for constants and
// functions set on it afterwards.
pybind11::object make_namespace_class(const char *name);

}  // namespace ostrel
