// Files as strings of bytes, for fixtures and for checks on what the code under test stored.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace scoop::testing {

// The whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// Replaces the file with bytes, making the folders on the way; throws when it cannot.

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);
// Sorted names of the entries of a folder; empty when it cannot be listed.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

}  // namespace scoop::testing
