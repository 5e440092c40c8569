target_link_libraries(scoop PRIVATE scoop_clip)
