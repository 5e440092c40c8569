/*
 * Makes a uniquely named folder with mkdtemp under the temporary folder and removes it with its
 * contents on destruction. Write, Read and Names resolve names inside it through the file_bytes
 * helpers.
 */
#include "support/test_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

#include "support/file_bytes.h"

namespace scoop::testing {

namespace fs = std::filesystem;

TestDir::TestDir() {
  std::string pattern = (fs::temp_directory_path() / "scoop-test-XXXXXX").string();
  // mkdtemp replaces XXXXXX in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
  }
  path_ = pattern;
}

TestDir::~TestDir() {
  // Removal errors are ignored, since a destructor must not throw.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TestDir::Write(const std::string& name, std::string_view bytes) const {
  WriteFileBytes(path_ / name, bytes);
}

std::string TestDir::Read(const std::string& name) const { return ReadFileBytes(path_ / name); }

std::vector<std::string> TestDir::Names(const std::string& folder) const {
  return FolderNames(path_ / folder);
}

}  // namespace scoop::testing
