// The deflate compressor checked against an independent decoder (zlib's raw inflate) and
// against the block structure it is required to produce.
#include "zip/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "zip/deflate_engine.h"
#include "zip/deflate_huffman.h"

namespace scoop::zip {
using namespace scoop::platform;
namespace {

using Bytes = std::vector<uint8_t>;

struct Compressed {
  Bytes data;
  DeflateResult result;
};

// Compresses `source` at `level`, handing it over in pieces of at most `chunk` bytes.
Compressed Compress(Deflater& deflater, const Bytes& source, int level, size_t chunk = 1 << 20) {
  Compressed out;
  size_t pos = 0;
  auto read = [&](uint8_t* dest, size_t n) {
    const size_t take = std::min({n, chunk, source.size() - pos});
    std::copy_n(source.data() + pos, take, dest);
    pos += take;
    return take;
  };
  auto write = [&](const uint8_t* data, size_t n) {
    out.data.insert(out.data.end(), data, data + n);
  };
  out.result = deflater.Deflate(level, read, write);
  EXPECT_EQ(pos, source.size()) << "source not read to the end";
  return out;
}

Compressed Compress(const Bytes& source, int level) {
  Deflater deflater;
  return Compress(deflater, source, level);
}

// Raw inflate (no header); fails the test unless the stream ends exactly at the end of the data.
Bytes Inflate(const Bytes& compressed, size_t expected_size) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  Bytes out(expected_size + 1);
  z.next_in = const_cast<Bytef*>(compressed.data());
  z.avail_in = static_cast<uInt>(compressed.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END) << (z.msg ? z.msg : "");
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the deflate stream";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Checks one compressed entry the way a reader of the archive would see it.
void ExpectDecodes(const Compressed& c, const Bytes& source, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(c.result.compressed_size, c.data.size());
  if (c.result.compression_method == 0) {
    EXPECT_EQ(c.data, source);
  } else {
    ASSERT_EQ(c.result.compression_method, 8);
    const Bytes back = Inflate(c.data, source.size());
    EXPECT_TRUE(back == source) << "inflated " << back.size() << " of " << source.size();
  }
}

// ---- fixtures -------------------------------------------------------------------------------

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<uint8_t>(rng());
  return b;
}

// Words drawn from a small vocabulary, with line breaks: compresses like prose.
Bytes Text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "the",     "collector", "stores", "a",     "page",   "in",      "box",    "archive",
      "deflate", "window",    "match",  "chain", "folder", "note",    "import", "picture",
      "with",    "of",        "and",    "tree",  "header", "literal", "block",  "dynamic"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += kWords[rng() % std::size(kWords)];
    s += (rng() % 11 == 0) ? "\r\n" : " ";
  }
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

// Records of small integers and counters: typical structured binary data.
Bytes Binary(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  uint32_t counter = 0;
  while (b.size() < n) {
    const uint32_t fields[4] = {counter++, static_cast<uint32_t>(rng() % 16),
                                static_cast<uint32_t>(0xFFFF0000u | (rng() % 300)), 0};
    for (uint32_t f : fields) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(f >> (8 * i)));
    }
  }
  b.resize(n);
  return b;
}

// Text whose repeats sit at distances just below and beyond the window, so that matches
// cross every slide of the window.
Bytes FarRepeats(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b = RandomBytes(40000, seed);
  while (b.size() < n) {
    const size_t dist = 32000 + rng() % 1500;  // around the largest distance searched
    const size_t len = 3 + rng() % 300;
    const size_t from = b.size() - std::min(dist, b.size());
    for (size_t i = 0; i < len; ++i) b.push_back(b[from + i]);
    for (int i = 0; i < 20; ++i) b.push_back(static_cast<uint8_t>(rng()));
  }
  b.resize(n);
  return b;
}

// ---- round trips ----------------------------------------------------------------------------

struct Input {
  std::string name;
  Bytes bytes;
};

std::vector<Input> RoundTripInputs() {
  std::vector<Input> in = {
      {"empty", {}},
      {"one byte", {'x'}},
      {"two bytes", {0, 0}},
      {"three equal bytes", {7, 7, 7}},
      {"random 1000", RandomBytes(1000, 1)},
      {"random 1.5 MB", RandomBytes(1536 * 1024, 2)},
      {"100000 equal bytes", Bytes(100000, 'a')},
      {"short period",
       [] {
         Bytes b;
         for (int i = 0; i < 300000; ++i) b.push_back(static_cast<uint8_t>("abcab"[i % 5]));
         return b;
       }()},
      {"text 700 KB", Text(700 * 1024, 3)},
      {"binary 500 KB", Binary(500 * 1024, 4)},
      {"far repeats 1.2 MB", FarRepeats(1200 * 1024, 5)},
      {"text then random",
       [] {
         Bytes b = Text(150000, 6);
         Bytes r = RandomBytes(150000, 7);
         b.insert(b.end(), r.begin(), r.end());
         return b;
       }()},
  };
  // Sizes around the half window, the slide point and the whole window.
  for (size_t size :
       {32767u, 32768u, 32769u, 65273u, 65274u, 65275u, 65535u, 65536u, 65537u, 98304u}) {
    in.push_back({"text " + std::to_string(size), Text(size, static_cast<uint32_t>(size))});
    in.push_back(
        {"random " + std::to_string(size), RandomBytes(size, static_cast<uint32_t>(size))});
  }
  return in;
}

TEST(DeflateTest, EveryLevelInflatesToTheSource) {
  Deflater deflater;  // one per run, reused for every entry as the archive writer does
  for (const Input& input : RoundTripInputs()) {
    for (int level = 1; level <= 9; ++level) {
      const Compressed c = Compress(deflater, input.bytes, level);
      ExpectDecodes(c, input.bytes, input.name + " at level " + std::to_string(level));
    }
  }
}

// The output is a function of the level and the bytes alone: not of how the source hands
// them over, nor of what the same Deflater compressed before.
TEST(DeflateTest, OutputDependsOnlyOnLevelAndSource) {
  const Bytes text = FarRepeats(300000, 11);
  const Bytes other = RandomBytes(70000, 12);
  for (int level : {1, 3, 4, 6, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const Compressed fresh = Compress(text, level);
    for (size_t chunk : {1u, 7u, 261u, 4096u, 40000u}) {
      Deflater d;
      EXPECT_EQ(Compress(d, text, level, chunk).data, fresh.data) << "chunk " << chunk;
    }
    Deflater reused;
    Compress(reused, other, 9);
    EXPECT_EQ(Compress(reused, text, level).data, fresh.data) << "after another entry";
  }
}

// Levels with long chains skip candidates that cannot win (level 6 only while searches are
// frequent, switching back and forth as the data changes); the output must be exactly that of
// walking every candidate.
TEST(DeflateTest, SkippingSearchGivesTheSameOutput) {
  Bytes zero_runs;
  {
    std::mt19937 rng(71);
    while (zero_runs.size() < 400000) {
      zero_runs.insert(zero_runs.end(), rng() % 300, 0);
      for (int i = rng() % 12; i > 0; --i) zero_runs.push_back(static_cast<uint8_t>(rng() % 4));
    }
  }
  const Input inputs[] = {
      {"text", Text(600000, 72)},
      {"binary", Binary(400000, 73)},
      {"text, binary, text",
       [] {
         Bytes mixed = Text(300000, 75);
         const Bytes binary = Binary(300000, 76);
         mixed.insert(mixed.end(), binary.begin(), binary.end());
         const Bytes more_text = Text(300000, 77);
         mixed.insert(mixed.end(), more_text.begin(), more_text.end());
         return mixed;
       }()},
      {"far repeats", FarRepeats(500000, 74)},
      {"zero runs", zero_runs},
      {"100000 equal bytes", Bytes(100000, 'a')},
  };
  for (const Input& input : inputs) {
    for (int level : {6, 7, 8, 9}) {
      SCOPED_TRACE(input.name + " at level " + std::to_string(level));
      auto run = [&](bool allow) {
        DeflateEngine engine;
        engine.AllowSkippingSearch(allow);
        Bytes out;
        size_t pos = 0;
        engine.Deflate(
            level,
            [&](uint8_t* dest, size_t n) {
              const size_t take = std::min(n, input.bytes.size() - pos);
              std::copy_n(input.bytes.data() + pos, take, dest);
              pos += take;
              return take;
            },
            [&](const uint8_t* data, size_t n) { out.insert(out.end(), data, data + n); });
        return out;
      };
      EXPECT_TRUE(run(true) == run(false));
    }
  }
}

// ---- block structure ------------------------------------------------------------------------

struct Recorded {
  std::vector<DeflateBlockInfo> blocks;
  std::vector<std::pair<uint32_t, uint32_t>> items;  // (length, distance); literal (1, 0)
};

Recorded Record(const Bytes& source, int level, DeflateResult* result = nullptr) {
  Recorded rec;
  Deflater deflater;
  deflater.SetObservers([&](const DeflateBlockInfo& b) { rec.blocks.push_back(b); },
                        [&](uint32_t len, uint32_t dist) { rec.items.emplace_back(len, dist); });
  const Compressed c = Compress(deflater, source, level);
  ExpectDecodes(c, source, "recorded");
  if (result != nullptr) *result = c.result;
  return rec;
}

TEST(DeflateTest, EqualBytesAreTwoLiteralsAndMaximalMatchesInOneBlock) {
  const Bytes source(100000, 'a');
  DeflateResult result;
  const Recorded rec = Record(source, 6, &result);
  ASSERT_EQ(rec.blocks.size(), 1u);
  EXPECT_TRUE(rec.blocks[0].last);
  EXPECT_EQ(rec.blocks[0].source_bytes, 100000u);
  std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, 0}, {1, 0}};
  expected.insert(expected.end(), 387, {258, 1});
  expected.emplace_back(152, 1);
  EXPECT_EQ(rec.items, expected);
  EXPECT_EQ(result.compression_method, 8);
  EXPECT_LT(result.compressed_size, 1024u);
}

TEST(DeflateTest, ShortIncompressibleEntryIsStoredAsIs) {
  const Bytes source = RandomBytes(3000, 21);
  for (int level = 1; level <= 9; ++level) {
    SCOPED_TRACE(level);
    const Compressed c = Compress(source, level);
    EXPECT_EQ(c.result.compression_method, 0);
    EXPECT_EQ(c.result.compressed_size, source.size());
    EXPECT_EQ(c.data, source);
    EXPECT_EQ(c.result.speed_bits, Deflater::SpeedBits(level)) << "speed bits kept when stored";
  }
}

TEST(DeflateTest, EmptyEntryIsStoredTextWithNoBytes) {
  const Compressed c = Compress(Bytes{}, 6);
  EXPECT_EQ(c.result.compression_method, 0);
  EXPECT_EQ(c.result.compressed_size, 0u);
  EXPECT_EQ(c.result.internal_attributes, 1);
  EXPECT_TRUE(c.data.empty());
}

// A long incompressible entry stays deflated, as stored blocks of about 32 KB (32767 items, a
// few of them short matches) that each cost five bytes of framing (header bits padded to a byte,
// length and its complement).
TEST(DeflateTest, LongIncompressibleEntryIsStoredBlocks) {
  const Bytes source = RandomBytes(300000, 22);
  for (int level : {1, 6, 9}) {
    DeflateResult result;
    const Recorded rec = Record(source, level, &result);
    EXPECT_EQ(result.compression_method, 8);
    uint64_t covered = 0;
    for (const DeflateBlockInfo& b : rec.blocks) {
      EXPECT_EQ(b.type, 1);
      EXPECT_LE(b.source_bytes, 33000u);
      covered += b.source_bytes;
    }
    EXPECT_EQ(covered, source.size());
    EXPECT_EQ(result.compressed_size, source.size() + 5 * rec.blocks.size());
  }
}

TEST(DeflateTest, BlocksUseTheCheapestType) {
  struct Case {
    std::string name;
    Bytes source;
    int type;  // 1 stored, 2 fixed codes, 3 dynamic codes
  };
  const Case cases[] = {
      // Long enough that a stored copy would cost more than codes, too short for a table.
      {"short repetitive", Bytes(200, 'z'), 2},
      {"text", Text(20000, 31), 3},
      {"random in a larger entry", RandomBytes(100000, 32), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Recorded rec = Record(c.source, 6);
    ASSERT_FALSE(rec.blocks.empty());
    EXPECT_EQ(rec.blocks.front().type, c.type);
  }
}

// ---- code construction ----------------------------------------------------------------------

// Codes must be complete prefix codes within the length limit, and the reported cost must be
// what the lengths give. Fibonacci frequencies make the unlimited tree as deep as it gets.
TEST(DeflateTest, HuffmanCodesAreCompleteAndWithinTheLimit) {
  static const uint8_t kNoExtra[32] = {};
  struct Case {
    std::string name;
    std::vector<uint16_t> freq;
    int max_length;
  };
  std::vector<uint16_t> fib = {1, 1};
  while (fib.size() < 22) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
  std::vector<uint16_t> fib19(fib.begin(), fib.begin() + 19);
  std::vector<uint16_t> flat(30, 7);
  std::vector<uint16_t> one(30, 0);
  one[17] = 5;
  std::vector<uint16_t> none(30, 0);
  const Case cases[] = {
      {"fibonacci, limit 15", fib, 15}, {"fibonacci, limit 7", fib19, 7}, {"flat", flat, 15},
      {"a single symbol", one, 15},     {"no symbol", none, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint16_t> freq = c.freq;
    const int symbols = static_cast<int>(freq.size());
    const DeflateAlphabet alphabet = {symbols, c.max_length, symbols, kNoExtra, nullptr};
    std::vector<uint8_t> lengths(symbols);
    std::vector<uint16_t> codes(symbols);
    int64_t optimal = 0;
    int64_t fixed = 0;
    DeflateHuffman huffman;
    const int max_code =
        huffman.Build(alphabet, freq.data(), lengths.data(), codes.data(), optimal, fixed);
    int64_t kraft = 0;  // in units of 2^-max_length
    int64_t cost = 0;
    int used = 0;
    for (int n = 0; n < symbols; ++n) {
      ASSERT_LE(lengths[n], c.max_length);
      if (lengths[n] == 0) continue;
      ++used;
      EXPECT_LE(n, max_code);
      kraft += int64_t{1} << (c.max_length - lengths[n]);
      if (n < static_cast<int>(c.freq.size())) cost += int64_t{c.freq[n]} * lengths[n];
    }
    EXPECT_GE(used, 2) << "a code always has two symbols";
    EXPECT_EQ(kraft, int64_t{1} << c.max_length) << "code is not complete";
    EXPECT_EQ(optimal, cost) << "cost of the added stand-in symbols is not taken off";
    // Codes are distinct prefixes: no code is the start of another (compared bit-reversed).
    for (int a = 0; a < symbols; ++a) {
      for (int b = 0; b < symbols; ++b) {
        if (a == b || lengths[a] == 0 || lengths[b] == 0 || lengths[a] > lengths[b]) continue;
        const unsigned mask = (1u << lengths[a]) - 1;
        EXPECT_NE(codes[a], codes[b] & mask) << a << " is a prefix of " << b;
      }
    }
  }
}

// ---- header fields --------------------------------------------------------------------------

TEST(DeflateTest, SpeedBitsFollowTheLevel) {
  const uint16_t expected[10] = {0, 4, 4, 0, 0, 0, 0, 0, 2, 2};
  const Bytes source = Text(5000, 41);
  for (int level = 1; level <= 9; ++level) {
    EXPECT_EQ(Deflater::SpeedBits(level), expected[level]) << level;
    EXPECT_EQ(Compress(source, level).result.speed_bits, expected[level]) << level;
  }
}

// Literals only (no three-byte sequence repeats), `ascii` of them from 7-127 and `bin` from
// 0-6 and 128-255, in random order.
Bytes LiteralMix(int ascii, int bin, uint32_t seed) {
  std::mt19937 rng(seed);
  for (;;) {
    Bytes b;
    for (int i = 0; i < ascii; ++i) b.push_back(static_cast<uint8_t>(7 + rng() % 121));
    for (int i = 0; i < bin; ++i) {
      const unsigned v = rng() % 135;
      b.push_back(static_cast<uint8_t>(v < 7 ? v : 121 + v));
    }
    std::shuffle(b.begin(), b.end(), rng);
    std::vector<bool> seen(1 << 24);
    bool repeat = false;
    for (size_t i = 0; i + 2 < b.size() && !repeat; ++i) {
      const uint32_t key = b[i] << 16 | b[i + 1] << 8 | b[i + 2];
      repeat = seen[key];
      seen[key] = true;
    }
    if (!repeat) return b;
  }
}

TEST(DeflateTest, TextOrBinaryIsJudgedOnTheFirstBlock) {
  // The text part alone fills a block (32767 items), so the random part starts a new one.
  Bytes text_first = Text(1 << 20, 51);
  const Bytes random = RandomBytes(200000, 52);
  Bytes random_first = random;
  random_first.insert(random_first.end(), text_first.begin(), text_first.end());
  text_first.insert(text_first.end(), random.begin(), random.end());
  struct Case {
    std::string name;
    Bytes source;
    uint16_t verdict;
  };
  const Case cases[] = {
      {"ascii letters", Text(50000, 53), 1},
      {"bin exactly a quarter of ascii", LiteralMix(400, 100, 54), 1},
      {"bin one more than a quarter", LiteralMix(400, 101, 55), 0},
      {"random bytes", RandomBytes(50000, 56), 0},
      {"text first, random later", text_first, 1},
      {"random first, text later", random_first, 0},
  };
  for (const Case& c : cases) {
    for (int level : {1, 6}) {
      SCOPED_TRACE(c.name + " at level " + std::to_string(level));
      const Compressed out = Compress(c.source, level);
      EXPECT_EQ(out.result.internal_attributes, c.verdict);
      ExpectDecodes(out, c.source, c.name);
    }
  }
}

// ---- failures -------------------------------------------------------------------------------

TEST(DeflateTest, LevelOutsideOneToNineIsRefused) {
  Deflater deflater;
  auto read = [](uint8_t*, size_t) -> size_t { return 0; };
  auto write = [](const uint8_t*, size_t) {};
  for (int level : {-1, 0, 10}) {
    EXPECT_THROW(deflater.Deflate(level, read, write), Exception) << level;
  }
}

// A write routine that fails (a full disk) ends the entry with its exception; the same Deflater
// then compresses the next entry exactly as a fresh one would.
TEST(DeflateTest, WriteFailureReachesTheCallerAndLeavesTheDeflaterUsable) {
  const Bytes source = Text(400000, 61);
  Deflater deflater;
  size_t pos = 0;
  auto read = [&](uint8_t* dest, size_t n) {
    const size_t take = std::min(n, source.size() - pos);
    std::copy_n(source.data() + pos, take, dest);
    pos += take;
    return take;
  };
  size_t written = 0;
  auto write = [&](const uint8_t*, size_t n) {
    if (written + n > 5000) throw std::runtime_error("Not enough room to write archive");
    written += n;
  };
  EXPECT_THROW(deflater.Deflate(6, read, write), std::runtime_error);
  EXPECT_EQ(Compress(deflater, source, 6).data, Compress(source, 6).data);
}

}  // namespace
}  // namespace scoop::zip
