scoop_test(ui_models_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_models_test.cpp
  LIBS scoop_ui)
scoop_test(ui_modal_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_modal_test.cpp
  LIBS scoop_ui)
scoop_test(ui_gtk_test LABEL gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_gtk_test.cpp
  LIBS scoop_ui_gtk)
