# The curve engine's plain C++ on the numeric core, built like it without
# Python or pybind11 on the include path: conventions and dates
# (src/scheduling), instruments and their terms (src/instruments), the
# builders (src/builders) and the built curves (src/curves). Included by the
# extension build and by the native tests.
file(GLOB OSTREL_CURVE_ENGINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/scheduling/*.cpp
     ${CMAKE_CURRENT_LIST_DIR}/instruments/*.cpp ${CMAKE_CURRENT_LIST_DIR}/builders/*.cpp
     ${CMAKE_CURRENT_LIST_DIR}/curves/*.cpp)
add_library(ostrel_curve_engine STATIC ${OSTREL_CURVE_ENGINE_SOURCES})
target_link_libraries(ostrel_curve_engine PUBLIC ostrel_numeric)
set_target_properties(ostrel_curve_engine PROPERTIES POSITION_INDEPENDENT_CODE ON)
