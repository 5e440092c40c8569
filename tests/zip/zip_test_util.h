// Fixtures shared by the archive tests: a private folder per test, files with chosen times,
// random bytes, and conversions between host paths and the core's "Z:\..." paths.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/command.h"
#include "support/file_bytes.h"
#include "support/test_dir.h"

namespace scoop::testing {
using namespace scoop::platform;

namespace fs = std::filesystem;

inline void SetMtime(const fs::path& p, std::time_t t) {
  struct utimbuf times {
    t, t
  };
  ::utime(p.c_str(), &times);
}

inline std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Core form of a host path.
inline std::string Core(const fs::path& p) { return WindowsPath(p.string()); }

class TempDirTest : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return dir_ / name; }
  // Writes a file and returns its core path.
  std::string MakeFile(const std::string& name, const std::string& bytes, std::time_t mtime = 0) {
    fs::path p = Path(name);
    WriteFileBytes(p, bytes);
    if (mtime != 0) SetMtime(p, mtime);
    return Core(p);
  }
  // Names of the files in the test folder (to spot leftovers such as temporary archives).
  std::vector<std::string> Listing() const { return temp_.Names(); }

  TestDir temp_;
  const fs::path dir_ = temp_.path();
};

}  // namespace scoop::testing
