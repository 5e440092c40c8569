scoop_test(clip_decoder_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clip_decoder_test.cpp LIBS scoop_clip)
# Runs the host in process and, at the end, the real command with the real library.
scoop_test(native_host_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native_host_test.cpp LIBS scoop_clip)
add_dependencies(native_host_test scoop NlwAutoSrv)
