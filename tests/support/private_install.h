// A private installation of the collector, for tests that run the real scoop command and the
// real library in processes of their own: a copy of the library whose config.ini names the
// example box (copied to Box) as C:\Box\, and a registry, drive C:, URL cache (urlcache),
// temporary folder (tmp) and runtime folder (run) of its own, all below one root folder, with the
// headless back end. The environment points there for the lifetime of the object.
#pragma once

#include <deque>
#include <filesystem>

#include "support/command.h"
#include "support/scoped_env.h"

namespace scoop::testing {

class PrivateInstall {
 public:
  // root must exist; whatever it holds besides the folders above is left alone.
  explicit PrivateInstall(std::filesystem::path root);
  PrivateInstall(const PrivateInstall&) = delete;
  PrivateInstall& operator=(const PrivateInstall&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The library copy, where `scoop register` is pointed.
  std::filesystem::path Library() const { return root_ / "lib/NlwAutoSrv.so"; }
  // Registers the library copy in the private registry; the command's status and its standard
  // output and error together.
  CommandResult Register() const;

 private:
  std::filesystem::path root_;
  std::deque<ScopedEnv> env_;
};

}  // namespace scoop::testing
