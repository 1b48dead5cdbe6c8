# norvellix_add_test(NAME <name> SOURCES <files...> [LIBRARIES <targets...>] [TIMEOUT <s>])
# Builds one QtTest executable (several test classes may share it), links the core library
# and the test support library, and registers it with CTest to run offscreen.
function(norvellix_add_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${NORVELLIX_WARNINGS})
  target_link_libraries(${ARG_NAME} PRIVATE norvellix_test_support Qt6::Test ${ARG_LIBRARIES})
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  set_tests_properties(${ARG_NAME} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NORVELLIX_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()
