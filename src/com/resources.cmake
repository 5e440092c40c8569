# scoop_embed_resource(TARGET TYPE ID FILE): carries FILE in TARGET's ".rsrc" section as the
# resource TYPE/ID, which ReadModuleResource (module_resource.h) finds in the built file.
enable_language(ASM)
function(scoop_embed_resource target type id file)
  set(RESOURCE_TYPE ${type})
  set(RESOURCE_ID ${id})
  set(RESOURCE_FILE ${file})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${type}_${id}.S)
  configure_file(${PROJECT_SOURCE_DIR}/src/com/module_resource.S.in ${out} @ONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${file} LANGUAGE ASM)
  target_sources(${target} PRIVATE ${out})
endfunction()
