scoop_test(process_test LABEL unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/process_test.cpp
           LIBS scoop_platform)
