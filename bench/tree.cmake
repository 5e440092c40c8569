add_executable(bench_tree ${CMAKE_CURRENT_LIST_DIR}/tree_bench.cpp)
target_link_libraries(bench_tree PRIVATE scoop_tree)
