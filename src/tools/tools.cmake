# Programs beside tolvex, built on its code: the sample board and the message viewer.
# Their shared code names no platform build; each program links the shipped one, and the
# tests the hooked one.
file(GLOB TOLVEX_TOOL_LIBRARY_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/tools/*.cpp)
list(FILTER TOLVEX_TOOL_LIBRARY_SOURCES EXCLUDE REGEX ".*_main\\.cpp$")
add_library(tolvex_tools STATIC ${TOLVEX_TOOL_LIBRARY_SOURCES})
target_link_libraries(tolvex_tools PUBLIC tolvex_logic)
