# scoop host: the stand-in for the note application's window.
scoop_test(host_command_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_command_test.cpp
           LIBS scoop_platform)
add_dependencies(host_command_test scoop)
