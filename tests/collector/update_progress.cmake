scoop_test(update_progress_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_progress_test.cpp
           LIBS scoop_collector)
target_include_directories(update_progress_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
if(TARGET scoop_ui_gtk)
  scoop_test(update_progress_gui_test LABEL gui
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_progress_gui_test.cpp
             LIBS scoop_collector scoop_ui_gtk)
  target_include_directories(update_progress_gui_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform
                                                       ${PROJECT_SOURCE_DIR}/tests/ui)
endif()
