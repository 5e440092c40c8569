add_executable(bench_registry ${CMAKE_CURRENT_LIST_DIR}/registry_bench.cpp)
target_link_libraries(bench_registry PRIVATE scoop_platform)
