# The scoop commands that register the server and call it as a browser would.
scoop_test(scoop_server_commands_test LABEL unit
           SOURCES ${CMAKE_CURRENT_LIST_DIR}/scoop_server_commands_test.cpp)
add_dependencies(scoop_server_commands_test scoop NlwAutoSrv)
