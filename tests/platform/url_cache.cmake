scoop_test(url_cache_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_cache_test.cpp
  LIBS scoop_platform)
