find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(scoop PRIVATE nlohmann_json::nlohmann_json)
