// Whether the cost of an import grows with the box: the time to add one 100 KB file to a 2 GB
// archive (256 stored members of 8 MB) divided by the time to add it to an empty archive. Both
// updates are the real thing: a complete new archive forced to disk (fsync) and renamed over the
// old one. The box lies on an XFS file system, which shares extents, so the old entries are
// cloned rather than copied; the benchmark makes that file system itself on a loop device
// (mkfs.xfs, mount -o loop), and unmounts and removes it at the end. Where no loop device can be
// mounted (no root, no loop driver), it says so and measures nothing.
//
// What remains of the big archive's cost grows with its number of entries, not its bytes: the
// directory is read and written, and each entry's local header is checked against the note the
// previous update kept with the archive (reading the headers instead, scattered and cold, would
// cost more than the rest together). Both figures are a few milliseconds, much of it the
// flushes, so each is the median of many rounds.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "zip/zip_writer.h"
#include "zip_update_noise.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMembers = 256;
constexpr size_t kMemberSize = 8 << 20;
constexpr int kMembersPerRun = 16;
constexpr size_t kNewFileSize = 100 * 1024;
constexpr int kRounds = 15;
// The loop file system: room for the archive, its sources while it is built, and the rounds.
constexpr const char* kImageSize = "4G";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command quietly; true when it succeeded.
bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Adds files (stored) to an archive; returns the count added.
int Add(const fs::path& archive, const std::vector<fs::path>& files) {
  scoop::zip::ZipWriter w;
  w.SetZipName(scoop::platform::WindowsPath(archive.string()));
  w.SetPackLevel(0);
  for (const auto& f : files) w.FilesList().Add(scoop::platform::WindowsPath(f.string()));
  return w.Zip();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The scratch XFS file system: made and mounted by the constructor, gone after the destructor.
class LoopXfs {
 public:
  explicit LoopXfs(const fs::path& base) : image_(base / "xfs.img"), mount_(base / "mnt") {
    fs::create_directories(mount_);
    if (!Shell("truncate -s " + std::string(kImageSize) + " " + Quote(image_.string()))) {
      reason_ = "cannot make the image file";
    } else if (!Shell("mkfs.xfs -q -f -m reflink=1 " + Quote(image_.string()))) {
      reason_ = "mkfs.xfs failed";
    } else if (!Shell("mount -o loop " + Quote(image_.string()) + " " + Quote(mount_.string()))) {
      reason_ = "mount -o loop failed; needs root and the loop driver";
    } else {
      mounted_ = true;
    }
  }
  ~LoopXfs() {
    if (mounted_) Shell("umount " + Quote(mount_.string()));
    std::error_code ignored;
    fs::remove(image_, ignored);
    fs::remove(mount_, ignored);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Reason() const { return reason_; }
  const fs::path& Root() const { return mount_; }

 private:
  fs::path image_;
  fs::path mount_;
  bool mounted_ = false;
  std::string reason_;
};

double TimeAdd(const fs::path& archive, const fs::path& file) {
  ::sync();  // earlier writes do not land in this update's flush
  auto t0 = std::chrono::steady_clock::now();
  if (Add(archive, {file}) != 1) {
    std::fprintf(stderr, "update added nothing\n");
    return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int Measure(const fs::path& root) {
  fs::path big = root / "big.zip";
  fs::path empty = root / "empty.zip";
  fs::path sources = root / "sources";
  fs::create_directories(sources);
  for (int i = 0; i < kMembers; i += kMembersPerRun) {
    std::vector<fs::path> batch;
    for (int j = i; j < std::min(kMembers, i + kMembersPerRun); ++j) {
      batch.push_back(sources / ("member" + std::to_string(j) + ".bin"));
      WriteNoise(batch.back(), kMemberSize, static_cast<uint64_t>(j));
    }
    if (Add(big, batch) != static_cast<int>(batch.size())) {
      std::fprintf(stderr, "building the archive failed\n");
      return 1;
    }
    for (const auto& p : batch) fs::remove(p);
  }

  std::vector<double> big_times, empty_times;
  for (int round = 0; round < kRounds; ++round) {
    fs::path file = sources / ("new" + std::to_string(round) + ".bin");
    WriteNoise(file, kNewFileSize, 1000 + static_cast<uint64_t>(round));
    fs::remove(empty);
    Add(empty, {});  // a 22-byte archive without entries
    double t_big = TimeAdd(big, file);
    double t_empty = TimeAdd(empty, file);
    if (t_big < 0 || t_empty < 0) return 1;
    big_times.push_back(t_big);
    empty_times.push_back(t_empty);
  }
  double big_s = Median(big_times);
  double empty_s = Median(empty_times);
  std::printf("zip_update_scale: %.1f ms on %.0f MB, %.1f ms on an empty archive (median of %d)\n",
              big_s * 1e3, static_cast<double>(fs::file_size(big)) / 1e6, empty_s * 1e3, kRounds);
  std::printf("bench zip_update_scale: %.2f (target <= 3)\n", big_s / empty_s);
  return 0;
}

}  // namespace

int main() {
  fs::path base = fs::temp_directory_path() / ("scoop-bench-scale-" + std::to_string(::getpid()));
  fs::create_directories(base);
  int status = 0;
  {
    LoopXfs xfs(base);
    if (!xfs.Mounted()) {
      std::printf("bench zip_update_scale: skipped: cannot mount a loop device (%s)\n",
                  xfs.Reason().c_str());
    } else {
      // Errors end the measurement, never the clean-up of the file system.
      try {
        status = Measure(xfs.Root());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "zip_update_scale: %s\n", e.what());
        status = 1;
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return status;
}
