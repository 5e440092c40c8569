// Load and save of a 100,000-node tree file against a plain buffered stdio stream that reads
// and writes the same bytes in the same pieces (count, size, record, strings) but builds no
// nodes. The save peer forces its file to disk as the save does, so both pay the same sync.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tree/doc_tree_node.h"
#include "tree/doc_tree_nodes.h"
#include "tree/doc_tree_view.h"
#include "tree/tree_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double BestSeconds(int runs, F f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

void Build(scoop::tree::DocTreeView& view, int n) {
  std::mt19937 rng(42);
  std::vector<scoop::tree::DocTreeNode*> folders;
  for (int i = 0; i < n; ++i) {
    scoop::tree::DocTreeNode* parent =
        folders.empty() || rng() % 16 == 0 ? nullptr : folders[rng() % folders.size()];
    auto* node = view.Items().AddChild(parent, "Page title number " + std::to_string(i));
    if (rng() % 4 == 0) {
      node->SetKind("folder");
      node->SetImageIndex(11);
      folders.push_back(node);
    } else {
      node->SetKind("htmlfiles");
      node->SetContent("{8D4C2E2A-1B3F-4C5D-9E6F-0A1B2C3D4E5F}.htm\r\n");
      node->SetImageIndex(1);
      node->SetSelectedIndex(1);
    }
  }
}

int32_t Get32(const unsigned char* p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Reads the node stream's pieces from a stdio stream, discarding them.
long PeerRead(const char* path) {
  FILE* f = std::fopen(path, "rb");
  unsigned char head[4], rec[294];
  std::vector<char> str;
  long pieces = 0;
  std::fread(head, 1, 4, f);
  long pending = Get32(head);
  while (pending-- > 0) {
    std::fread(head, 1, 4, f);
    int32_t size = Get32(head);
    std::fread(rec, 1, size, f);
    int32_t c = Get32(rec + 26), k = Get32(rec + 30);
    str.resize(std::max(c, k));
    if (c > 0) std::fread(str.data(), 1, c, f);
    if (k > 0) std::fread(str.data(), 1, k, f);
    pending += Get32(rec + 34);
    ++pieces;
  }
  std::fclose(f);
  return pieces;
}

// Writes the same bytes in the same pieces to a stdio stream and forces them to disk.
void PeerWrite(const char* path, const std::string& bytes) {
  FILE* f = std::fopen(path, "wb");
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t at = 0;
  std::fwrite(p, 1, 4, f);
  at = 4;
  while (at < bytes.size()) {
    int32_t size = Get32(p + at);
    std::fwrite(p + at, 1, 4, f);
    std::fwrite(p + at + 4, 1, size, f);
    int32_t c = Get32(p + at + 4 + 26), k = Get32(p + at + 4 + 30);
    at += 4 + size;
    if (c > 0) std::fwrite(p + at, 1, c, f);
    if (k > 0) std::fwrite(p + at + c, 1, k, f);
    at += c + k;
  }
  std::fflush(f);
  ::fsync(fileno(f));
  std::fclose(f);
}

}  // namespace

int main() {
  char dir_template[] = "/tmp/bench_tree.XXXXXX";
  std::string dir = ::mkdtemp(dir_template);
  std::string ours = dir + "/document.tvw";
  std::string peer = dir + "/peer.tvw";

  scoop::tree::DocTreeView view;
  Build(view, 100000);
  scoop::tree::MemoryTreeStream memory;
  view.Items().WriteNodes(memory);
  view.SaveTreeFile(ours);

  // Ours and the peer take turns, so a busy machine slows both alike; the best run counts.
  const int kRuns = 11;
  double save = 1e30, peer_save = 1e30, load = 1e30, peer_load = 1e30;
  long pieces = 0;
  auto loaded = std::make_unique<scoop::tree::DocTreeView>();
  for (int i = 0; i < kRuns; ++i) {
    save = std::min(save, BestSeconds(1, [&] { view.SaveTreeFile(ours); }));
    peer_save =
        std::min(peer_save, BestSeconds(1, [&] { PeerWrite(peer.c_str(), memory.Data()); }));
    // Each load goes into a fresh view, as the dialog's does; the old one is freed untimed.
    loaded = std::make_unique<scoop::tree::DocTreeView>();
    load = std::min(load, BestSeconds(1, [&] { loaded->LoadTreeFile(ours); }));
    peer_load = std::min(peer_load, BestSeconds(1, [&] { pieces = PeerRead(peer.c_str()); }));
  }

  bool same = loaded->Items().Count() == 100000 && pieces == 100000;
  if (std::getenv("BENCH_TREE_KEEP")) std::rename(ours.c_str(), "/tmp/bench_tree_keep.tvw");
  std::remove(ours.c_str());
  std::remove(peer.c_str());
  ::rmdir(dir.c_str());
  if (!same) {
    std::fprintf(stderr, "bench_tree: the trees read back differ\n");
    return 1;
  }
  std::printf("load %.2f ms (stdio %.2f ms), save %.2f ms (stdio %.2f ms)\n", load * 1e3,
              peer_load * 1e3, save * 1e3, peer_save * 1e3);
  std::printf("bench tree_load: %.2f (target <= 3)\n", load / peer_load);
  std::printf("bench tree_save: %.2f (target <= 3)\n", save / peer_save);
  return 0;
}
