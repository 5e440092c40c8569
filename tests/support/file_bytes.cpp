/*
 * Reads and writes whole files as byte strings and lists folders. Reading and listing report
 * failure as an empty result, while writing throws.
 */
#include "support/file_bytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace scoop::testing {

namespace fs = std::filesystem;

std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open yields no characters, so a missing file reads as empty.
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFileBytes(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close so that a failed final flush also counts.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overloads end the loop at the first error instead of throwing, keeping the
  // names read so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified, so names are sorted.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace scoop::testing
