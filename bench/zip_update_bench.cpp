// Adds one 100 KB file to a 200 MB archive. Our writer (stored, so the compressor does not
// count) is timed against Info-ZIP "zip -0" updating a copy of the same archive in the same run;
// both make a complete new archive beside the old one and put it in its place. Ours forces the
// new archive to disk before renaming it into place; zip does not, so its run is followed by a
// sync of its archive, and both sides are timed to the same result: a complete archive on disk.
// Ours has the kernel copy the old entries (or share them, where the file system can), so it
// should take well under the peer's time.
//
// Peak memory: the same update in a child process on the 200 MB archive and on a 20 MB one;
// the ratio of their peak resident sizes shows whether memory grows with the archive.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "zip/zip_writer.h"
#include "zip_update_noise.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBigFiles = 200;   // x 1 MB
constexpr int kSmallFiles = 20;  // x 1 MB
constexpr size_t kFileSize = 1 << 20;
constexpr size_t kNewFileSize = 100 * 1024;
constexpr int kRounds = 15;

// Builds an archive of `files` stored members of 1 MB each, a few at a time.
void BuildArchive(const fs::path& dir, const fs::path& archive, int files) {
  for (int i = 0; i < files; i += 20) {
    scoop::zip::ZipWriter w;
    w.SetZipName(scoop::platform::WindowsPath(archive.string()));
    w.SetPackLevel(0);
    std::vector<fs::path> made;
    for (int j = i; j < std::min(files, i + 20); ++j) {
      fs::path p = dir / ("member" + std::to_string(j) + ".bin");
      WriteNoise(p, kFileSize, j);
      made.push_back(p);
      w.FilesList().Add(scoop::platform::WindowsPath(p.string()));
    }
    w.Zip();
    for (const auto& p : made) fs::remove(p);
  }
}

void UpdateWithOurs(const fs::path& archive, const fs::path& file) {
  scoop::zip::ZipWriter w;
  w.SetZipName(scoop::platform::WindowsPath(archive.string()));
  w.SetPackLevel(0);
  w.FilesList().Add(scoop::platform::WindowsPath(file.string()));
  if (w.Zip() != 1) {
    std::fprintf(stderr, "update added nothing\n");
    std::exit(1);
  }
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Peak resident size (KB) of a child that runs the update.
long ChildPeakKb(const fs::path& archive, const fs::path& file) {
  pid_t pid = ::fork();
  if (pid == 0) {
    UpdateWithOurs(archive, file);
    ::_exit(0);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "child update failed\n");
    std::exit(1);
  }
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  if (std::system("zip -v >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "Info-ZIP zip is needed as the peer\n");
    return 1;
  }
  fs::path dir = fs::temp_directory_path() / ("scoop-bench-zip-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path big = dir / "big.zip";
  fs::path small = dir / "small.zip";
  fs::path ours = dir / "ours.zip";
  fs::path peer = dir / "peer.zip";
  fs::path file = dir / "new.bin";
  BuildArchive(dir, big, kBigFiles);
  BuildArchive(dir, small, kSmallFiles);
  WriteNoise(file, kNewFileSize, 4242);

  std::vector<double> our_times, peer_times;
  // The peer's archive is made durable too (coreutils sync FILE forces that file to disk), so both
  // sides deliver the same thing: a complete archive on disk.
  std::string zip_command =
      "cd '" + dir.string() + "' && zip -q -0 peer.zip new.bin && sync peer.zip";
  for (int round = 0; round < kRounds; ++round) {
    fs::copy_file(big, ours, fs::copy_options::overwrite_existing);
    fs::copy_file(big, peer, fs::copy_options::overwrite_existing);
    ::sync();
    auto run_ours = [&] {
      auto t0 = std::chrono::steady_clock::now();
      UpdateWithOurs(ours, file);
      our_times.push_back(Seconds(std::chrono::steady_clock::now() - t0));
    };
    auto run_peer = [&] {
      auto t0 = std::chrono::steady_clock::now();
      if (std::system(zip_command.c_str()) != 0) {
        std::fprintf(stderr, "zip failed\n");
        std::exit(1);
      }
      peer_times.push_back(Seconds(std::chrono::steady_clock::now() - t0));
    };
    // Alternate who goes first, so neither always meets the other's write-back.
    if (round % 2 == 0) {
      run_ours();
      ::sync();
      run_peer();
    } else {
      run_peer();
      ::sync();
      run_ours();
    }
  }
  double ours_s = Median(our_times);
  double peer_s = Median(peer_times);
  std::printf("zip_update: ours %.3f s, zip -0 %.3f s (median of %d, %.0f MB archive)\n", ours_s,
              peer_s, kRounds, static_cast<double>(fs::file_size(big)) / 1e6);

  fs::copy_file(big, ours, fs::copy_options::overwrite_existing);
  long big_kb = ChildPeakKb(ours, file);
  fs::copy_file(small, ours, fs::copy_options::overwrite_existing);
  long small_kb = ChildPeakKb(ours, file);
  std::printf("zip_update memory: peak %ld KB on %d MB, %ld KB on %d MB\n", big_kb, kBigFiles,
              small_kb, kSmallFiles);

  fs::remove_all(dir);
  std::printf("bench zip_update: %.2f (target <= 0.5)\n", ours_s / peer_s);
  std::printf("bench zip_update_memory: %.2f (target <= 1.1)\n",
              static_cast<double>(big_kb) / static_cast<double>(small_kb));
  return 0;
}
