# Real browsers clip a page into a private box (skipped, status 77, when a browser is missing).
# One browser at a time: each takes most of the machine while it starts.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  foreach(browser chromium firefox chromium-long-dialog)
    add_test(NAME clip_browser_${browser}
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/browser_clip_test.py ${browser}
                     ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(clip_browser_${browser} PROPERTIES LABELS browser TIMEOUT 300
                         SKIP_RETURN_CODE 77 RESOURCE_LOCK browser)
  endforeach()
endif()
