// scoop zip: adds files to an archive with the collector's archive writer, or lists an archive
// with its reader.
//
//   scoop zip ARCHIVE [--level N] [--action update|replace|freshen] FILE...
//       prints the number of files added or replacing an entry. A listed file that could not
//       be stored (missing, unreadable, a second file of the same entry name) is named on
//       stderr and makes the exit status 1; the others are stored all the same. On a terminal,
//       stderr shows the update's progress as it goes.
//   scoop zip --list ARCHIVE
//       one line per entry, tab-separated: name, method, compressed size, uncompressed size,
//       CRC-32 (8 hex digits), date and time, comment; then "comment: ..." for an archive
//       comment.
//
// Paths on the command line are host paths; they are handed to the core in its own form.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "tools/command.h"
#include "zip/zip_writer.h"

namespace scoop::tools {

namespace {

std::string FormatDosTime(uint32_t dos) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (dos >> 25),
                (dos >> 21) & 15, (dos >> 16) & 31, (dos >> 11) & 31, (dos >> 5) & 63,
                (dos & 31) * 2);
  return text;
}

int List(const std::string& archive) {
  zip::ZipReader reader;
  reader.SetZipName(platform::CorePathOfArgument(archive));
  reader.SetKeepZipOpen(true);
  int count = reader.LoadDirectory();
  for (int i = 0; i < count; ++i) {
    const zip::ZipHeaderInfo& e = reader.Entry(i);
    std::optional<std::string> comment = reader.EntryComment(i);
    std::printf("%s\t%u\t%u\t%u\t%08X\t%s\t%s\n", e.FullName().c_str(), e.CompressionMethod(),
                e.CompressedSize(), e.UncompressedSize(), e.Crc32(),
                FormatDosTime(e.LastModDateTime()).c_str(), comment ? comment->c_str() : "");
  }
  if (auto comment = reader.ZipComment(); comment && !comment->empty()) {
    std::printf("comment: %s\n", comment->c_str());
  }
  return 0;
}

int RunZip(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "--list") return List(args[1]);
  zip::ZipWriter writer;
  std::string archive;
  platform::StringList files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--level" || a == "--action") && i + 1 >= args.size()) {
      throw platform::Exception("Missing value after " + a);
    }
    if (a == "--level") {
      const std::string& v = args[++i];
      if (v.size() != 1 || v[0] < '0' || v[0] > '9') {
        throw platform::Exception("The level must be a number from 0 to 9");
      }
      writer.SetPackLevel(v[0] - '0');
    } else if (a == "--action") {
      const std::string& v = args[++i];
      if (v == "update") {
        writer.SetZipAction(zip::ZipAction::zaUpdate);
      } else if (v == "replace") {
        writer.SetZipAction(zip::ZipAction::zaReplace);
      } else if (v == "freshen") {
        writer.SetZipAction(zip::ZipAction::zaFreshen);
      } else {
        throw platform::Exception("Unknown action '" + v + "' (update, replace or freshen)");
      }
    } else if (archive.empty()) {
      archive = a;
    } else {
      files.Add(platform::CorePathOfArgument(a));
    }
  }
  if (archive.empty()) {
    std::fprintf(stderr, "usage: scoop zip ARCHIVE [--level N] [--action A] FILE...\n");
    return 2;
  }
  writer.SetZipName(platform::CorePathOfArgument(archive));
  writer.SetFilesList(files);
  bool all_stored = true;
  writer.OnNoSuchFile = [&](zip::ZipWriter&, const std::string& name) {
    std::fprintf(stderr, "scoop: no such file: %s\n", name.c_str());
    all_stored = false;
  };
  writer.OnSkippingFile = [&](zip::ZipWriter&, int reason, const std::string& name, int, bool&) {
    if (reason == zip::ZipWriter::kSkipCannotOpen) {
      std::fprintf(stderr, "scoop: cannot open file: %s\n", name.c_str());
    } else {
      std::fprintf(stderr, "scoop: not stored, the archive has an entry of that name: %s\n",
                   name.c_str());
    }
    all_stored = false;
  };
  bool progress_shown = false;
  if (platform::StandardErrorIsTerminal()) {
    writer.OnUpdatePercentDone = [&](zip::ZipWriter&, int percent) {
      std::fprintf(stderr, "\rscoop: updating %s: %3d%%", archive.c_str(), percent);
      std::fflush(stderr);
      progress_shown = true;
    };
  }
  int count = 0;
  try {
    count = writer.Zip();
  } catch (...) {
    if (progress_shown) std::fputc('\n', stderr);
    throw;
  }
  if (progress_shown) std::fputc('\n', stderr);
  std::printf("%d\n", count);
  return all_stored ? 0 : 1;
}

const CommandRegistration kZip{
    "zip", "zip ARCHIVE [--level N] [--action update|replace|freshen] FILE... | zip --list ARCHIVE",
    RunZip};

}  // namespace

}  // namespace scoop::tools
