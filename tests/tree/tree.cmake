scoop_test(tree_model_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/tree_model_test.cpp
           LIBS scoop_tree)
scoop_test(tree_file_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/tree_file_test.cpp
           LIBS scoop_tree)
scoop_test(tree_presenter_test LABEL unit
           SOURCES ${CMAKE_CURRENT_LIST_DIR}/tree_presenter_test.cpp LIBS scoop_tree)
scoop_test(tree_paint_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/tree_paint_test.cpp
           LIBS scoop_tree_paint)
