// How pybind11 loads the core object library's types, in both modules. A Python
// instance of one of them whose C++ object was never constructed (made by
// __new__ alone, or by a Python subclass whose __init__ did not get to the base
// one) would otherwise reach the routines as uninitialised memory: pybind11
// allocates its value lazily and passes it on. Such an instance does not load,
// so a call with it is refused like a call with any other unsuitable argument,
// `self` included.
//
// core_library.h includes this header right after the declarations, so every
// translation unit that can name these types casts them with these casters;
// include core_library.h, not this header.
#pragma once

#include <pybind11/pybind11.h>

namespace ostrel {

// Whether `object` is an instance of `type` (the registration of a core type),
// or of a Python subclass of it, whose C++ object was never constructed. Every
// construction, by __init__ or by a cast from C++, registers the instance; a
// holder does not tell, as an instance returned by reference has none.
inline bool is_uninitialised_instance(pybind11::handle object, const pybind11::detail::type_info *type) {
    if (!object || type == nullptr || !PyObject_TypeCheck(object.ptr(), type->type)) {
        return false;
    }
    auto *instance = reinterpret_cast<pybind11::detail::instance *>(object.ptr());
    pybind11::detail::value_and_holder part = instance->get_value_and_holder(type, /*throw_if_missing=*/false);
    return part.inst != nullptr && !part.instance_registered();
}

}  // namespace ostrel

namespace pybind11::detail {

template <typename Core>
class initialised_core_caster : public type_caster_base<Core> {
public:
    // Checked before the usual load, which would allocate the missing value.
    bool load(handle source, bool convert) {
        return !ostrel::is_uninitialised_instance(source, this->typeinfo)
               && type_caster_base<Core>::load(source, convert);
    }
};

template <>
class type_caster<BDateCurve> : public initialised_core_caster<BDateCurve> {};
template <>
class type_caster<BTraitableClass> : public initialised_core_caster<BTraitableClass> {};
template <>
class type_caster<BTraitable> : public initialised_core_caster<BTraitable> {};

}  // namespace pybind11::detail
