/*
 * Builds a private installation under a root folder: makes lib, tmp and run, copies the built
 * library and the example box, and writes config.ini. It then sets environment variables that
 * point the scoop command at these folders while the object lives. Register runs scoop register on
 * the library copy through the shell.
 */
#include "support/private_install.h"

#include "support/file_bytes.h"

namespace scoop::testing {

namespace fs = std::filesystem;

PrivateInstall::PrivateInstall(fs::path root) : root_(std::move(root)) {
  for (const char* folder : {"lib", "tmp", "run"}) fs::create_directories(root_ / folder);
  // The runtime folder is refused unless only its owner can enter it.
  fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  // overwrite_existing lets a root that already holds an earlier copy be reused.
  fs::copy(BinPath("NlwAutoSrv.so"), Library(), fs::copy_options::overwrite_existing);
  fs::copy(SourcePath("examples/box"), root_ / "Box",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  WriteFileBytes(root_ / "lib/config.ini", "[Document]\r\nCurrentBoxPath=C:\\Box\\\r\n");
  // A deque, since ScopedEnv can be neither copied nor moved and a deque never relocates its
  // elements on emplace_back.
  env_.emplace_back("SCOOP_REGISTRY", (root_ / "registry.reg").string());
  env_.emplace_back("SCOOP_DRIVE_C", root_.string());
  env_.emplace_back("SCOOP_URL_CACHE", (root_ / "urlcache").string());
  env_.emplace_back("TMPDIR", (root_ / "tmp").string());
  env_.emplace_back("XDG_RUNTIME_DIR", (root_ / "run").string());
  env_.emplace_back("SCOOP_HEADLESS", "1");
}

CommandResult PrivateInstall::Register() const {
  // 2>&1 joins standard error to the captured output.
  return RunCommand(Quote(ScoopPath()) + " register " + Quote(Library().string()) + " 2>&1");
}

}  // namespace scoop::testing
