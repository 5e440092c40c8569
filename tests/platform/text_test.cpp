/*
 * Table tests for the path helpers, where only backslash and colon separate parts, so forward
 * slashes stay in the name. It also checks the case and trim helpers, which touch only ASCII
 * bytes.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace scoop::platform {
namespace {

struct PathCase {
  const char* path;
  const char* directory;
  const char* name;
  const char* extension;
};

TEST(PathPartsTest, SeparatorsAreBackslashAndColonOnly) {
  // The directory keeps its trailing separator. The extension starts at the last dot of the name
  // part, so "noext" has none and ".HTM" is entirely extension.
  const PathCase cases[] = {
      {"C:\\Site\\a.gif", "C:\\Site\\", "a.gif", ".gif"},
      {"c:pic/a.gif", "c:", "pic/a.gif", ".gif"},
      {"c:/site/index.htm", "c:", "/site/index.htm", ".htm"},
      {"http://x.org/a.gif", "http:", "//x.org/a.gif", ".gif"},
      {"C:\\dir.d\\noext", "C:\\dir.d\\", "noext", ""},
      {"a.b.c", "", "a.b.c", ".c"},
      {"", "", "", ""},
      {"Dir\\.HTM", "Dir\\", ".HTM", ".HTM"},
      {"x:", "x:", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryPart(c.path), c.directory);
    EXPECT_EQ(FileNamePart(c.path), c.name);
    EXPECT_EQ(ExtensionPart(c.path), c.extension);
  }
}

TEST(TextTest, CaseAndTrimTouchOnlyAscii) {
  EXPECT_EQ(LowerCase("AbC\xC4\xD6"), "abc\xC4\xD6");
  EXPECT_EQ(UpperCase("abc\xe4"), "ABC\xe4");
  EXPECT_TRUE(EqualsIgnoreCase("Document.DAT", "document.dat"));
  EXPECT_FALSE(EqualsIgnoreCase("a", "ab"));
  EXPECT_LT(CompareIgnoreCase("abc", "ABD"), 0);
  EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
  // Trim removes codes 0 to 32 at both ends, so \x01 is removed but \x7f stays.
  EXPECT_EQ(Trim("\x7f"), "\x7f");  // only codes up to 32 are trimmed
  EXPECT_EQ(Trim("   "), "");
}

}  // namespace
}  // namespace scoop::platform
