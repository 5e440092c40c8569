# The clip from a real browser: a small launcher in bin/, so scripts/bench finds it as bench_clip.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/bench_clip.sh CONTENT
       "#!/bin/sh\nexec '${Python3_EXECUTABLE}' '${CMAKE_CURRENT_LIST_DIR}/clip_bench.py' '${PROJECT_SOURCE_DIR}' '${CMAKE_BINARY_DIR}/bin' \"$@\"\n")
  file(COPY ${CMAKE_BINARY_DIR}/bench_clip.sh DESTINATION ${CMAKE_BINARY_DIR}/bin
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(RENAME ${CMAKE_BINARY_DIR}/bin/bench_clip.sh ${CMAKE_BINARY_DIR}/bin/bench_clip)
endif()
