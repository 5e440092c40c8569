scoop_test(zip_records_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_records_test.cpp
           LIBS scoop_zip)
