# The numeric core: the plain C++ of src/numeric (the solvers and dual
# numbers), src/conventions, src/interpolation and src/bootstrap (the pillar
# objectives), as a library of its own. It is compiled without the include directories of Python
# and pybind11, so a numeric header that reaches for either fails to build.
# Included by the extension build and by the native tests.
add_library(ostrel_numeric STATIC ${CMAKE_CURRENT_LIST_DIR}/numeric_core.cpp)
target_include_directories(ostrel_numeric PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# Linked into the extension modules, which are shared objects.
set_target_properties(ostrel_numeric PROPERTIES POSITION_INDEPENDENT_CODE ON)

# numeric_core.cpp must include every header of those directories, or one
# could reach for Python unnoticed.
file(GLOB OSTREL_NUMERIC_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_LIST_DIR}
     ${CMAKE_CURRENT_LIST_DIR}/numeric/*.h ${CMAKE_CURRENT_LIST_DIR}/conventions/*.h
     ${CMAKE_CURRENT_LIST_DIR}/interpolation/*.h ${CMAKE_CURRENT_LIST_DIR}/bootstrap/*.h)
file(READ ${CMAKE_CURRENT_LIST_DIR}/numeric_core.cpp OSTREL_NUMERIC_CORE_SOURCE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/numeric_core.cpp)
foreach(header ${OSTREL_NUMERIC_HEADERS})
  string(FIND "${OSTREL_NUMERIC_CORE_SOURCE}" "#include \"${header}\"" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "src/numeric_core.cpp does not include ${header}")
  endif()
endforeach()
