#include "platform/real_path.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/paths.h"

namespace scoop::platform {

namespace {

std::optional<std::string> RealOfHost(const std::string& host) {
  if (host.empty()) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(host.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

}  // namespace

std::optional<std::string> RealHostPath(std::string_view path) {
  return RealOfHost(HostPath(path));
}

bool ReachedWithoutLinks(std::string_view path) {
  // HostPath folds "." and ".." textually and gives the names as they are on disk, so the two
  // agree exactly when no component of the path is a symbolic link.
  std::string host = HostPath(path);
  auto real = RealOfHost(host);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return real && *real == host;
}

bool LiesInsideFolder(std::string_view inner, std::string_view folder) {
  auto real_inner = RealHostPath(inner);
  auto real_folder = RealHostPath(folder);
  if (!real_inner || !real_folder) return false;
  if (*real_inner == *real_folder) return true;
  std::string prefix = *real_folder;
  if (prefix.back() != '/') prefix += '/';
  return real_inner->compare(0, prefix.size(), prefix) == 0;
}

}  // namespace scoop::platform
