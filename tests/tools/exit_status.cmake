# Exit status and messages of the scoop commands when their work fails.
scoop_test(exit_status_test LABEL interop SOURCES ${CMAKE_CURRENT_LIST_DIR}/exit_status_test.cpp)
target_include_directories(exit_status_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
add_dependencies(exit_status_test scoop NlwAutoSrv)
