# bench_deflate: our deflate against zlib's (linked into the benchmark only) on a text and a
# binary corpus built at run time.
find_package(ZLIB REQUIRED)
add_executable(bench_deflate ${CMAKE_CURRENT_LIST_DIR}/deflate_bench.cpp)
target_link_libraries(bench_deflate PRIVATE scoop_zip ZLIB::ZLIB)
