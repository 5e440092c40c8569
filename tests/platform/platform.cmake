scoop_test(platform_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
           ${CMAKE_CURRENT_LIST_DIR}/string_list_test.cpp LIBS scoop_platform)
scoop_test(platform_files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp
           ${CMAKE_CURRENT_LIST_DIR}/file_test.cpp ${CMAKE_CURRENT_LIST_DIR}/temp_test.cpp
           ${CMAKE_CURRENT_LIST_DIR}/whole_file_test.cpp LIBS scoop_platform)
scoop_test(platform_misc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/guid_test.cpp
           ${CMAKE_CURRENT_LIST_DIR}/code_page_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ini_file_test.cpp
           ${CMAKE_CURRENT_LIST_DIR}/dos_time_test.cpp LIBS scoop_platform)
