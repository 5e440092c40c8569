scoop_test(clip_decoder_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clip_decoder_test.cpp LIBS scoop_clip)
# Runs the host in process (the command itself is tested with the other commands, in tests/tools).
scoop_test(native_host_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native_host_test.cpp LIBS scoop_clip)
