# Programs beside tolvex, built on its code: the sample board, the message viewer and the
# test request.
# Their shared code names no platform build; each program links the shipped one, and the
# tests the hooked one.
file(GLOB TOLVEX_TOOL_LIBRARY_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/tools/*.cpp)
list(FILTER TOLVEX_TOOL_LIBRARY_SOURCES EXCLUDE REGEX ".*_main\\.cpp$")
add_library(tolvex_tools STATIC ${TOLVEX_TOOL_LIBRARY_SOURCES})
target_link_libraries(tolvex_tools PUBLIC tolvex_logic)

add_executable(tolvex-msg ${CMAKE_SOURCE_DIR}/src/tools/tolvex_msg_main.cpp)
target_link_libraries(tolvex-msg PRIVATE tolvex_tools tolvex_logic tolvex_platform)
add_executable(tolvex-sample ${CMAKE_SOURCE_DIR}/src/tools/tolvex_sample_main.cpp)
target_link_libraries(tolvex-sample PRIVATE tolvex_tools tolvex_logic tolvex_platform)
add_executable(tolvex-request ${CMAKE_SOURCE_DIR}/src/tools/tolvex_request_main.cpp)
target_link_libraries(tolvex-request PRIVATE tolvex_tools tolvex_logic tolvex_platform)
install(TARGETS tolvex-msg tolvex-sample tolvex-request RUNTIME DESTINATION bin)

# The tools' tests run these programs, so they are built first. The test program is made
# later, under tests/, hence the deferred call.
function(tolvex_tools_test_dependencies)
  if(TARGET tools_tests)
    add_dependencies(tools_tests tolvex-msg tolvex-sample tolvex-request)
  endif()
endfunction()
cmake_language(DEFER CALL tolvex_tools_test_dependencies)
