// The deflate compressor over arbitrary bytes, checked by an independent decoder (zlib's raw
// inflate). The first byte picks the level and how the source is handed over; the rest is the
// entry. The output must decode to the source exactly, a stored entry must be the source as it
// is, and the same source read in other pieces (by the same, reused compressor) must give the
// same bytes.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "zip/deflate.h"

namespace scoop::fuzz {
using namespace scoop::zip;
namespace {

struct Output {
  DeflateResult result;
  std::string bytes;
};

Output Compress(Deflater& deflater, int level, const uint8_t* data, size_t size, size_t piece) {
  Output out;
  size_t at = 0;
  out.result = deflater.Deflate(
      level,
      [&](uint8_t* dest, size_t n) {
        size_t take = std::min({n, piece, size - at});
        std::copy(data + at, data + at + take, dest);
        at += take;
        return take;
      },
      [&](const uint8_t* bytes, size_t n) {
        out.bytes.append(reinterpret_cast<const char*>(bytes), n);
      });
  FUZZ_CHECK(at == size);  // every source byte was read
  return out;
}

std::string Inflate(const std::string& compressed, size_t expected_size) {
  z_stream z{};
  FUZZ_CHECK(inflateInit2(&z, -15) == Z_OK);
  std::string out(expected_size + 1, '\0');  // one spare byte shows output beyond the source
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  FUZZ_CHECK(rc == Z_STREAM_END);
  FUZZ_CHECK(z.avail_in == 0);  // nothing after the final block
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

}  // namespace
}  // namespace scoop::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scoop;
  using namespace scoop::fuzz;
  if (size == 0) return 0;
  static Deflater deflater;  // reused, as across the entries of one run
  const int level = 1 + data[0] % 9;
  const size_t piece = 1 + (data[0] / 9) * 97;
  ++data;
  --size;
  const Output whole = Compress(deflater, level, data, size, size + 1);
  FUZZ_CHECK(whole.result.compressed_size == whole.bytes.size());
  FUZZ_CHECK(whole.result.speed_bits == Deflater::SpeedBits(level));
  const std::string source(reinterpret_cast<const char*>(data), size);
  if (whole.result.compression_method == 0) {
    FUZZ_CHECK(whole.bytes == source);
  } else {
    FUZZ_CHECK(whole.result.compression_method == 8);
    FUZZ_CHECK(Inflate(whole.bytes, size) == source);
  }
  const Output pieces = Compress(deflater, level, data, size, piece);
  FUZZ_CHECK(pieces.bytes == whole.bytes);
  FUZZ_CHECK(pieces.result.compression_method == whole.result.compression_method);
  return 0;
}
