# Exit status and messages of the scoop commands when their work fails.
scoop_test(exit_status_test LABEL interop SOURCES ${CMAKE_CURRENT_LIST_DIR}/exit_status_test.cpp)
add_dependencies(exit_status_test scoop NlwAutoSrv)
