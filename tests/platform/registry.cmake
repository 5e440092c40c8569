scoop_test(registry_test LABEL unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/registry_test.cpp
           LIBS scoop_platform)
