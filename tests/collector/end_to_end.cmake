# Whole imports through the real command, library and host window, in separate processes.
scoop_test(end_to_end_test LABEL interop TIMEOUT 900
           SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end_test.cpp LIBS scoop_tree)
add_dependencies(end_to_end_test scoop NlwAutoSrv)
