scoop_test(zip_records_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_records_test.cpp
           LIBS scoop_zip)
scoop_test(zip_writer_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_writer_test.cpp
           LIBS scoop_zip)
scoop_test(zip_interop_test LABEL interop SOURCES ${CMAKE_CURRENT_LIST_DIR}/zip_interop_test.cpp
           LIBS scoop_zip)
