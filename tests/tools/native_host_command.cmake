# scoop native-host with the real library, and scoop install-browser.
scoop_test(native_host_command_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native_host_command_test.cpp LIBS scoop_clip)
add_dependencies(native_host_command_test scoop NlwAutoSrv)
