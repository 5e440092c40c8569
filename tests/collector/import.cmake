scoop_test(import_test LABEL interop SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_test.cpp
           LIBS scoop_collector_dialog)
