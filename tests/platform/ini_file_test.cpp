/*
 * Checks INI lookup, first through ProfileStringFromText on text held in memory and then through
 * GetPrivateProfileStringA on a real file. The cases cover section and key names that differ in
 * case, spaces around brackets, names and values, quote stripping, empty values, defaults for
 * missing sections or keys, and a file that does not exist yet.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include "support/test_dir.h"

namespace scoop::platform {
namespace {

TEST(IniTest, ProfileStringRules) {
  const std::string text =
      "; comment\r\n"
      "[Other]\r\nCurrentBoxPath=wrong\r\n"
      "  [ document ]  \r\n"
      "  currentboxpath  =  C:\\Boxes\\Mine\\  \r\n"
      "Quoted=\"  spaced  \"\r\n"
      "Single='x'\r\n"
      "Empty=\r\n"
      "[Last]\nKey=v";
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // [Other] also holds CurrentBoxPath, so the first cases pass only if lookup keeps to the named
  // section. The trailing backslash of the value survives while the spaces around it are trimmed.
  // [Last] uses a bare \n and has no final line break.
  const Case cases[] = {
      {"Document", "CurrentBoxPath", "C:\\Boxes\\Mine\\"},
      {"DOCUMENT", "CURRENTBOXPATH", "C:\\Boxes\\Mine\\"},
      {"Document", "Quoted", "  spaced  "},
      {"Document", "Single", "x"},
      {"Document", "Empty", ""},
      {"Document", "Missing", "default"},
      {"Nowhere", "CurrentBoxPath", "default"},
      {"Last", "Key", "v"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProfileStringFromText(text, c.section, c.key, "default"), c.expected)
        << c.section << "/" << c.key;
  }
}

TEST(IniTest, MissingFileGivesTheDefault) {
  testing::TestDir dir;
  // No file exists yet, so the default comes back. After Write, the same call returns the stored
  // value.
  EXPECT_EQ(GetPrivateProfileStringA("Document", "CurrentBoxPath", "Data\\", dir / "config.ini"),
            "Data\\");
  dir.Write("config.ini", "[Document]\nCurrentBoxPath=/box/\n");
  EXPECT_EQ(GetPrivateProfileStringA("Document", "CurrentBoxPath", "Data\\", dir / "config.ini"),
            "/box/");
}

}  // namespace
}  // namespace scoop::platform
