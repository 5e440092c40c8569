# The deflate compressor, checked with zlib's inflate as the independent decoder (zlib is linked
# into the test only).
find_package(ZLIB REQUIRED)
scoop_test(deflate_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/deflate_test.cpp
  LIBS scoop_zip ZLIB::ZLIB)
