# Fuzz targets, one executable fuzz_<name> per file <name>_fuzz.cpp, seeds in <name>/seeds/.
#
# With SCOOP_FUZZ (clang only) they are libFuzzer programs under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the libraries they reach are built with coverage and the same
# sanitizers; scripts/fuzz configures such a build and runs them. Without it, each target is
# linked to a driver that replays its seeds (and the inputs of past findings kept among them),
# and CTest runs that replay as a unit test.
option(SCOOP_FUZZ "Build the fuzz targets as libFuzzer programs (clang)" OFF)

set(SCOOP_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(SCOOP_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                          -fno-omit-frame-pointer)

if(SCOOP_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SCOOP_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  foreach(lib scoop_platform scoop_html scoop_zip scoop_tree scoop_collector_core)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${SCOOP_FUZZ_SANITIZERS})
    target_link_options(${lib} INTERFACE -fsanitize=address,undefined)
  endforeach()
endif()

find_package(ZLIB REQUIRED)  # the independent decoder of the deflate target

function(scoop_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${SCOOP_FUZZ_DIR}/${name}_fuzz.cpp ${F_SOURCES})
  target_include_directories(${target} PRIVATE ${SCOOP_FUZZ_DIR})
  target_link_libraries(${target} PRIVATE ${F_LIBS} scoop_test_support)

  if(SCOOP_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${SCOOP_FUZZ_SANITIZERS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer ${SCOOP_FUZZ_SANITIZERS})
  else()
    target_sources(${target} PRIVATE ${SCOOP_FUZZ_DIR}/seed_replay.cpp)
    add_test(NAME ${target}_seeds COMMAND ${target} ${SCOOP_FUZZ_DIR}/${name}/seeds)
    set_tests_properties(${target}_seeds PROPERTIES LABELS unit TIMEOUT 300)
    scoop_force_headless(${target} ${target}_seeds)
  endif()
endfunction()

scoop_fuzz_target(tree_file LIBS scoop_tree)
scoop_fuzz_target(zip_update LIBS scoop_zip)
scoop_fuzz_target(html_scanner LIBS scoop_collector_core)
scoop_fuzz_target(deflate LIBS scoop_zip ZLIB::ZLIB)
scoop_fuzz_target(web_references LIBS scoop_collector_core)
scoop_fuzz_target(ini LIBS scoop_platform)
scoop_fuzz_target(registry_hive LIBS scoop_platform)
scoop_fuzz_target(window_message LIBS scoop_platform)
