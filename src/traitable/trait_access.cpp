/*
 * Reads a trait by name in two steps: the traitable's class finds the trait, then the processor on
 * top of the current context's stack supplies its value. A read can change that stack, since a
 * default processor is pushed when none is there.
 */
#include "traitable/trait_access.h"

namespace py = pybind11;

namespace ostrel {

BTrait *require_trait(BTraitable *traitable, const py::object &name) {
    BTraitableClass *cls = traitable->traitable_class;
    if (BTrait *trait = cls->find_trait(name)) {
        return trait;
    }
    // A null ident cannot go into the argument tuple: pybind11 raises its cast
    // error (RuntimeError) for it.
    py::object message = py::str("Unknown trait {}.{}").attr("format")(cls->ident, name);
    throw py::type_error(std::string(py::str(message)));
}

BTraitableProcessor *current_processor() {
    auto &stack = ThreadContext::current_context()->processor_stack;
    if (!stack.empty() && stack.back() != nullptr) {
        return stack.back();
    }
    // The new processor stays on the stack, so the next call reuses it. A null top entry is left
    // in place beneath it.
    BTraitableProcessor *processor = BTraitableProcessor::create_default();
    stack.push_back(processor);
    return processor;
}

py::object trait_value(BTraitable *traitable, BTrait *trait) {
    return current_processor()->get_trait_value(traitable, trait);
}

py::object read_trait(BTraitable *traitable, const char *name) {
    py::str trait_name(name);
    return trait_value(traitable, require_trait(traitable, trait_name));
}

}  // namespace ostrel
