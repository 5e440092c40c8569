scoop_test(host_message_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_message_test.cpp
  LIBS scoop_collector_core)
scoop_test(archive_handover_test LABEL interop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_handover_test.cpp
  LIBS scoop_collector_core)
