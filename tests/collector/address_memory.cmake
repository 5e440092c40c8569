# Heap taken by the dialog's address lists for a large input, counted by its own allocator.
scoop_test(address_memory_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/address_memory_test.cpp
  LIBS scoop_collector_core)
