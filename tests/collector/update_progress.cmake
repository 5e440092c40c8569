scoop_test(update_progress_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_progress_test.cpp
           LIBS scoop_collector)
target_include_directories(update_progress_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
