target_link_libraries(scoop PRIVATE scoop_com)
# The default library of "scoop register" is the server built beside it.
add_dependencies(scoop NlwAutoSrv)
