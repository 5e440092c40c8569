scoop_test(import_test LABEL interop SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_test.cpp
           LIBS scoop_collector)
target_include_directories(import_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
