# A library carrying the fixture type library as its resource, for the loader's tests.
add_library(com_resource_fixture SHARED ${CMAKE_CURRENT_SOURCE_DIR}/resource_fixture.c)
scoop_embed_resource(com_resource_fixture TYPELIB 1 ${CMAKE_CURRENT_SOURCE_DIR}/fixture.idl)
scoop_embed_resource(com_resource_fixture NOTES 7 ${CMAKE_CURRENT_SOURCE_DIR}/resource_fixture.c)

scoop_test(com_test LABEL unit
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/variant_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/error_info_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/type_library_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/dispatch_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/activation_test.cpp
  LIBS scoop_com)
add_dependencies(com_test com_resource_fixture)
target_compile_definitions(com_test PRIVATE
  COM_FIXTURE_LIBRARY="$<TARGET_FILE:com_resource_fixture>"
  COM_FIXTURE_IDL="${CMAKE_CURRENT_SOURCE_DIR}/fixture.idl")
