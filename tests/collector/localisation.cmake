scoop_test(localisation_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/localisation_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/address_index_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/reference_parsing_test.cpp
  LIBS scoop_collector_core)
