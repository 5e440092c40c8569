# The fidelity benchmark shares the fidelity tests' site, server and comparison.
add_executable(bench_page_fidelity ${CMAKE_CURRENT_LIST_DIR}/page_fidelity_bench.cpp)
target_link_libraries(bench_page_fidelity PRIVATE scoop_fidelity)
target_compile_definitions(bench_page_fidelity PRIVATE
  SCOOP_SOURCE_DIR="${PROJECT_SOURCE_DIR}" SCOOP_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(bench_page_fidelity scoop NlwAutoSrv)
