// The archive directory reader followed by an update of the fuzzed archive: one small file is
// added to it. A failure must leave the archive byte for byte as it was and no temporary file
// behind; a success must give an archive whose directory reads back with every entry the old
// one had and the added file.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "zip/zip_reader.h"
#include "zip/zip_writer.h"

namespace scoop::fuzz {
using namespace scoop::platform;
using namespace scoop::zip;
namespace {

constexpr char kAddedName[] = "added.txt";

std::multiset<std::string> EntryNames(const fs::path& archive, IncompleteZipMode mode) {
  ZipReader reader;
  reader.SetIncompleteZipMode(mode);
  reader.SetZipName(WindowsPath(archive.string()));
  reader.LoadDirectory();
  std::multiset<std::string> names;
  for (int i = 0; i < reader.Count(); ++i) names.insert(reader.Entry(i).FullName());
  return names;
}

// The names without any spelling of the added file's name, which the update replaces.
std::multiset<std::string> Others(const std::multiset<std::string>& names) {
  std::multiset<std::string> out;
  for (const auto& n : names) {
    std::string lower = n;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (lower != kAddedName) out.insert(n);
  }
  return out;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace
}  // namespace scoop::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scoop;
  using namespace scoop::fuzz;
  static const fs::path dir = ScratchDir() / "zip";
  static const fs::path added = ScratchDir() / kAddedName;
  static const bool ready = [] {
    fs::create_directories(dir);
    WriteFileBytes(added, "a small file added to the fuzzed archive\r\n");
    return true;
  }();
  (void)ready;
  const fs::path archive = dir / "box.dat";
  const std::string original(reinterpret_cast<const char*>(data), size);
  WriteFileBytes(archive, original);
  const std::set<std::string> before_listing = Listing(dir);
  // The three ways of treating a file without an end record, chosen by the input's length so
  // that a mutation of the bytes keeps its mode.
  const auto mode = static_cast<IncompleteZipMode>(size % 3);

  std::multiset<std::string> old_names;
  bool old_readable = true;
  try {
    old_names = EntryNames(archive, mode);
  } catch (const Exception&) {
    old_readable = false;
  }
  FUZZ_CHECK(ReadFileBytes(archive) == original);  // reading never writes

  bool zipped = true;
  try {
    ZipWriter writer;
    writer.SetIncompleteZipMode(mode);
    writer.SetDoProcessMessages(false);
    writer.SetLockTimeoutMs(1000);
    writer.SetZipAction(ZipAction::zaReplace);
    writer.SetZipName(WindowsPath(archive.string()));
    writer.FilesList().Add(WindowsPath(added.string()));
    FUZZ_CHECK(writer.Zip() == 1);
  } catch (const Exception&) {
    zipped = false;
  }

  std::set<std::string> after_listing = Listing(dir);
  after_listing.erase(".box.dat.lock");
  std::set<std::string> expected_listing = before_listing;
  expected_listing.erase(".box.dat.lock");
  FUZZ_CHECK(after_listing == expected_listing);  // no temporary archive left behind
  if (!zipped) {
    FUZZ_CHECK(ReadFileBytes(archive) == original);
    return 0;
  }
  FUZZ_CHECK(old_readable);  // an update cannot start from a directory the reader refuses
  std::multiset<std::string> new_names = EntryNames(archive, IncompleteZipMode::izAssumeNotAZip);
  FUZZ_CHECK(new_names.count(kAddedName) == 1);
  if (Others(new_names) != Others(old_names)) {
    for (const auto& n : old_names)
      std::fprintf(stderr, "before: %zu \"%s\"\n", n.size(), n.c_str());
    for (const auto& n : new_names)
      std::fprintf(stderr, "after:  %zu \"%s\"\n", n.size(), n.c_str());
  }
  FUZZ_CHECK(Others(new_names) == Others(old_names));
  return 0;
}
