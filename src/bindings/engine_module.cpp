// ostrel_curves._engine, the curve package's private module: the curve engine
// (plain C++ in src/scheduling, src/instruments, src/builders and src/curves) for Python, arrays in and out,
// the GIL released while curves are built or queried. Adds nothing to ostrel.
#include "bindings/registration.h"

PYBIND11_MODULE(_engine, m) {
    using namespace ostrel::curves;
    m.doc() = "The curve engine of ostrel_curves: whole curves and batches of curves built natively.";
    register_enums(m);  // first: the other registrations' signatures and defaults name them
    register_conventions(m);
    register_calendar(m);
    register_curve(m);
    register_build(m);
    register_live(m);
    register_sensitivities(m);
    register_history(m);
    register_quote_encoder(m);
    register_trades(m);
}
