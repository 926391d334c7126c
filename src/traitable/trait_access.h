// Every trait read of the module goes through these three operations.
#pragma once

#include "module/core_library.h"

namespace ostrel {

// The trait called `name` on the traitable's class; a missing trait raises
// TypeError "Unknown trait <class>.<name>".
BTrait *require_trait(BTraitable *traitable, const pybind11::object &name);

// The calling thread's current processor; pushes one default processor when
// the thread's stack is empty or ends in a null entry.
BTraitableProcessor *current_processor();

// The trait's value on the traitable, read through the current processor.
pybind11::object trait_value(BTraitable *traitable, BTrait *trait);

// require_trait and trait_value for a trait named by a literal.
pybind11::object read_trait(BTraitable *traitable, const char *name);

}  // namespace ostrel
