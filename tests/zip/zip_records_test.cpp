// Records, lists, streams and checksums of the archive layer.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "platform/dos_time.h"
#include "platform/file.h"
#include "platform/little_endian.h"
#include "zip/buffered_file_stream.h"
#include "zip/crc32.h"
#include "zip/end_central.h"
#include "zip/object_list.h"
#include "zip/sorted_object_list.h"
#include "zip/sorted_zip.h"
#include "zip/zip_errors.h"
#include "zip/zip_format.h"
#include "zip/zip_header_info.h"
#include "zip_test_util.h"

namespace scoop::zip {
using namespace scoop::platform;
namespace {

using testing::Core;
using testing::ReadFileBytes;
using testing::TempDirTest;
using testing::WriteFileBytes;

// Packs a DOS date-time: years since 1980 in bits 25-31, month 21-24, day 16-20, hour 11-15,
// minute 5-10 and halved seconds 0-4; nothing is range-checked, so tests can build bad fields.
// E.g. Dos(2020, 5, 17, 13, 45, 30) has year field 40 and second field 15.
uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<uint32_t>(year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) |
         (minute << 5) | (second / 2);
}

// Checks fixed CRC-32 values and that feeding the register in two pieces gives the same result as
// one pass.
TEST(Crc32Test, KnownValuesAndPieces) {
  struct Case {
    std::string data;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
  };
  for (const auto& c : cases) {
    // Crc32Of returns the finished value; UpdateCrc32 returns the running register, which is
    // complemented below before comparing.
    EXPECT_EQ(Crc32Of(c.data.data(), c.data.size()), c.crc) << c.data;
    // Fed in pieces of every split, the register gives the same result.
    for (size_t split = 0; split <= c.data.size(); ++split) {
      uint32_t reg = UpdateCrc32(kCrc32Start, c.data.data(), split);
      reg = UpdateCrc32(reg, c.data.data() + split, c.data.size() - split);
      EXPECT_EQ(~reg, c.crc) << c.data << " split " << split;
    }
  }
}

// ValidDosTime clamps each field into its range independently and leaves valid fields alone.
TEST(DosTimeTest, ClampsFieldByField) {
  struct Case {
    uint32_t in;
    uint32_t out;
  } cases[] = {
      {Dos(2020, 5, 17, 13, 45, 30), Dos(2020, 5, 17, 13, 45, 30)},  // valid: unchanged
      {Dos(2020, 5, 17, 31, 45, 30), Dos(2020, 5, 17, 23, 45, 30)},  // hour 31 -> 23
      {Dos(2020, 0, 17, 13, 45, 30), Dos(2020, 1, 17, 13, 45, 30)},  // month 0 -> January
      {Dos(2020, 15, 17, 13, 45, 30), Dos(2020, 12, 17, 13, 45, 30)},
      {Dos(2020, 5, 0, 13, 45, 30), Dos(2020, 5, 1, 13, 45, 30)},
      {Dos(2020, 5, 17, 13, 63, 30), Dos(2020, 5, 17, 13, 59, 30)},
      {Dos(2020, 5, 17, 13, 45, 0) | 30, Dos(2020, 5, 17, 13, 45, 58)},  // 60 s -> 58 (29)
      {Dos(2105, 5, 17, 13, 45, 30), Dos(2099, 5, 17, 13, 45, 30)},
  };
  // std::hex prints the failing packed input in hex.
  for (const auto& c : cases) EXPECT_EQ(ValidDosTime(c.in), c.out) << std::hex << c.in;
  // An impossible day of the month survives clamping and converts to "now".
  int64_t now = std::time(nullptr);
  // 31 February survives clamping because 31 is a valid day field, but no such date exists;
  // CalendarTimeOf then returns the current time, compared within 5 seconds.
  EXPECT_NEAR(CalendarTimeOf(Dos(2021, 2, 31, 0, 0, 0)), now, 5);
}

// SetDirectory adds a trailing backslash when missing, and FileNameLength counts directory plus
// name: "abc\" (4) + "file.txt" (8) = 12; an empty directory stays empty, giving 8.
TEST(ZipHeaderInfoTest, NameSettersKeepLengthInStep) {
  ZipHeaderInfo h;
  h.SetDirectory("abc");
  EXPECT_EQ(h.Directory(), "abc\\");
  h.SetFileName("file.txt");
  EXPECT_EQ(h.FileNameLength(), 12);
  h.SetDirectory("");
  EXPECT_EQ(h.Directory(), "");
  EXPECT_EQ(h.FileNameLength(), 8);
  // A directory already ending in a backslash gets no second one.
  h.SetDirectory("x\\y\\");
  EXPECT_EQ(h.Directory(), "x\\y\\");
  // StoredName is the form written to the archive, backslashes turned into forward slashes.
  EXPECT_EQ(h.StoredName(), "x/y/file.txt");

  // SetFromStoredName splits after the last "/" and turns the directory back to backslash form; a
  // name without "/" gets an empty directory.
  h.SetFromStoredName("dir/sub/file.txt");
  EXPECT_EQ(h.Directory(), "dir\\sub\\");
  EXPECT_EQ(h.FileName(), "file.txt");
  h.SetFromStoredName("plain.txt");
  EXPECT_EQ(h.Directory(), "");
  EXPECT_EQ(h.FileName(), "plain.txt");
  EXPECT_EQ(h.FileNameLength(), 9);
}

// Copying a header carries its comment only when it has text: an empty comment set on purpose
// still counts for HasComment on the source, but the copy drops it while keeping the name.
TEST(ZipHeaderInfoTest, AssignCopiesCommentOnlyWhenNonEmpty) {
  ZipHeaderInfo a;
  a.SetFileName("n");
  a.SetFileComment(std::string_view("note"));
  ZipHeaderInfo b(a);
  ASSERT_TRUE(b.FileComment().has_value());
  EXPECT_EQ(*b.FileComment(), "note");
  a.SetFileComment(std::string_view(""));
  EXPECT_TRUE(a.HasComment());
  ZipHeaderInfo c(a);
  EXPECT_FALSE(c.HasComment());
  EXPECT_EQ(c.FileName(), "n");
}

class HeaderStreamTest : public TempDirTest {};

TEST_F(HeaderStreamTest, HeadersRoundTripAndFailuresRewind) {
  std::string path = Core(Path("h.bin"));
  ZipHeaderInfo h;
  // Given without a trailing backslash; the setter adds it, so the stored name is
  // "dir/sub/file.txt", 16 bytes.
  h.SetDirectory("dir\\sub");
  h.SetFileName("file.txt");
  h.SetLastModDateTime(Dos(2019, 5, 1, 31, 0, 0));  // hour 31 is clamped on reading
  h.SetCrc32(0x12345678);
  h.SetCompressedSize(10);
  h.SetUncompressedSize(20);
  h.SetExternalAttributes(0x21);
  h.SetFileComment(std::string_view("remark"));
  {
    BufferedFileStream out(File::Create(path));
    out.Write("PREFIX", 6);
    h.WriteLocalHeader(out);
    // WriteLocalHeader records where its header starts in the stream, here after the 6 prefix
    // bytes.
    EXPECT_EQ(h.LocalHeaderOffset(), 6u);
    h.WriteCentralHeader(out);
    ASSERT_TRUE(out.Close());
  }
  std::string bytes = ReadFileBytes(Path("h.bin"));
  // Prefix 6 + local fixed part 30 + name 16 + central fixed part 46 + name 16 + comment "remark"
  // 6; neither header has extra fields.
  ASSERT_EQ(bytes.size(), 6u + 30 + 16 + 46 + 16 + 6);
  // The name follows the local header's 30 fixed bytes, at 6 + 30 = 36.
  EXPECT_EQ(bytes.substr(36, 16), "dir/sub/file.txt");
  // The central header starts at 6 + 30 + 16 = 52; its extra field length sits 30 bytes into it.
  EXPECT_EQ(
      platform::little_endian::Get16(reinterpret_cast<const uint8_t*>(bytes.data()) + 52 + 30), 0)
      << "central extra length is always written as 0";

  BufferedFileStream in(File::Open(path, FileAccess::kRead, FileShare::kDenyWrite));
  ZipHeaderInfo local, central;
  // The bytes at 0 are the prefix; the failed read puts the stream back at 0 so the caller can try
  // elsewhere.
  EXPECT_FALSE(central.ReadCentralHeader(in)) << "not a central header at 0";
  EXPECT_EQ(in.Position(), 0);
  in.Seek(6, SeekOrigin::kBegin);
  ASSERT_TRUE(local.ReadLocalHeader(in));
  EXPECT_EQ(local.FullName(), "dir\\sub\\file.txt");
  EXPECT_EQ(local.LocalHeaderOffset(), 6u);
  // Reading clamps the date, so hour 31 comes back as 23.
  EXPECT_EQ(local.LastModDateTime(), ValidDosTime(h.LastModDateTime()));
  // Taken before the read so CentralHeaderOffset can be compared with where the header really
  // began.
  int64_t central_at = in.Position();
  ASSERT_TRUE(central.ReadCentralHeader(in));
  EXPECT_EQ(central.FullName(), "dir\\sub\\file.txt");
  EXPECT_EQ(central.Crc32(), 0x12345678u);
  EXPECT_EQ(central.CompressedSize(), 10u);
  EXPECT_EQ(central.UncompressedSize(), 20u);
  EXPECT_EQ(central.ExternalAttributes(), 0x21u);
  EXPECT_EQ(central.FileCommentLength(), 6);
  // Only the comment length is read; the text is not loaded, so HasComment stays false until it is
  // fetched.
  EXPECT_FALSE(central.HasComment()) << "comments are fetched on demand";
  EXPECT_EQ(central.CentralHeaderOffset(), static_cast<uint32_t>(central_at));
  // The read consumed the header, its name and the 6 comment bytes, leaving the stream at the end
  // of the file.
  EXPECT_EQ(in.Position(), static_cast<int64_t>(bytes.size()));
}

TEST_F(HeaderStreamTest, TruncatedHeadersFailWithoutMovingTheStream) {
  std::string path = Core(Path("t.bin"));
  ZipHeaderInfo h;
  h.SetFileName("some-name.txt");
  {
    BufferedFileStream out(File::Create(path));
    h.WriteCentralHeader(out);
    out.Close();
  }
  std::string full = ReadFileBytes(Path("t.bin"));
  // Cuts at 0 (empty), 10, 45 (one short of the 46 fixed bytes), 46 (fixed part without the name)
  // and one byte short of the whole; each read must fail and leave the position at 0.
  for (size_t cut : {size_t{0}, size_t{10}, size_t{45}, size_t{46}, full.size() - 1}) {
    WriteFileBytes(Path("t.bin"), full.substr(0, cut));
    BufferedFileStream in(File::Open(path, FileAccess::kRead, FileShare::kDenyWrite));
    ZipHeaderInfo r;
    EXPECT_FALSE(r.ReadCentralHeader(in)) << cut;
    EXPECT_EQ(in.Position(), 0) << cut;
  }
}

// Builds end records by hand and looks them up in a file.
class EndCentralTest : public TempDirTest {
 protected:
  // An end record with the given counts and comment.
  static std::string Record(uint16_t entries, uint32_t offset, const std::string& comment) {
    // 22 bytes, the fixed size of the end record; disk numbers and central size stay zero.
    std::string r(22, '\0');
    auto* p = reinterpret_cast<uint8_t*>(r.data());
    platform::little_endian::Put32(p, format::kEndCentralSignature);
    // Entries on this disk at 8 and total entries at 10 both get the count; the central offset
    // goes at 16 and the comment length at 20.
    platform::little_endian::Put16(p + 8, entries);
    platform::little_endian::Put16(p + 10, entries);
    platform::little_endian::Put32(p + 16, offset);
    platform::little_endian::Put16(p + 20, static_cast<uint16_t>(comment.size()));
    return r + comment;
  }
  // nullopt when no record is found; otherwise the comment is loaded too, so callers can check it.
  std::optional<EndCentral> Find(const std::string& bytes) {
    WriteFileBytes(Path("e.bin"), bytes);
    BufferedFileStream in(
        File::Open(Core(Path("e.bin")), FileAccess::kRead, FileShare::kDenyWrite));
    EndCentral e;
    if (!e.FindEndCentral(in)) return std::nullopt;
    e.LoadZipComment(in);
    return e;
  }
};

TEST_F(EndCentralTest, LocatesTheRecord) {
  // An empty file passes, while 1 to 21 bytes cannot hold a record and fail, as do 5000 bytes with
  // no signature.
  EXPECT_TRUE(Find("").has_value()) << "an empty file is an empty archive";
  for (size_t n = 1; n < 22; ++n) EXPECT_FALSE(Find(std::string(n, 'P')).has_value()) << n;
  EXPECT_FALSE(Find(std::string(5000, 'x')).has_value());

  auto plain = Find("data" + Record(3, 77, ""));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->TotalEntries(), 3);
  EXPECT_EQ(plain->CentralOffset(), 77u);
  // RecordOffset is where the signature begins, after the 4 bytes of "data".
  EXPECT_EQ(plain->RecordOffset(), 4);

  // 65535 is the longest comment a 16-bit length allows, so the search must reach 65535 + 22 bytes
  // back from the end.
  std::string longest(65535, 'c');
  auto with_comment = Find(std::string(100, 'z') + Record(2, 9, longest));
  ASSERT_TRUE(with_comment);
  EXPECT_EQ(with_comment->ZipCommentLength(), 65535);
  EXPECT_EQ(*with_comment->ZipComment(), longest);
  // The comment starts after the 100 filler bytes and the 22-byte record.
  EXPECT_EQ(with_comment->ZipCommentOffset(), 100u + 22);

  // A copy of the signature inside the comment, nearer the end, is taken as the record.
  std::string fake = Record(9, 1234, "");
  // The real record says 1 entry at offset 0, but the fake one inside its comment ends 2 bytes
  // from the end with comment length 0, and the search takes its 9 entries at 1234.
  auto faked = Find(Record(1, 0, "ab" + fake + "cd"));
  ASSERT_TRUE(faked);
  EXPECT_EQ(faked->TotalEntries(), 9);
  EXPECT_EQ(faked->CentralOffset(), 1234u);
}

// Sets the fields, writes the record and reads it back through Find.
TEST_F(EndCentralTest, WriteThenFindRoundTrips) {
  EndCentral e;
  e.SetTotalEntries(4);
  e.SetEntriesThisDisk(4);
  e.SetCentralSize(300);
  e.SetCentralOffset(1000);
  e.SetZipComment(std::string_view("archive note"));
  std::string path = Core(Path("w.bin"));
  {
    BufferedFileStream out(File::Create(path));
    e.Write(out);
    out.Close();
  }
  auto found = Find(ReadFileBytes(Path("w.bin")));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->TotalEntries(), 4);
  EXPECT_EQ(found->CentralSize(), 300u);
  EXPECT_EQ(found->CentralOffset(), 1000u);
  EXPECT_EQ(*found->ZipComment(), "archive note");
}

// --- Sorted lists ---------------------------------------------------------------------------

std::unique_ptr<ZipHeaderInfo> Entry(const std::string& dir, const std::string& name,
                                     uint32_t compressed, uint32_t uncompressed, uint32_t date,
                                     uint32_t offset) {
  // Returns a heap header the caller owns; the sorted lists in these tests get raw pointers to it.
  auto e = std::make_unique<ZipHeaderInfo>();
  e->SetDirectory(dir);
  e->SetFileName(name);
  e->SetCompressedSize(compressed);
  e->SetUncompressedSize(uncompressed);
  e->SetLastModDateTime(date);
  e->SetLocalHeaderOffset(offset);
  return e;
}

// ByNone gives the same string as ByName here, not insertion order; it also matches the header
// offsets B 0, d 100, c 200, e 300, a 400. Size modes run largest first, e.g. by uncompressed size
// c 200, then a, B, e at 100 as inserted, d 0 last.
TEST(SortedZipTest, EachModeOrdersAsDocumented) {
  // Tags are the file names; insertion order a, B, c, d, e.
  std::vector<std::unique_ptr<ZipHeaderInfo>> items;
  items.push_back(Entry("z\\", "a", 50, 100, Dos(2001, 1, 1, 0, 0, 0), 400));
  items.push_back(Entry("", "B", 10, 100, Dos(2005, 1, 1, 0, 0, 0), 0));
  items.push_back(Entry("y\\", "c", 50, 200, Dos(2005, 1, 1, 0, 0, 0), 200));
  // Date 0 does not decode; ByDate puts it after a from 2001.
  items.push_back(Entry("", "d", 0, 0, 0, 100));  // undecodable date, empty entry
  items.push_back(Entry("Y\\", "e", 99, 100, Dos(2003, 1, 1, 0, 0, 0), 300));
  struct Case {
    ZipSortMode mode;
    std::string order;
  } cases[] = {
      {ZipSortMode::ByName, "Bdcea"},
      {ZipSortMode::ByFileName, "aBcde"},
      // "" ties with "" and "y\" with "Y\": a later equal entry goes first.
      {ZipSortMode::ByDirectoryName, "dBeca"},
      {ZipSortMode::ByDate, "Bcead"},  // newest first; tie B/c in insertion order
      {ZipSortMode::ByCompressedSize, "eacBd"},
      {ZipSortMode::ByUnCompressedSize, "caBed"},
      {ZipSortMode::ByRate, "eacBd"},
      {ZipSortMode::ByNone, "Bdcea"},
  };
  for (const auto& c : cases) {
    // kAccept keeps equal entries; false leaves ownership with the vector, so the list frees
    // nothing.
    SortedZip list(c.mode, Duplicates::kAccept, false);
    for (auto& item : items) list.Add(item.get());
    std::string order;
    for (int i = 0; i < list.Count(); ++i) order += list.Items(i)->FileName();
    EXPECT_EQ(order, c.order) << static_cast<int>(c.mode);
  }
}

TEST(SortedZipTest, DuplicatePoliciesAndListErrors) {
  auto first = Entry("", "Name.txt", 0, 0, 0, 0);
  auto second = Entry("", "name.TXT", 0, 0, 0, 10);

  SortedZip ignore(ZipSortMode::ByName, Duplicates::kIgnore, false);
  ignore.Add(first.get());
  // kIgnore refuses the second name, equal ignoring case, with -1, and only the first stays.
  EXPECT_EQ(ignore.Add(second.get()), -1);
  EXPECT_EQ(ignore.Count(), 1);

  SortedZip accept(ZipSortMode::ByName, Duplicates::kAccept, false);
  accept.Add(first.get());
  accept.Add(second.get());
  ASSERT_EQ(accept.Count(), 2);
  EXPECT_EQ(accept.Items(0), second.get()) << "an equal item goes before the first equal one";
  EXPECT_EQ(accept.IndexOf(first.get()), 1);

  // kError throws on the duplicate; Put is refused in any sorted list, Items reports an
  // out-of-range index, and Neighbour throws for an item not in the list.
  SortedZip error(ZipSortMode::ByName, Duplicates::kError, false);
  error.Add(first.get());
  try {
    error.Add(second.get());
    FAIL() << "duplicate accepted";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Duplicate Object index");
  }
  try {
    error.Put(0, second.get());
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Cannot <Put> an Object in a sorted list!");
  }
  try {
    error.Items(1);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1)");
  }
  // first is the only item, so it has no neighbour that way and nullptr comes back instead of an
  // error.
  EXPECT_EQ(error.Neighbour(first.get(), true), nullptr);
  try {
    error.Neighbour(second.get(), true);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "tObject ZipHeaderInfo not in item list");
  }
}

TEST(SortedZipTest, CapacityStopsAt65520Entries) {
  // An owning ByNone list; offsets 0..65519 are all distinct, so no added entry is equal to
  // another.
  SortedZip list(ZipSortMode::ByNone, Duplicates::kAccept, true);
  std::vector<int> capacities;
  for (uint32_t i = 0; i < 65520; ++i) {
    auto e = std::make_unique<ZipHeaderInfo>();
    e->SetLocalHeaderOffset(i);
    list.Add(e.release());
    // Records the capacity each time it changes, up to the first five values.
    if (capacities.size() < 5 && (capacities.empty() || capacities.back() != list.Capacity())) {
      capacities.push_back(list.Capacity());
    }
  }
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 16, 32, 48}));
  EXPECT_EQ(list.Count(), 65520);
  auto extra = std::make_unique<ZipHeaderInfo>();
  extra->SetLocalHeaderOffset(70000);
  EXPECT_THROW(list.Add(extra.get()), EListError);
  EXPECT_EQ(list.Count(), 65520);
}

// An item handed to an owning list is never lost: what the list refuses - because it is full,
// or a duplicate a sorted list ignores - is freed, and what it takes is freed with the list.
struct Counted {
  // Counts live instances in a static counter, so the test can see whether a list freed an item.
  explicit Counted(int key) : key(key) { ++alive; }
  ~Counted() { --alive; }
  int key;
  static inline int alive = 0;
};

// An owning sorted list that ignores duplicates, keyed on key; Compare returns the difference of
// keys, negative, zero or positive.
class SortedCounted : public SortedObjectList<Counted> {
 public:
  SortedCounted() : SortedObjectList<Counted>(Duplicates::kIgnore, true) {}

 protected:
  int Compare(const Counted* a, const Counted* b) const override { return a->key - b->key; }
};

TEST(ObjectListTest, AnOwningListFreesWhatItRefusesAndWhatItHolds) {
  {
    ObjectList<Counted> full(true);
    // Filled to the 65520 limit; the next Adopt throws, and the refused item must be destroyed,
    // leaving the count unchanged.
    for (int i = 0; i < 65520; ++i) full.Adopt(std::make_unique<Counted>(i));
    EXPECT_EQ(Counted::alive, 65520);
    EXPECT_THROW(full.Adopt(std::make_unique<Counted>(-1)), EListError);
    EXPECT_EQ(Counted::alive, 65520) << "the refused item leaked";

    SortedCounted sorted;
    // Adopt returns the index taken, 0 for the first; the equal key gets -1 and is freed, so only
    // one more is alive: 65520 + 1.
    EXPECT_EQ(sorted.Adopt(std::make_unique<Counted>(7)), 0);
    EXPECT_EQ(sorted.Adopt(std::make_unique<Counted>(7)), -1);
    EXPECT_EQ(sorted.Count(), 1);
    EXPECT_EQ(Counted::alive, 65521);
  }
  // Leaving the block destroys both lists, which free every item they hold.
  EXPECT_EQ(Counted::alive, 0);
}

// --- Buffered stream ------------------------------------------------------------------------

class BufferedStreamTest : public TempDirTest {};

// Random reads, writes and seeks against an in-memory model: buffering must never change
// what lands in the file or what is read back.
TEST_F(BufferedStreamTest, MatchesAPlainModelUnderMixedOperations) {
  std::string path = Core(Path("s.bin"));
  std::string model;
  int64_t pos = 0;
  // A fixed seed makes a failure repeat with the same steps.
  std::mt19937 rng(7);
  {
    BufferedFileStream s(File::Create(path));
    for (int step = 0; step < 3000; ++step) {
      // op 0-3 writes, 4-7 reads, 8 seeks from the start and 9 checks the size and seeks from the
      // end; sizes are mostly under 300, one draw in three up to 20000.
      int op = rng() % 10;
      size_t n = (rng() % 3 == 0) ? rng() % 20000 : rng() % 300;
      if (op < 4) {
        std::string data = testing::RandomBytes(n, rng());
        ASSERT_EQ(s.Write(data.data(), n), n);
        // A write running past the end extends the model to pos + n before the bytes are replaced.
        if (model.size() < pos + n) model.resize(pos + n);
        model.replace(pos, n, data);
        pos += n;
      } else if (op < 8) {
        std::string got(n, '\0');
        size_t r = s.Read(got.data(), n);
        // A read returns what lies between pos and the end, 0 at the end: with 100 bytes, pos 90
        // and n 50 it returns 10.
        size_t expect = pos < static_cast<int64_t>(model.size())
                            ? std::min(n, model.size() - static_cast<size_t>(pos))
                            : 0;
        ASSERT_EQ(r, expect) << "step " << step;
        ASSERT_EQ(got.substr(0, r), model.substr(pos, r)) << "step " << step;
        pos += r;
      } else if (op == 8) {
        // Targets 0 through the size inclusive, so a seek to the very end is covered.
        pos = model.empty() ? 0 : rng() % (model.size() + 1);
        ASSERT_EQ(s.Seek(pos, SeekOrigin::kBegin), pos);
      } else {
        ASSERT_EQ(s.Size(), static_cast<int64_t>(model.size()));
        int64_t back = model.empty() ? 0 : rng() % (model.size() + 1);
        // A seek from the end takes a negative offset; back 0 lands on the end.
        ASSERT_EQ(s.Seek(-back, SeekOrigin::kEnd), static_cast<int64_t>(model.size()) - back);
        pos = model.size() - back;
      }
      ASSERT_EQ(s.Position(), pos) << "step " << step;
    }
    ASSERT_TRUE(s.Close());
  }
  // After Close the file must equal the model, so every buffered write reached the disk.
  EXPECT_EQ(ReadFileBytes(Path("s.bin")), model);
}

// Writes to /dev/full fail for lack of space; three buffers of data force flushes, so Write
// returns fewer bytes than asked.
TEST_F(BufferedStreamTest, FullDiskShowsAsShortWrite) {
  auto full = File::TryOpen("/dev/full", FileAccess::kWrite, FileShare::kDenyNone);
  if (!full) GTEST_SKIP() << "no /dev/full";
  BufferedFileStream s(std::move(*full));
  std::string data(3 * BufferedFileStream::kBufferSize, 'x');
  EXPECT_LT(s.Write(data.data(), data.size()), data.size());
  // The small write can sit in the buffer; FlushBuffer then reports the failure as false.
  s.Write("abc", 3);
  EXPECT_FALSE(s.FlushBuffer());
}

}  // namespace
}  // namespace scoop::zip
