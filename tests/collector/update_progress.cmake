scoop_test(update_progress_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_progress_test.cpp
           LIBS scoop_collector_dialog)
