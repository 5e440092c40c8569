scoop_test(browser_text_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser_text_test.cpp
  LIBS scoop_browser)
if(TARGET scoop_browser_webkit)
  scoop_test(browser_webkit_test LABEL gui
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser_webkit_test.cpp
    LIBS scoop_browser_webkit)
endif()
