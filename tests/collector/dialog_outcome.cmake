scoop_test(dialog_outcome_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_outcome_test.cpp LIBS scoop_dialog_outcome)
target_include_directories(dialog_outcome_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
