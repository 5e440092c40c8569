// A fresh temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace scoop::testing {

class TestDir {
 public:
  TestDir();  // a new folder under the system's temporary folder (TMPDIR as it is now)
  ~TestDir();
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  // Whole files by their name inside the folder; Write makes the folders on the way.
  void Write(const std::string& name, std::string_view bytes) const;
  std::string Read(const std::string& name) const;
  // Sorted names of what a folder inside (by default the folder itself) holds.
  std::vector<std::string> Names(const std::string& folder = "") const;

 private:
  std::filesystem::path path_;
};

}  // namespace scoop::testing
