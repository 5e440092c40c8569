// Helpers shared by the fuzz targets: a private scratch folder (in memory when the machine has
// /dev/shm, so forced writes stay cheap), whole-file reads and writes, and a check that stops
// the run with a message, so the fuzzer records the input as a crash.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/file_bytes.h"


namespace scoop::fuzz {

namespace fs = std::filesystem;

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

#define FUZZ_CHECK(condition)                                              \
  do {                                                                     \
    if (!(condition)) ::scoop::fuzz::Fail(#condition, __FILE__, __LINE__); \
  } while (0)

// A folder of this process, made once and reused by every input; removed at a normal exit (a
// crashing input leaves it for inspection). The path is never destroyed, so the exit handler
// cannot outlive it.
inline const fs::path& ScratchDir() {
  static const fs::path* const dir = [] {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    auto* d = new fs::path(base / ("scoop-fuzz-" + std::to_string(::getpid())));
    fs::remove_all(*d);
    fs::create_directories(*d);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(ScratchDir(), ignored);
    });
    return d;
  }();
  return *dir;
}

// Whole files: the tests' helpers (a scratch file that cannot be written throws, which stops the
// run as a crash).
using testing::ReadFileBytes;
using testing::WriteFileBytes;

}  // namespace scoop::fuzz
