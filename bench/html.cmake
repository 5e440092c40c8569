pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
add_executable(bench_html ${CMAKE_CURRENT_LIST_DIR}/html_bench.cpp)
target_link_libraries(bench_html PRIVATE scoop_collector_core PkgConfig::GUMBO)
