scoop_test(window_messages_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_messages_test.cpp
  LIBS scoop_platform)
