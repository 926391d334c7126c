// One register_<concept> per group of attributes of ostrel_curves._engine,
// called by engine_module.cpp in the order the attributes appear on the module.
#pragma once

#include "builders/curve_builder.h"

#include <pybind11/pybind11.h>

#include <vector>

namespace ostrel::curves {

void register_enums(pybind11::module_ &m);
void register_conventions(pybind11::module_ &m);
void register_calendar(pybind11::module_ &m);
void register_curve(pybind11::module_ &m);
void register_build(pybind11::module_ &m);
void register_live(pybind11::module_ &m);
void register_sensitivities(pybind11::module_ &m);
void register_history(pybind11::module_ &m);
void register_quote_encoder(pybind11::module_ &m);
void register_trades(pybind11::module_ &m);

// What _engine.Curve holds: a built curve with its pillars, copied out of the
// thread's builder, which goes on to the next curve.
struct built_curve {
    zero_curve curve;
    std::vector<pillar> pillars;
};

// The underlying curves of a forecast build as the bindings take them: Curves of
// today (None for none), the other index's tenor in months.
forecast_inputs forecast_arguments(std::int32_t today, const built_curve *discount_curve,
                                   const built_curve *basis_curve, const pybind11::object &basis_leg_months);

}  // namespace ostrel::curves
