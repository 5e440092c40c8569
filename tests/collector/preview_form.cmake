scoop_test(preview_form_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_form_test.cpp
           LIBS scoop_collector)
target_include_directories(preview_form_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
