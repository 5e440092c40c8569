/*
 * Checks the registry emulation, which keeps HKEY_CLASSES_ROOT in a REGEDIT4 text file named by
 * SCOOP_REGISTRY. String values must round-trip with their escapes, queries must follow the Win32
 * size contract, opening must never create, keys must keep creation order, and deletion must
 * refuse keys with subkeys. Bad names and damaged hives must fail without changing the file.
 * Forked writers and transactions must serialise through a lock file beside the hive.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::platform {
namespace {

namespace fs = std::filesystem;

using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Builds key paths of a chosen depth; for example, "d" + Repeat("\\d", 511) has 512 components.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Each test gets a fresh hive in its own folder.
class RegistryTest : public ::testing::Test {
 protected:
  // Set creates any missing keys on the path and writes one REG_SZ value, passing data.size() + 1
  // so that the NUL is counted. The key is closed even when the write fails, and the first failing
  // status is returned unchanged.
  static LONG Set(const std::string& key_path, const std::string& name, const std::string& data) {
    HKEY key = nullptr;
    LONG status =
        RegCreateKeyExA(HKEY_CLASSES_ROOT, key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status =
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const uint8_t*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
    return status;
  }

  testing::TestDir temp_;
  // Members initialise in declaration order, so temp_, dir_, hive_ and the environment variable
  // must stay in this order: each one reads the member before it.
  const fs::path dir_ = temp_.path();
  const fs::path hive_ = dir_ / "sub" / "registry.reg";  // the folder is created on first write
  testing::ScopedEnv registry_{"SCOOP_REGISTRY", hive_.string()};
};

TEST_F(RegistryTest, StringValuesRoundTripThroughTheFile) {
  struct Case {
    const char* key;
    const char* name;
    std::string data;
  };
  // The cases cover quotes and backslashes in names and data, UTF-8, raw non-UTF-8 bytes, an empty
  // name and data, and data that looks like a section header.
  const Case cases[] = {
      {"CLSID\\{4C2B9E17-6A3D-4F80-9B21-7E5D3C8A1F60}", "", "IEScoop Object"},
      {"Quotes", "say \"hi\"", "he said \"x\" and \"\""},
      {"Back\\Slashes", "a\\b", "C:\\dir\\file.dll\\"},
      {"Back\\Slashes", "ends with quote\"", "\\\"\\\""},
      {"Unicode", "\xE5\x90\x8D", "\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9\xE2\x82\xAC"},
      {"Bytes", "gbk", "\xD6\xD0\xCE\xC4"},  // GB2312 bytes stay bytes
      {"Empty", "", ""},
      {"Brackets", "[x]", "[HKEY_CLASSES_ROOT\\fake]"},
  };
  for (const auto& c : cases) ASSERT_EQ(Set(c.key, c.name, c.data), ERROR_SUCCESS) << c.key;
  for (const auto& c : cases) {
    EXPECT_EQ(RegistryReadString(c.key, c.name), c.data) << c.key << " " << c.name;
  }
  // Key names compare without regard to letter case.
  EXPECT_EQ(RegistryReadString("clsid\\{4c2b9e17-6a3d-4f80-9b21-7e5d3c8a1f60}"), "IEScoop Object");
  std::string text = ReadFileBytes(hive_);
  // An rfind at position 0 is a prefix test, here for the file header.
  EXPECT_EQ(text.rfind("REGEDIT4\r\n", 0), 0u);
  // Quotes in both the name and the data are written backslash-escaped, and each line ends in
  // CRLF.
  EXPECT_NE(text.find("\"say \\\"hi\\\"\"=\"he said \\\"x\\\" and \\\"\\\"\"\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\Back\\Slashes]\r\n"), std::string::npos);
  // Python's configparser-like readers aside, the file must have no stray temporaries beside it.
  for (const auto& entry : fs::directory_iterator(hive_.parent_path())) {
    std::string name = entry.path().filename();
    // The lock file beside the hive is the only other name allowed in its folder.
    EXPECT_TRUE(name == "registry.reg" || name == "registry.reg.lock") << name;
  }
}

TEST_F(RegistryTest, QueryFollowsThePlatformBufferContract) {
  ASSERT_EQ(Set("K", "v", "abc"), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 4u);  // with the terminating NUL
  uint8_t small[3];
  size = sizeof small;
  // When the buffer is too small, the call still sets size to the 4 bytes needed.
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  uint8_t big[8];
  size = sizeof big;
  // Value names match regardless of case: "V" finds "v".
  EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, big, &size), ERROR_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(big), "abc");
  EXPECT_EQ(RegQueryValueExA(key, "missing", nullptr, nullptr, big, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, OpeningNeverCreates) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // A failed open leaves no hive file behind, and a later failed open leaves the file's bytes as
  // they were.
  EXPECT_FALSE(fs::exists(hive_));
  EXPECT_EQ(RegistryReadString("CLSID"), std::nullopt);
  ASSERT_EQ(Set("A\\B", "", "x"), ERROR_SUCCESS);
  std::string before = ReadFileBytes(hive_);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "A\\C", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadFileBytes(hive_), before);
}

TEST_F(RegistryTest, KeysKeepCreationOrderAndParentsExist) {
  for (const char* path : {"Z", "CLSID\\{B}\\Sub", "A", "CLSID\\{A}"}) {
    ASSERT_EQ(Set(path, "", path), ERROR_SUCCESS);
  }
  std::string text = ReadFileBytes(hive_);
  std::vector<std::string> sections;
  // The loop collects each "[...]" line that follows a newline. With at on the '\n', the substr
  // runs from the '[' through the ']'.
  for (size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1)) {
    sections.push_back(text.substr(at + 1, text.find(']', at) - at));
  }
  // Each parent is written when it is first created, right before its first child. CLSID appears
  // second because "CLSID\\{B}\\Sub" was the second path set.
  EXPECT_EQ(sections, (std::vector<std::string>{
                          "[HKEY_CLASSES_ROOT\\Z]", "[HKEY_CLASSES_ROOT\\CLSID]",
                          "[HKEY_CLASSES_ROOT\\CLSID\\{B}]", "[HKEY_CLASSES_ROOT\\CLSID\\{B}\\Sub]",
                          "[HKEY_CLASSES_ROOT\\A]", "[HKEY_CLASSES_ROOT\\CLSID\\{A}]"}));
  HKEY clsid = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &clsid), ERROR_SUCCESS);
  char name[16];
  // Enumeration follows creation order, not alphabetical order: {B} comes before {A}.
  EXPECT_EQ(RegEnumKeyA(clsid, 0, name, sizeof name), ERROR_SUCCESS);
  EXPECT_STREQ(name, "{B}");
  EXPECT_EQ(RegEnumKeyA(clsid, 1, name, sizeof name), ERROR_SUCCESS);
  EXPECT_STREQ(name, "{A}");
  EXPECT_EQ(RegEnumKeyA(clsid, 2, name, sizeof name), ERROR_NO_MORE_ITEMS);
  RegCloseKey(clsid);
}

TEST_F(RegistryTest, DeletingFollowsThePlatformRules) {
  ASSERT_EQ(Set("P\\Q\\R", "", "r"), ERROR_SUCCESS);
  ASSERT_EQ(Set("Pother", "", "kept"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "P\\Q"), ERROR_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(RegistryReadString("P\\Q\\R"), "r");
  // The lower-case path deletes the key, and a second delete reports ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "p\\q\\r"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "P\\Q\\R"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(Set("P\\Q\\R2", "", "r"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "P"), ERROR_SUCCESS);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "P", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegistryReadString("Pother"), "kept");  // a name with the same prefix stays
}

TEST_F(RegistryTest, UnstorableTextIsRefusedAndNothingIsWritten) {
  ASSERT_EQ(Set("K", "", "old"), ERROR_SUCCESS);
  std::string before = ReadFileBytes(hive_);
  // A CR or LF in the data or in a value name is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(Set("K", "", "two\r\nlines"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Set("K", "new\nname", "x"), ERROR_INVALID_PARAMETER);
  HKEY key = nullptr;
  // Key paths with a leading, trailing or doubled separator, or with a line break, are refused.
  for (const char* bad : {"\\lead", "trail\\", "dou\\\\ble", "line\nbreak"}) {
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CLASSES_ROOT, bad, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_INVALID_PARAMETER)
        << bad;
  }
  // Paths the hive could not read back: too deep, alone or below an open key, or a component
  // too long. The longest allowed ones work.
  const std::string deepest = "d" + Repeat("\\d", 511);
  const std::string longest(255, 'n');
  for (const std::string& bad : {deepest + "\\d", std::string(256, 'n')}) {
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, bad.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(ReadFileBytes(hive_), before);
  ASSERT_EQ(Set(deepest, "", "deep"), ERROR_SUCCESS);
  ASSERT_EQ(Set(longest, "", "long"), ERROR_SUCCESS);
  EXPECT_EQ(RegistryReadString(deepest).value_or(""), "deep");
  EXPECT_EQ(RegistryReadString(longest).value_or(""), "long");
  before = ReadFileBytes(hive_);
  HKEY half = nullptr;
  // upper has 300 components and lower 213, together 513. The refusal shows that depth counts from
  // the root even when creating below an opened key.
  const std::string upper = "d" + Repeat("\\d", 299);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, upper.c_str(), 0, KEY_WRITE, &half), ERROR_SUCCESS);
  const std::string lower = "e" + Repeat("\\e", 212);  // 300 + 213 components
  EXPECT_EQ(RegCreateKeyExA(half, lower.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(half);
  EXPECT_EQ(ReadFileBytes(hive_), before);
}

TEST_F(RegistryTest, DamagedOrForeignHiveIsReportedAndLeftAlone) {
  // Each text is a hive that every operation must refuse without rewriting it.
  const std::string cases[] = {
      "",             // truncated to nothing
      "garbage\r\n",  // no header
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\A]\r\n",  // other format
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n@=\"x\"\r\n",           // another root
      "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\A\r\n",                               // cut-off key line
      "REGEDIT4\r\n\r\n@=\"value before any key\"\r\n",
      "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\A]\r\n@=\"unterminated\r\n",
      "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\A]\r\n\"name\"\r\n",
      "REGEDIT4\r\n\r\n[-HKEY_CLASSES_ROOT\\A]\r\n",  // a deletion script, not a hive
      // Key paths beyond the platform's limits: too deep (also far too deep, which must fail
      // at once rather than exhaust memory or the stack), a component too long.
      "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT" + Repeat("\\k", 513) + "]\r\n",
      "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT" + Repeat("\\a", 300000) + "]\r\n",
      "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\" + std::string(256, 'n') + "]\r\n",
  };
  // The hive is written directly here, before any registry call has created its folder.
  fs::create_directories(hive_.parent_path());
  for (const auto& text : cases) {
    WriteFileBytes(hive_, text);
    EXPECT_EQ(Set("New", "", "x"), ERROR_BADDB) << text;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "A", 0, KEY_READ, &key), ERROR_BADDB) << text;
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "A"), ERROR_BADDB) << text;
    EXPECT_EQ(ReadFileBytes(hive_), text);
    // The message names the hive file and says it is damaged.
    std::string message = RegistryErrorMessage(ERROR_BADDB);
    EXPECT_NE(message.find(hive_.string()), std::string::npos) << message;
    EXPECT_NE(message.find("damaged"), std::string::npos) << message;
  }
}

TEST_F(RegistryTest, ValuesOfOtherTypesAndHandWrittenHivesSurviveChanges) {
  fs::create_directories(hive_.parent_path());
  // This hand-written hive has a leading blank line, bare LF endings, a comment line, a dword
  // value and a hex value with a continuation line.
  WriteFileBytes(hive_,
                 "\nREGEDIT4\n; written by hand\n[HKEY_CLASSES_ROOT\\Deep\\Key]\n"
                 "\"Count\"=dword:0000002a\n\"Blob\"=hex:01,02,\\\n  03,04\n@=\"d\"\n");
  EXPECT_EQ(RegistryReadString("Deep\\Key"), "d");
  EXPECT_EQ(RegistryReadString("Deep"), std::optional<std::string>{});  // parent, no value
  ASSERT_EQ(Set("Deep\\Key", "added", "y"), ERROR_SUCCESS);
  std::string text = ReadFileBytes(hive_);
  // After one value is added, the values of other types are written back intact, now with CRLF
  // endings.
  EXPECT_NE(text.find("\"Count\"=dword:0000002a\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Blob\"=hex:01,02,\\\r\n  03,04\r\n"), std::string::npos) << text;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Deep\\Key", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD size = 0;
  // Only string values can be read; a dword gives ERROR_UNSUPPORTED_TYPE.
  EXPECT_EQ(RegQueryValueExA(key, "Count", nullptr, nullptr, nullptr, &size),
            ERROR_UNSUPPORTED_TYPE);
  RegCloseKey(key);
}

// Two forked children each set 200 keys in the same hive. A writer that saved the file from a
// stale read would drop the other's keys, which the read-back at the end detects.
TEST_F(RegistryTest, ConcurrentWritersLoseNoKeys) {
  constexpr int kKeysPerWriter = 200;
  constexpr int kWriters = 2;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kKeysPerWriter; ++i) {
        std::string path = "Writer" + std::to_string(w) + "\\Key" + std::to_string(i);
        if (Set(path, "n", std::to_string(i)) != ERROR_SUCCESS) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kKeysPerWriter; ++i) {
      std::string path = "Writer" + std::to_string(w) + "\\Key" + std::to_string(i);
      EXPECT_EQ(RegistryReadString(path, "n"), std::to_string(i)) << path;
    }
  }
}

TEST_F(RegistryTest, ATransactionKeepsItsChangesOnlyWhenCommitted) {
  struct Case {
    const char* name;
    bool hive_exists;
    bool commit;
  };
  const Case cases[] = {{"no hive, abandoned", false, false},
                        {"a hive, abandoned", true, false},
                        {"a hive, committed", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hive's folder is removed at the start of each case, so the "no hive" case really begins
    // without a file.
    fs::remove_all(hive_.parent_path());
    if (c.hive_exists) {
      ASSERT_EQ(Set("Old\\Key", "n", "old"), ERROR_SUCCESS);
    }
    const std::string before = c.hive_exists ? ReadFileBytes(hive_) : "";
    {
      RegistryTransaction transaction;
      ASSERT_EQ(transaction.Status(), ERROR_SUCCESS);
      ASSERT_EQ(Set("New\\Key", "n", "new"), ERROR_SUCCESS);
      // Changes made inside the transaction are visible to reads in the same process.
      EXPECT_EQ(RegistryReadString("New\\Key", "n"), "new");  // seen within the transaction
      if (c.hive_exists) {
        EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "Old"), ERROR_SUCCESS);
      }
      if (c.commit) {
        EXPECT_EQ(transaction.Commit(), ERROR_SUCCESS);
      }
    }
    if (c.commit) {
      EXPECT_EQ(RegistryReadString("New\\Key", "n"), "new");
      EXPECT_EQ(RegistryReadString("Old\\Key", "n"), std::nullopt);
    } else {
      // Abandoning a transaction restores the starting state: no file if there was none, otherwise
      // the same bytes as before.
      EXPECT_EQ(fs::exists(hive_), c.hive_exists);
      if (c.hive_exists) {
        EXPECT_EQ(ReadFileBytes(hive_), before);
      }
    }
  }
}

TEST_F(RegistryTest, ATransactionHoldsOffOtherProcessesUntilItEnds) {
  RegistryTransaction transaction;
  ASSERT_EQ(transaction.Status(), ERROR_SUCCESS);
  ASSERT_EQ(Set("Mine", "n", "1"), ERROR_SUCCESS);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Another process: it must not share the transaction's open lock file.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    ::_exit(Set("Theirs", "n", "2") == ERROR_SUCCESS ? 0 : 1);
  }
  ::usleep(300000);
  EXPECT_EQ(RegistryReadString("Theirs", "n"), std::nullopt);  // still waiting for the lock
  int status = 0;
  // With WNOHANG, a return of 0 means the child has not exited yet.
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);
  // Commit ends the transaction, which lets the waiting child finish its Set.
  ASSERT_EQ(transaction.Commit(), ERROR_SUCCESS);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(RegistryReadString("Mine", "n"), "1");
  EXPECT_EQ(RegistryReadString("Theirs", "n"), "2");
}

}  // namespace
}  // namespace scoop::platform
