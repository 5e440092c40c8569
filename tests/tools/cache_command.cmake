# scoop cache: the URL cache from the command line.
scoop_test(cache_command_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/cache_command_test.cpp)
add_dependencies(cache_command_test scoop)
