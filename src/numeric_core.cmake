# The numeric core: the plain C++ of src/conventions and src/bootstrap, as a
# library of its own. It is compiled without the include directories of Python
# and pybind11, so a numeric header that reaches for either fails to build.
# Included by the extension build and by the native tests.
add_library(ostrel_numeric STATIC ${CMAKE_CURRENT_LIST_DIR}/numeric_core.cpp)
target_include_directories(ostrel_numeric PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# Linked into the extension modules, which are shared objects.
set_target_properties(ostrel_numeric PROPERTIES POSITION_INDEPENDENT_CODE ON)
