# scoop box tree: the listing of a box's tree and its picture.
scoop_test(tree_box_command_test LABEL unit
           SOURCES ${CMAKE_CURRENT_LIST_DIR}/tree_box_command_test.cpp LIBS scoop_tree_paint)
add_dependencies(tree_box_command_test scoop)
