# Adds tests/fuzz to a build whose top level does not list it yet: scripts/fuzz passes this
# file as CMAKE_PROJECT_INCLUDE, and the folder is added once the top level has added the
# libraries (and not a second time when the top level adds it itself).
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL scoop_fuzz_attach)
function(scoop_fuzz_attach)
  if(NOT TARGET fuzz_tree_file)
    add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fuzz ${CMAKE_BINARY_DIR}/tests/fuzz)
  endif()
endfunction()
