// Archives checked against independent tools: what we write must satisfy unzip and Python's
// zipfile; what Info-ZIP zip and Python write must be read and carried over unchanged.
#include <gtest/gtest.h>

#include "zip/zip_writer.h"
#include "zip_test_util.h"

namespace scoop::zip {
using namespace scoop::platform;
namespace {

using testing::CommandResult;
using testing::Core;

using testing::Quote;
using testing::ReadFileBytes;
using testing::RunCommand;
using testing::WriteFileBytes;

// Prints, for each entry: name, comment, CRC, date, compressed size, method, and the SHA-256 of
// both the raw stored bytes (taken from behind the local header) and the decompressed data;
// then the archive comment. Python's zipfile checks each CRC while reading.
constexpr char kDescribe[] = R"PY(
import hashlib, struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[1], 'rb') as raw:
    for i in z.infolist():
        raw.seek(i.header_offset)
        h = raw.read(30)
        n, e = struct.unpack('<HH', h[26:30])
        raw.seek(i.header_offset + 30 + n + e)
        stored = hashlib.sha256(raw.read(i.compress_size)).hexdigest()
        data = hashlib.sha256(z.read(i.filename)).hexdigest()
        print(i.filename, i.comment.decode('latin-1'), '%08x' % i.CRC, i.date_time,
              i.compress_size, i.compress_type, stored, data, sep='|')
    print('archive comment|' + z.comment.decode('latin-1'))
)PY";

// Fixture whose helpers run outside tools on archives in the test folder; failures are recorded
// with EXPECT, so a test goes on and the tool's output is shown with the failure.
class ZipInteropTest : public testing::TempDirTest {
 protected:
  // Writes the Python script into the test folder and runs it with stderr merged into stdout, so a
  // CRC mismatch or unreadable archive shows in the returned text as well as in the status; the
  // result is one "|"-separated line per entry, then the archive comment line.
  std::string Describe(const std::string& archive) {
    WriteFileBytes(Path("describe.py"), kDescribe);
    CommandResult described = RunCommand("python3 " + Quote(Path("describe.py").string()) + " " +
                                         Quote(archive) + " 2>&1");
    EXPECT_EQ(described.status, 0) << described.output;
    return described.output;
  }
  // unzip -t checks every entry's data against its CRC; exit status 0 means every entry passed.
  void ExpectUnzipTestPasses(const std::string& archive) {
    CommandResult tested = RunCommand("unzip -t " + Quote(archive) + " 2>&1");
    EXPECT_EQ(tested.status, 0) << tested.output;
  }
  // Adds files to an archive with our writer.
  int AddTo(const std::string& archive, const std::vector<std::string>& files, int level = 6) {
    // A fresh writer for each call, so nothing carries over between updates; Zip returns the
    // number of entries added, checked as 1 in the carry-over test.
    ZipWriter w;
    // The writer takes core-form "Z:\..." paths, so the host path is converted first.
    w.SetZipName(Core(archive));
    w.SetPackLevel(level);
    for (const auto& f : files) w.FilesList().Add(f);
    return w.Zip();
  }
};

// The five sources cover text that compresses well, large and small random data, an empty file and
// one repeated byte, each zipped at levels 0, 1, 6 and 9.
TEST_F(ZipInteropTest, ArchivesWeWriteReadBackEverywhere) {
  struct Source {
    std::string name;
    std::string bytes;
  } sources[] = {
      {"text.txt",
       [] {
         std::string s;
         // i*7%101 scrambles the numbers 0..100, e.g. i=15 gives 105%101=4, so lines repeat but
         // not in a single run.
         for (int i = 0; i < 3000; ++i) s += "line " + std::to_string(i * 7 % 101) + " of text\n";
         return s;
       }()},
      {"random.bin", testing::RandomBytes(200000, 11)},
      {"small-random.bin", testing::RandomBytes(300, 12)},
      {"empty.dat", ""},
      {"same.bin", std::string(100000, 'q')},
  };
  // Level 0 is expected to store data without compression, checked by the method field below.
  for (int level : {0, 1, 6, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    std::string archive = Path("out" + std::to_string(level) + ".zip").string();
    ZipWriter w;
    w.SetZipName(Core(archive));
    w.SetPackLevel(level);
    // A fixed modification time lets the expected DOS date be computed below from the same value.
    std::time_t when = 1600000000;
    for (const auto& s : sources) w.FilesList().Add(MakeFile("src/" + s.name, s.bytes, when));
    // Each entry gets its source's core path as comment; the lookup by "name|core path|" below
    // proves comments reach the archive.
    w.OnStartZip = [](ZipWriter&, const std::string& f, ZipHeaderInfo& h, bool&) {
      h.SetFileComment(std::string_view(f));
    };
    // All five sources count as added, the empty one included.
    ASSERT_EQ(w.Zip(), 5);
    ExpectUnzipTestPasses(archive);
    std::string listing = Describe(archive);
    // DOS times hold local time in two-second steps, so the expected tuple uses localtime_r and
    // rounds seconds down to even, e.g. 13 becomes 12, in the form Python prints date_time.
    std::tm tm{};
    ::localtime_r(&when, &tm);
    char date[64];
    std::snprintf(date, sizeof date, "(%d, %d, %d, %d, %d, %d)", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec / 2 * 2);
    for (const auto& s : sources) {
      // sha256sum prints the hash and then the path; cut keeps the 64 hex digits plus the line's
      // newline, which pop_back removes.
      std::string data_hash =
          RunCommand("sha256sum " + Quote(Path("src/" + s.name).string()) + " | cut -c1-64").output;
      data_hash.pop_back();
      // Entries carry the bare file name with no directory, followed by the comment set by the
      // handler.
      std::string line_start = s.name + "|" + Core(Path("src/" + s.name)) + "|";
      size_t at = listing.find(line_start);
      ASSERT_NE(at, std::string::npos) << listing;
      std::string line = listing.substr(at, listing.find('\n', at) - at);
      EXPECT_NE(line.find(date), std::string::npos) << line;
      // The hash of the decompressed data is compared, so the check holds whatever the level
      // chose.
      EXPECT_NE(line.find("|" + data_hash), std::string::npos) << line;
      if (level == 0) {
        // compress_type 0 means stored, printed as the "|0|" method field.
        EXPECT_NE(line.find("|0|"), std::string::npos) << line;
      }
    }
  }
}

// A small tree is made once; each case writes old.zip with an outside tool, our writer adds one
// file, and every old entry must read back exactly as before.
TEST_F(ZipInteropTest, ForeignArchivesAreCarriedOverUnchanged) {
  MakeFile("tree/a.txt", std::string(5000, 'a'));
  MakeFile("tree/sub/b.bin", testing::RandomBytes(40000, 21));
  MakeFile("tree/empty.txt", "");
  std::string added = MakeFile("added.txt", "added by us");
  struct Case {
    const char* label;
    std::string make;  // shell command run in the test folder, writes old.zip
  } cases[] = {
      {"Info-ZIP with directories, extra fields and an archive comment",
       "cd tree && zip -q -r ../old.zip . && cd .. && echo 'box comment' | zip -q -z old.zip"},
      {"Info-ZIP streaming with data descriptors", "cd tree && zip -q -r - . | cat > ../old.zip"},
      {"Python with comments and a zero-length entry",
       "python3 -c \"import zipfile\n"
       "with zipfile.ZipFile('old.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
       "  z.writestr('dir/', '')\n"
       "  i = zipfile.ZipInfo('dir/note.txt', (2001, 2, 3, 4, 5, 6)); i.comment = b'entry note'\n"
       "  z.writestr(i, 'note ' * 100)\n"
       "  z.writestr('zero.bin', b'')\n"
       "  z.comment = b'python archive comment'\""},
      {"Python streaming with data descriptors",
       "python3 -c \"import zipfile, sys\n"
       "class Pipe:\n"
       "  def __init__(s): s.f = open('old.zip', 'wb')\n"
       "  def write(s, b): return s.f.write(b)\n"
       "  def flush(s): s.f.flush()\n"
       "  def tell(s): raise OSError('unseekable')\n"
       "  def seekable(s): return False\n"
       "p = Pipe()\n"
       "with zipfile.ZipFile(p, 'w', zipfile.ZIP_DEFLATED) as z:\n"
       "  z.writestr('streamed.txt', 'x' * 9999)\n"
       "  with z.open('opened.bin', 'w') as f: f.write(bytes(range(256)) * 50)\n"
       "p.f.close()\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Removes the previous case's archive so each tool starts from no file.
    std::filesystem::remove(Path("old.zip"));
    // The case's command runs grouped in a subshell after cd into the test folder, so 2>&1
    // captures the output of every step.
    CommandResult made = RunCommand("cd " + Quote(dir_.string()) + " && (" + c.make + ") 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    std::string before = Describe(Path("old.zip").string());
    // At least two entry lines plus the archive comment line, so the tool really wrote entries.
    ASSERT_GE(std::count(before.begin(), before.end(), '\n'), 3) << before;
    ASSERT_EQ(AddTo(Path("old.zip").string(), {added}), 1);
    ExpectUnzipTestPasses(Path("old.zip").string());
    std::string after = Describe(Path("old.zip").string());
    // Every old line (name, comment, CRC, date, sizes, method, raw and plain data) is there
    // unchanged, and the new entry comes last before the archive comment.
    size_t comment_at = before.find("archive comment|");
    // The text before the archive comment line; since the new listing must begin with exactly
    // these bytes, the old entries keep their order and every field, and the new one comes after
    // them.
    std::string old_entries = before.substr(0, comment_at);
    EXPECT_EQ(after.substr(0, old_entries.size()), old_entries);
    // From the archive comment line to the end must match, so the comment is carried over.
    EXPECT_EQ(after.substr(after.find("archive comment|")), before.substr(comment_at));
    EXPECT_NE(after.find("added.txt|"), std::string::npos) << after;
  }
}

// Two entries whose names differ only in letter case count as duplicates in the writer's sorted
// list; the update throws and the archive must stay byte for byte as it was.
TEST_F(ZipInteropTest, EntriesEqualIgnoringCaseBlockAnUpdate) {
  ASSERT_EQ(RunCommand("cd " + Quote(dir_.string()) +
                       " && python3 -c \"import zipfile\n"
                       "with zipfile.ZipFile('old.zip', 'w') as z:\n"
                       "  z.writestr('Doc.txt', 'one'); z.writestr('doc.TXT', 'two')\"")
                .status,
            0);
  // Raw bytes kept to prove the failed update left the file untouched.
  std::string before = ReadFileBytes(Path("old.zip"));
  try {
    AddTo(Path("old.zip").string(), {MakeFile("x.txt", "x")});
    // Reached only when AddTo returns instead of throwing.
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Duplicate Object index");
  }
  EXPECT_EQ(ReadFileBytes(Path("old.zip")), before);
}

}  // namespace
}  // namespace scoop::zip
