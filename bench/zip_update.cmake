# bench_zip_update: adding one file to a large archive, against Info-ZIP zip -0 on a copy of the
# same archive, plus the update's peak memory on a large and a small archive.
add_executable(bench_zip_update ${CMAKE_CURRENT_LIST_DIR}/zip_update_bench.cpp)
target_link_libraries(bench_zip_update PRIVATE scoop_zip)
