// Throughput and size of our deflate against zlib's (raw deflate, same level, default memory
// level) on two corpora built at run time from files on this machine:
//   text:   a tar of /usr/include, cut to 50 MB
//   binary: the largest shared library under /usr/lib, cut to (or repeated up to) 50 MB
// Prints for levels 1, 6 and 9
//   bench deflate_speed_<corpus>_l<N>: <our MB/s / zlib MB/s> (target >= 1.2)
//   bench deflate_size_<corpus>_l<N>: <our bytes / zlib bytes> (target <= 1.01)
// and, for checking that an optimisation changed no output byte, a CRC-32 of our output per
// corpus and level. SCOOP_BENCH_DEFLATE_MB overrides the corpus size.
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zip/deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// CPU time of this thread: other processes on a shared machine then skew the ratio far less
// than they would wall time.
double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Bytes TarOfIncludes(size_t size) {
  Bytes out;
  FILE* p = popen("tar cf - -C /usr include 2>/dev/null", "r");
  if (p == nullptr) throw std::runtime_error("cannot run tar");
  out.resize(size);
  size_t got = 0;
  while (got < size) {
    const size_t r = fread(out.data() + got, 1, size - got, p);
    if (r == 0) break;
    got += r;
  }
  pclose(p);
  if (got == 0) throw std::runtime_error("tar of /usr/include gave nothing");
  for (size_t i = got; i < size; ++i) out[i] = out[i - got];  // repeat when short
  return out;
}

Bytes LargestLibrary(size_t size, std::string* name) {
  namespace fs = std::filesystem;
  fs::path best;
  uintmax_t best_size = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(
           "/usr/lib", fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    if (p.filename().string().find(".so") == std::string::npos) continue;
    const uintmax_t s = it->file_size(ec);
    if (!ec && s > best_size) best_size = s, best = p;
  }
  if (best_size == 0) throw std::runtime_error("no shared library under /usr/lib");
  *name = best.string();
  std::ifstream in(best, std::ios::binary);
  Bytes out(size);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
  const size_t got = static_cast<size_t>(in.gcount());
  for (size_t i = got; i < size; ++i) out[i] = out[i - got];
  return out;
}

struct Run {
  double seconds = 0;
  size_t size = 0;
  uint32_t crc = 0;
};

Run OurDeflate(scoop::zip::Deflater& deflater, const Bytes& source, int level) {
  Bytes out;
  out.reserve(source.size() + source.size() / 64 + 1024);
  size_t pos = 0;
  auto read = [&](uint8_t* dest, size_t n) {
    const size_t take = std::min(n, source.size() - pos);
    std::copy_n(source.data() + pos, take, dest);
    pos += take;
    return take;
  };
  auto write = [&](const uint8_t* data, size_t n) { out.insert(out.end(), data, data + n); };
  const double start = ThreadSeconds();
  const scoop::zip::DeflateResult r = deflater.Deflate(level, read, write);
  Run run;
  run.seconds = ThreadSeconds() - start;
  run.size = static_cast<size_t>(r.compressed_size);
  run.crc = static_cast<uint32_t>(crc32(0, out.data(), static_cast<uInt>(out.size())));
  return run;
}

Run ZlibDeflate(const Bytes& source, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  Bytes out(deflateBound(&z, source.size()));
  const double start = ThreadSeconds();
  z.next_in = const_cast<Bytef*>(source.data());
  z.avail_in = static_cast<uInt>(source.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib deflate failed");
  Run run;
  run.seconds = ThreadSeconds() - start;
  run.size = z.total_out;
  deflateEnd(&z);
  return run;
}

// Our output must inflate to the source; a benchmark of wrong output would mean nothing.
void CheckInflates(scoop::zip::Deflater& deflater, const Bytes& source, int level) {
  Bytes out;
  size_t pos = 0;
  auto read = [&](uint8_t* dest, size_t n) {
    const size_t take = std::min(n, source.size() - pos);
    std::copy_n(source.data() + pos, take, dest);
    pos += take;
    return take;
  };
  auto write = [&](const uint8_t* data, size_t n) { out.insert(out.end(), data, data + n); };
  const scoop::zip::DeflateResult r = deflater.Deflate(level, read, write);
  if (r.compression_method == 0) {
    if (out != source) throw std::runtime_error("stored output differs");
    return;
  }
  z_stream z{};
  inflateInit2(&z, -15);
  Bytes back(source.size());
  z.next_in = out.data();
  z.avail_in = static_cast<uInt>(out.size());
  z.next_out = back.data();
  z.avail_out = static_cast<uInt>(back.size());
  const int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (rc != Z_STREAM_END || back != source) throw std::runtime_error("output does not inflate");
}

}  // namespace

int main() {
  size_t mb = 50;
  if (const char* e = std::getenv("SCOOP_BENCH_DEFLATE_MB")) mb = std::max(1, std::atoi(e));
  const size_t size = mb << 20;
  std::string library;
  struct Corpus {
    std::string name;
    Bytes bytes;
  };
  std::vector<Corpus> corpora;
  try {
    corpora.push_back({"text", TarOfIncludes(size)});
    corpora.push_back({"binary", LargestLibrary(size, &library)});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_deflate: %s\n", e.what());
    return 1;
  }
  std::printf("corpora: text = tar of /usr/include, binary = %s, %zu MB each\n", library.c_str(),
              mb);
  scoop::zip::Deflater deflater;
  int status = 0;
  for (const Corpus& c : corpora) {
    for (int level : {1, 6, 9}) {
      try {
        CheckInflates(deflater, c.bytes, level);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_deflate: %s level %d: %s\n", c.name.c_str(), level, e.what());
        status = 1;
        continue;
      }
      // Best of five runs each, alternating, so both see the same machine load; fewer let one
      // unlucky scheduling slice on a busy machine decide the figure.
      Run ours, theirs;
      ours.seconds = theirs.seconds = 1e30;
      for (int rep = 0; rep < 5; ++rep) {
        const Run o = OurDeflate(deflater, c.bytes, level);
        const Run z = ZlibDeflate(c.bytes, level);
        if (o.seconds < ours.seconds) ours = o;
        if (z.seconds < theirs.seconds) theirs = z;
      }
      const double speed = theirs.seconds / ours.seconds;
      const double ratio = static_cast<double>(ours.size) / static_cast<double>(theirs.size);
      std::printf(
          "info deflate_%s_l%d: ours %.1f MB/s %zu bytes, zlib %.1f MB/s %zu bytes, crc %08x\n",
          c.name.c_str(), level, mb / ours.seconds, ours.size, mb / theirs.seconds, theirs.size,
          ours.crc);
      std::printf("bench deflate_speed_%s_l%d: %.3f (target >= 1.2)\n", c.name.c_str(), level,
                  speed);
      std::printf("bench deflate_size_%s_l%d: %.4f (target <= 1.01)\n", c.name.c_str(), level,
                  ratio);
      std::fflush(stdout);
    }
  }
  return status;
}
