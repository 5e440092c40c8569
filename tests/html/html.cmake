scoop_test(html_parser_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/html_parser_test.cpp ${CMAKE_CURRENT_LIST_DIR}/gap_buffer_test.cpp
  LIBS scoop_html)
