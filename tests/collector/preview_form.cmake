scoop_test(preview_form_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_form_test.cpp
           LIBS scoop_collector_dialog)
scoop_test(preview_form_gui_test LABEL gui
           SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_form_gui_test.cpp
           LIBS scoop_collector_dialog scoop_ui_gtk)
target_include_directories(preview_form_gui_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui
                                                  ${PROJECT_SOURCE_DIR}/tests/browser)
