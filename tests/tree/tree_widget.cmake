scoop_test(tree_widget_test LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/tree_widget_test.cpp
           LIBS scoop_ui_gtk)
