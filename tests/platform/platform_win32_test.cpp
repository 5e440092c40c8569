// The Windows implementation of the platform layer, against the platform itself (run under Wine
// by scripts/test-windows): share modes, files, temporary names, the registry, code pages, INI
// files, the URL cache, window messages and modules.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/code_page.h"
#include "platform/dos_time.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/guid.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/real_path.h"
#include "platform/registry.h"
#include "platform/temp.h"
#include "platform/text.h"
#include "platform/url_cache.h"
#include "platform/whole_file.h"
#include "platform/window_messages.h"

namespace scoop::platform {
namespace {

// A fresh folder below the temporary folder, removed with what it holds.
class Folder {
 public:
  Folder() {
    // The GUID keeps runs from colliding on one folder. The trailing backslash lets operator/
    // append plain names.
    path_ = GetTempPathA() + "scoop-test-" + NewGuidString() + "\\";
    EXPECT_TRUE(ForceDirectories(path_));
  }
  ~Folder() {
    // The error_code overload of remove_all reports failure instead of throwing, so cleanup cannot
    // throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    // Intermediate folders are created first, so names such as "x\\y\\old.txt" can be written
    // directly.
    ForceDirectories(DirectoryPart(path_ + name));
    File file = File::Create(path_ + name);
    // Inside this void helper the ASSERT only leaves Write; the calling test records the failure
    // and carries on.
    ASSERT_EQ(file.Write(bytes.data(), bytes.size()), bytes.size());
  }
  std::string Read(const std::string& name) const {
    File file = File::Open(path_ + name, FileAccess::kRead, FileShare::kDenyNone);
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    // The buffer is sized from Size and then cut to what Read returned, so a short read gives a
    // shorter string rather than trailing NULs.
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
  }

 private:
  std::string path_;
};

TEST(FileWin32, ShareModesRefuseConflictingOpens) {
  struct Case {
    FileShare first_share;
    FileAccess second_access;
    FileShare second_share;
    bool opens;
  };
  // Each row first opens the file for reading with first_share, then tries a second open.
  // kDenyWrite lets a reader in but not a writer, and kExclusive lets nobody in. The last row
  // shows the second opener's own share mode must also allow the reader already present.
  const Case cases[] = {
      {FileShare::kExclusive, FileAccess::kRead, FileShare::kDenyNone, false},
      {FileShare::kDenyWrite, FileAccess::kRead, FileShare::kDenyNone, true},
      {FileShare::kDenyWrite, FileAccess::kWrite, FileShare::kDenyNone, false},
      {FileShare::kDenyNone, FileAccess::kReadWrite, FileShare::kDenyNone, true},
      {FileShare::kDenyNone, FileAccess::kRead, FileShare::kExclusive, false},
  };
  Folder dir;
  dir.Write("a.txt", "abc");
  for (const Case& c : cases) {
    // first and second are scoped to one iteration, so each case starts from fresh handles.
    File first = File::Open(dir / "a.txt", FileAccess::kRead, c.first_share);
    auto second = File::TryOpen(dir / "a.txt", c.second_access, c.second_share);
    EXPECT_EQ(second.has_value(), c.opens)
        << static_cast<int>(c.first_share) << " then " << static_cast<int>(c.second_share);
  }
  // Open throws EFOpenError for a missing file, whereas TryOpen reports failure as an empty
  // optional.
  EXPECT_THROW(File::Open(dir / "missing.txt", FileAccess::kRead, FileShare::kDenyNone),
               EFOpenError);
}

TEST(FileWin32, CreateLeavesAHeldFileAlone) {
  Folder dir;
  dir.Write("held.txt", "keep me");
  {
    // holder lives only in this block, so Read below can open the file again to confirm Create
    // left the content alone.
    File holder = File::Open(dir / "held.txt", FileAccess::kRead, FileShare::kExclusive);
    EXPECT_THROW(File::Create(dir / "held.txt"), EFCreateError);
  }
  EXPECT_EQ(dir.Read("held.txt"), "keep me");
}

// Here the new version is always a named temporary file beside the target. A rename the
// platform refuses (the target held open) leaves the old file; the temporary file goes with the
// replacement unless the caller keeps it to put the content in place another way.
TEST(FileWin32, RefusedReplacementKeepsTheOldFileAndKeepsTheNewOnlyWhenAsked) {
  Folder dir;
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    dir.Write("box.dat", "old");
    std::string temp_name;
    {
      FileReplacement replacement(dir / "box.dat", "tst");
      ASSERT_FALSE(replacement.Unnamed());
      temp_name = replacement.TempName();
      File file = replacement.TakeFile();
      ASSERT_EQ(file.Write("new", 3), 3u);
      // The target is held exclusively only after the new content is written, so it is the
      // publishing rename that gets refused.
      File holder = File::Open(dir / "box.dat", FileAccess::kRead, FileShare::kExclusive);
      EXPECT_FALSE(replacement.TryPublish(file));
      if (keep) replacement.KeepTempFile();
    }
    EXPECT_EQ(dir.Read("box.dat"), "old");
    // The temporary file survives exactly in the "kept" pass, and then it holds the new bytes.
    EXPECT_EQ(FileExists(temp_name), keep);
    if (keep) {
      EXPECT_EQ(ReadWholeFile(temp_name), "new");
      DeleteFile(temp_name);
    }
  }
}

TEST(FileWin32, ReadWriteSeekTruncateAndFolderCalls) {
  Folder dir;
  {
    File file = File::Create(dir / "data.bin");
    ASSERT_EQ(file.Write("0123456789", 10), 10u);
    // Seek returns the new absolute position. Reading 2 bytes from position 2 leaves the position
    // at 4.
    EXPECT_EQ(file.Seek(2, SeekOrigin::kBegin), 2);
    char two[2];
    ASSERT_EQ(file.Read(two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "23");
    EXPECT_EQ(file.Position(), 4);
    // Truncating to 6 leaves the position at 4, because 4 still lies inside the file.
    EXPECT_TRUE(file.Truncate(6));
    EXPECT_EQ(file.Size(), 6);
    EXPECT_EQ(file.Position(), 4);
    EXPECT_EQ(file.Seek(0, SeekOrigin::kEnd), 6);
    EXPECT_TRUE(IsValidDosTime(file.LastWriteDosTime()));
    EXPECT_FALSE(File::CreateUnnamed(dir / "").has_value());
  }
  EXPECT_TRUE(FileExists(dir / "data.bin"));
  // dir / "" is the folder itself with its trailing backslash: it counts as a directory but not as
  // a file.
  EXPECT_FALSE(FileExists(dir / ""));
  EXPECT_TRUE(DirectoryExists(dir / ""));
  EXPECT_EQ(FileSizeOf(dir / "data.bin"), 6);
  // A freshly written file carries kFaArchive as its attributes. A missing path gives -1.
  EXPECT_EQ(FileGetAttributes(dir / "data.bin"), kFaArchive);
  EXPECT_EQ(FileGetAttributes(dir / "nothing"), -1);
  EXPECT_TRUE(FileDosTime(dir / "data.bin").has_value());

  EXPECT_TRUE(ForceDirectories(dir / "x\\y\\z"));
  EXPECT_TRUE(DirectoryExists(dir / "x\\y\\z"));
  dir.Write("x\\y\\old.txt", "old");
  dir.Write("x\\new.txt", "new");
  // RenameFile replaces the existing target, so old.txt now holds "new".
  EXPECT_TRUE(RenameFile(dir / "x\\new.txt", dir / "x\\y\\old.txt"));
  EXPECT_EQ(dir.Read("x\\y\\old.txt"), "new");
  auto entries = ListDirectory(dir / "x\\y");
  // Only two entries remain, the folder z and old.txt, because new.txt was moved away. old.txt
  // holds the 3 bytes of "new".
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.is_directory, entry.name == "z") << entry.name;
    if (!entry.is_directory) {
      EXPECT_EQ(entry.size, 3);
    }
  }
  EXPECT_TRUE(DeleteFile(dir / "data.bin"));
  // The second delete fails because the file is already gone.
  EXPECT_FALSE(DeleteFile(dir / "data.bin"));
  // Addresses never name files.
  EXPECT_FALSE(PathExists("http://example.com/a.gif"));
}

TEST(RealPathWin32, FinalPathsAndFolderContainment) {
  Folder dir;
  dir.Write("sub\\a.txt", "a");
  auto real = RealHostPath(dir / "sub\\..\\sub\\a.txt");
  ASSERT_TRUE(real.has_value());
  // RealHostPath resolves "sub\\..\\sub". The result is compared without letter case.
  EXPECT_TRUE(EqualsIgnoreCase(*real, dir / "sub\\a.txt")) << *real;
  EXPECT_TRUE(ReachedWithoutLinks(dir / "sub\\a.txt"));
  EXPECT_TRUE(LiesInsideFolder(dir / "sub\\a.txt", dir / "sub"));
  // "su" is a textual prefix of "sub" but not a folder that contains it, so containment is checked
  // by whole components.
  EXPECT_FALSE(LiesInsideFolder(dir / "sub\\a.txt", dir / "su"));
  // A file that does not exist is not reported inside the folder.
  EXPECT_FALSE(LiesInsideFolder(dir / "sub\\missing.txt", dir / "sub"));
  EXPECT_EQ(RealHostPath(dir / "missing"), std::nullopt);
}

TEST(PathsWin32, ShortNamesOfPathsWithSpaces) {
  Folder dir;
  dir.Write("with space\\long file name.dll", "x");
  std::string short_path = ShortPathName(dir / "with space\\long file name.dll");
  // The short form has no spaces and still names the same file.
  EXPECT_EQ(short_path.find(' '), std::string::npos) << short_path;
  EXPECT_TRUE(FileExists(short_path)) << short_path;
  // Nothing of that name: the path comes back unchanged.
  EXPECT_EQ(ShortPathName(dir / "no such file.dll"), dir / "no such file.dll");
}

TEST(TempWin32, TemporaryFolderAndUniqueNames) {
  std::string temp = GetTempPathA();
  ASSERT_FALSE(temp.empty());
  // The trailing backslash is what lets callers such as Folder append names directly.
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(DirectoryExists(temp));
  Folder dir;
  std::string a = GetTempFileNameA(dir / "", "scoop");
  std::string b = GetTempFileNameA(dir / "", "scoop");
  EXPECT_NE(a, b);
  EXPECT_TRUE(FileExists(a));
  // The unique name starts with the folder path plus the first three letters of the prefix
  // "scoop", and it ends in ".tmp".
  EXPECT_EQ(a.rfind(dir / "sco", 0), 0u) << a;
  EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
  EXPECT_THROW(GetTempFileNameA(dir / "no\\such\\folder", "x"), EFCreateError);
}

TEST(GuidWin32, FreshGuidsDifferAndReadBack) {
  Guid a, b;
  ASSERT_TRUE(CoCreateGuid(&a));
  ASSERT_TRUE(CoCreateGuid(&b));
  EXPECT_NE(a, b);
  EXPECT_EQ(GuidFromString(GuidToString(a)), a);
}

TEST(CodePageWin32, ConversionsFollowTheAnsiCodePage) {
  // SCOOP_ACP selects the ANSI code page used by the conversions below. The test sets it here and
  // clears it at the end by passing nullopt.
  SetEnvironmentVariableA("SCOOP_ACP", std::string("1252"));
  EXPECT_EQ(AnsiCodePage(), 1252);
  EXPECT_EQ(OemCodePage(), 437);
  EXPECT_EQ(AnsiToWide("caf\xE9"), u"caf\u00E9");
  // A character with no form in code page 1252 becomes '?'.
  EXPECT_EQ(WideToAnsi(u"a\u4E2Db"), "a?b");
  EXPECT_EQ(AnsiToUtf8("\xE9"), "\xC3\xA9");
  // UTF-8 "é" becomes byte 0xE9, while the CJK character has no 1252 form and becomes '?'.
  EXPECT_EQ(Utf8ToAnsi("\xC3\xA9\xE4\xB8\xAD"), "\xE9?");
  std::string oem = AnsiToOem("\xE9\x80x");
  EXPECT_EQ(oem.size(), 3u);
  EXPECT_EQ(oem[0], '\x82');  // e acute in code page 437
  SetEnvironmentVariableA("SCOOP_ACP", std::string("65001"));
  // With 65001 as the ANSI code page, AnsiToOem passes these bytes through unchanged.
  EXPECT_EQ(AnsiToOem("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
  // The invalid UTF-8 byte 0xFF decodes to U+FFFD.
  EXPECT_EQ(Utf8ToWide("a\xFF"), u"a\uFFFD");
  EXPECT_EQ(WideToUtf8(u"\u4E2D"), "\xE4\xB8\xAD");
  SetEnvironmentVariableA("SCOOP_ACP", std::nullopt);
}

TEST(EnvironmentWin32, SetReadAndRemove) {
  SetEnvironmentVariableA("SCOOP_WIN32_TEST", std::string("value 1"));
  EXPECT_EQ(GetEnvironmentVariableA("SCOOP_WIN32_TEST"), "value 1");
  // A value set through SetEnvironmentVariableA is also seen by std::getenv.
  EXPECT_STREQ(std::getenv("SCOOP_WIN32_TEST"), "value 1");
  SetEnvironmentVariableA("SCOOP_WIN32_TEST", std::nullopt);
  EXPECT_EQ(GetEnvironmentVariableA("SCOOP_WIN32_TEST"), std::nullopt);
}

TEST(IniFileWin32, SectionsKeysQuotesAndDefaults) {
  Folder dir;
  dir.Write("config.ini",
            "[Main]\r\n  Root Dir = \"C:\\Boxes\" \r\nother=1\r\n[Second]\r\nkey=2\r\n");
  std::string file = dir / "config.ini";
  // Section and key names match regardless of case. The space inside the key name is kept, and the
  // quotes are stripped from the value.
  EXPECT_EQ(GetPrivateProfileStringA("main", "root dir", "", file), "C:\\Boxes");
  EXPECT_EQ(GetPrivateProfileStringA("Second", "KEY", "", file), "2");
  EXPECT_EQ(GetPrivateProfileStringA("Main", "missing", "fallback", file), "fallback");
  EXPECT_EQ(GetPrivateProfileStringA("Main", "other", "x", dir / "none.ini"), "x");
  // The 5000-byte value must come back whole, with nothing cut off.
  std::string long_value(5000, 'v');
  dir.Write("long.ini", "[A]\r\nk=" + long_value + "\r\n");
  EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", dir / "long.ini"), long_value);
}

TEST(RegistryWin32, KeysValuesAndDeletion) {
  // A GUID makes the root key unique. RegDeleteTreeA removes it again at the end.
  std::string root = "ScoopTest." + NewGuidString();
  HKEY key = nullptr;
  DWORD disposition = 0;
  // One call creates the whole path, intermediate keys included, which is why RegEnumKeyA finds
  // "Sub" later.
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CLASSES_ROOT, (root + "\\Sub\\Deeper").c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const char text[] = "C:\\dir\\NlwAutoSrv.dll";
  EXPECT_EQ(
      RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const uint8_t*>(text), sizeof text),
      ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // A null data pointer with a size pointer asks only for the type and the needed size.
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, sizeof text);
  uint8_t small[4];
  size = sizeof small;
  // A 4-byte buffer is too small for the value, so the call returns ERROR_MORE_DATA.
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegistryReadString(root + "\\Sub\\Deeper"), text);
  EXPECT_EQ(RegistryReadString(root + "\\Nothing"), std::nullopt);

  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, root.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
  char name[64];
  EXPECT_EQ(RegEnumKeyA(opened, 0, name, sizeof name), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Sub");
  // Index 1 is past the single subkey, so enumeration reports ERROR_NO_MORE_ITEMS.
  EXPECT_EQ(RegEnumKeyA(opened, 1, name, sizeof name), ERROR_NO_MORE_ITEMS);
  RegCloseKey(opened);

  // Deleting a key that still has a subkey fails. Deleting the deepest key works, and
  // RegDeleteTreeA removes everything left.
  EXPECT_NE(RegDeleteKeyA(HKEY_CLASSES_ROOT, (root + "\\Sub").c_str()), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, (root + "\\Sub\\Deeper").c_str()), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, root.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, root.c_str(), 0, KEY_READ, &opened),
            ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(RegistryErrorMessage(ERROR_FILE_NOT_FOUND).empty());
}

TEST(UrlCacheWin32, AddedEntryIsFoundWithTheTwoCallShape) {
  Folder dir;
  dir.Write("pic.gif", "GIF89a-bytes");
  std::string url = "http://example.com/" + NewGuidString() + "/pic.gif";
  // UrlCacheAdd returns the path of the cache's own copy, which the entry lookup below reports as
  // its local file.
  std::string copy = UrlCacheAdd(url, dir / "pic.gif");
  EXPECT_TRUE(FileExists(copy)) << copy;

  uint32_t size = 0;
  // This is the first of two calls. With no buffer it fails with kErrorInsufficientBuffer and sets
  // size to the bytes needed, which exceed the struct because the strings follow it.
  EXPECT_FALSE(GetUrlCacheEntryInfoExA(url.c_str(), nullptr, &size, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(UrlCacheLastError(), kErrorInsufficientBuffer);
  ASSERT_GT(size, sizeof(UrlCacheEntryInfo));
  // Using uint64_t elements rounds the byte count up to whole 8-byte units and aligns the struct;
  // for example, size 301 gives 38 elements, or 304 bytes.
  std::vector<uint64_t> buffer((size + 7) / 8);
  auto* info = reinterpret_cast<UrlCacheEntryInfo*>(buffer.data());
  ASSERT_TRUE(GetUrlCacheEntryInfoExA(url.c_str(), info, &size, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(std::string(info->lpszSourceUrlName), url);
  EXPECT_EQ(std::string(info->lpszLocalFileName), copy);
  // dwSize is the file's length: "GIF89a-bytes" has 12 bytes.
  EXPECT_EQ(info->dwSize, 12u);

  std::string other = "http://example.com/" + NewGuidString();
  EXPECT_FALSE(
      GetUrlCacheEntryInfoExA(other.c_str(), nullptr, &size, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(UrlCacheLastError(), kErrorFileNotFound);
  // A tab in the URL makes UrlCacheAdd throw EOSError. A missing source file makes it throw
  // EFOpenError.
  EXPECT_THROW(UrlCacheAdd("http://x/\tb", dir / "pic.gif"), EOSError);
  EXPECT_THROW(UrlCacheAdd("http://x/b", dir / "missing.gif"), EFOpenError);
}

TEST(WindowMessagesWin32, CopyDataReachesTheListenerAndItsResultComesBack) {
  std::string class_name = "ScoopTest" + NewGuidString();
  WindowClassListener listener(class_name);
  // A second listener with the same class name is refused with EOSError.
  EXPECT_THROW(WindowClassListener second(class_name), EOSError);
  HWND window = FindWindowA(class_name.c_str(), nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(FindWindowA(("Other" + class_name).c_str(), nullptr), nullptr);

  LRESULT answer = 0;
  // SendMessageA waits until this thread's ProcessMessage has handled the message and returned its
  // result, so the sender has to run on another thread.
  std::thread sender([&] {
    std::string text = "title\r\nC:\\Boxes\\a.zip";
    // The listener reports dwData 7 as value and the cbData bytes at lpData as data.
    COPYDATASTRUCT data{7, static_cast<uint32_t>(text.size()), text.data()};
    answer = SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  });
  WindowMessage received;
  EXPECT_TRUE(listener.ProcessMessage(
      [&](const WindowMessage& message) {
        received = message;
        return LRESULT{42};
      },
      10000));
  sender.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(received.message, WM_COPYDATA);
  EXPECT_EQ(received.value, 7u);
  EXPECT_EQ(received.data, "title\r\nC:\\Boxes\\a.zip");
  // With nothing sent, the wait ends at its limit.
  EXPECT_FALSE(listener.ProcessMessage([](const WindowMessage&) { return LRESULT{1}; }, 50));

  // Nobody pumps the listener's queue now: the sender gives up after its limit.
  uintptr_t result = 99;
  std::thread late([&] {
    EXPECT_EQ(
        SendMessageTimeoutA(window, WM_COPYDATA + 0x400, 0, 0, SMTO_ABORTIFHUNG, 300, &result), 0);
  });
  late.join();
  EXPECT_EQ(result, 99u);
}

TEST(ProcessWin32, ModulesAndTheirSymbols) {
  std::string program = HostProgramPath();
  EXPECT_EQ(program.substr(program.size() - 4), ".exe");
  // GetTempPathA's code lies in the test program itself, so its module path is the program path.
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&GetTempPathA)), program);
  // The title is the program name without ".exe".
  EXPECT_EQ(ApplicationTitle(), "platform_win32_test");
  std::string error;
  ModuleHandle kernel = LoadModule("kernel32.dll", &error);
  // On failure LoadModule fills error, which is then printed with the failed assertion.
  ASSERT_NE(kernel, nullptr) << error;
  EXPECT_NE(ModuleSymbol(kernel, "GetTickCount"), nullptr);
  EXPECT_EQ(ModuleSymbol(kernel, "NoSuchFunction"), nullptr);
  FreeModule(kernel);
  EXPECT_EQ(LoadModule("C:\\no\\such.dll", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace scoop::platform
