pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
scoop_test(browser_text_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser_text_test.cpp
  LIBS scoop_browser PkgConfig::GUMBO)
foreach(name browser_webkit_test browser_security_test)
  scoop_test(${name} LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp
    LIBS scoop_browser_webkit)
endforeach()
