scoop_test(dialog_outcome_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_outcome_test.cpp LIBS scoop_collector_core)
