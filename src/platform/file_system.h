// The operating system's side of File and the path functions of file.h: each platform's
// file_system_*.cpp implements these, and file.cpp builds on them what all platforms share.
// Inside the platform layer only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file.h"

namespace scoop::platform::file_system {

// Opens the existing regular file path once with the share mode: its descriptor (on Windows its
// HANDLE), or -1 with *busy telling whether another opener's share mode was the reason.
intptr_t OpenOnce(std::string_view path, FileAccess access, FileShare share, bool* busy);

// What the platform reports about the thing a path names (following links).
struct PathFacts {
  bool regular = false;  // a regular file (on Windows: anything not a folder)
  bool directory = false;
  int64_t size = 0;
  int attributes = 0;  // kFa... bits
};
// nullopt when nothing of that name exists.
std::optional<PathFacts> Facts(std::string_view path);

}  // namespace scoop::platform::file_system
