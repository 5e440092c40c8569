# Planted links, FIFOs and foreign folders around a box and the page folder.
scoop_test(box_security_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/box_security_test.cpp
  LIBS scoop_collector_core scoop_tree)
