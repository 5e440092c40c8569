# scoop zip, checked with unzip.
scoop_test(zip_command_test LABEL interop SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_command_test.cpp)
add_dependencies(zip_command_test scoop)
