# bench_zip_update_scale: adding one file to a 2 GB archive against adding it to an empty one,
# on an XFS file system the benchmark makes on a loop device (needs root; skipped otherwise).
add_executable(bench_zip_update_scale ${CMAKE_CURRENT_LIST_DIR}/zip_update_scale_bench.cpp)
target_link_libraries(bench_zip_update_scale PRIVATE scoop_zip)
