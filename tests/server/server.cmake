# The built library as a client sees it: through the registry, dlopen and its four exports.
scoop_test(server_test LABEL unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/server_test.cpp
           LIBS scoop_server_client scoop_com)
add_dependencies(server_test NlwAutoSrv)
target_compile_definitions(server_test PRIVATE NLW_AUTO_SRV="$<TARGET_FILE:NlwAutoSrv>")

# The server's parts linked directly, with object classes and type libraries made for the test.
scoop_test(server_unit_test LABEL unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/server_unit_test.cpp
           LIBS scoop_server)
