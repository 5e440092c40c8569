# scoop_test(NAME LABEL <unit|interop|gui> SOURCES ... [LIBS ...])
# One test executable per call; CTest runs it as one test with the given label. It links the
# shared test helpers (tests/support, included as "support/<name>.h").
# Tests run from the build folder and find helper binaries through SCOOP_BIN_DIR.
# Every test outside the gui label runs headless whatever display is present (see
# scoop_force_headless).

# Makes test program `target`, run as CTest test `test`, headless: the program sets
# SCOOP_HEADLESS=1 for itself as it starts (so it also holds when run by hand on a desktop), and
# CTest gives it the variable too.
function(scoop_force_headless target test)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/force_headless.cpp)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT SCOOP_HEADLESS=1)
endfunction()
function(scoop_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} scoop_test_support GTest::gtest GTest::gtest_main
                                        Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    SCOOP_SOURCE_DIR="${PROJECT_SOURCE_DIR}" SCOOP_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(NOT T_LABEL STREQUAL "gui")
    scoop_force_headless(${name} ${name})
  endif()
endfunction()

# scoop_check_toolkit_free(TARGET FILE...): TARGET is built only when none of the files includes
# a header of the form framework (ui/), the browser view (browser/) or a toolkit (GTK, GDK,
# GLib, WebKit, Cairo, Pango); otherwise the build stops and names the lines. The check runs
# again whenever one of the files changes.
function(scoop_check_toolkit_free target)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.toolkit_free)
  set(script ${PROJECT_SOURCE_DIR}/cmake/check_toolkit_free.cmake)
  string(JOIN "|" files ${ARGN})
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${files}" "-DSTAMP=${stamp}" -P ${script}
    DEPENDS ${ARGN} ${script}
    COMMENT "Checking that ${target} includes no toolkit header"
    VERBATIM)
  add_custom_target(${target}_toolkit_free DEPENDS ${stamp})
  add_dependencies(${target} ${target}_toolkit_free)
endfunction()
