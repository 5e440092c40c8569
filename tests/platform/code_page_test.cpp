/*
 * Checks how SCOOP_ACP picks the ANSI code page and how the OEM page follows from it. Also covers
 * the conversions between wide, ANSI, OEM, UTF-8 and any two pages, each check run under a
 * ScopedEnv setting.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::platform {
namespace {

using testing::ScopedEnv;

TEST(CodePageTest, OemFollowsAnsi) {
  struct Case {
    const char* acp;
    int ansi, oem;
  };
  // An empty setting falls back to 65001 for both pages. Some ANSI pages pair with a different OEM
  // page, others with themselves.
  const Case cases[] = {{"65001", 65001, 65001}, {"936", 936, 936},    {"1252", 1252, 437},
                        {"1251", 1251, 866},     {"1250", 1250, 1250}, {"", 65001, 65001}};
  for (const auto& c : cases) {
    ScopedEnv acp("SCOOP_ACP", c.acp);
    EXPECT_EQ(AnsiCodePage(), c.ansi) << c.acp;
    EXPECT_EQ(OemCodePage(), c.oem) << c.acp;
  }
}

TEST(CodePageTest, WideToAnsiUsesQuestionMarkForUnmappable) {
  {
    ScopedEnv acp("SCOOP_ACP", "1252");
    // Each character the page lacks becomes a single '?'.
    EXPECT_EQ(WideToAnsi(u"caf\u00e9 \u20ac \u4e2d"), "caf\xe9 \x80 ?");
    EXPECT_EQ(AnsiToWide("caf\xe9"), u"caf\u00e9");
  }
  {
    ScopedEnv acp("SCOOP_ACP", "936");
    // "导入" in GB2312.
    EXPECT_EQ(WideToAnsi(u"\u5bfc\u5165"), "\xb5\xbc\xc8\xeb");
    EXPECT_EQ(AnsiToUtf8("\xb5\xbc\xc8\xeb"), "\xe5\xaf\xbc\xe5\x85\xa5");
  }
  ScopedEnv acp("SCOOP_ACP", "65001");
  EXPECT_EQ(WideToAnsi(u"\u5bfc"), "\xe5\xaf\xbc");
  EXPECT_EQ(WideToAnsi(u""), "");
  EXPECT_EQ(AnsiToWide("\xff"), u"\ufffd");  // invalid UTF-8
}

TEST(CodePageTest, AnsiOemKeepsTheByteLength) {
  ScopedEnv acp("SCOOP_ACP", "1252");
  std::string ansi = "C:\\Caf\xe9\\\x80.txt";  // e-acute is in 437, the euro sign is not
  std::string oem = AnsiToOem(ansi);
  ASSERT_EQ(oem.size(), ansi.size());
  // The byte the OEM page lacks becomes '?', and converting back keeps the '?'. The round trip
  // loses that character but keeps the length.
  EXPECT_EQ(oem, "C:\\Caf\x82\\?.txt");
  EXPECT_EQ(OemToAnsi(oem), "C:\\Caf\xe9\\?.txt");
  ScopedEnv utf8("SCOOP_ACP", "65001");
  EXPECT_EQ(AnsiToOem("\xe5\xaf\xbc"), "\xe5\xaf\xbc");  // same code page: identity
}

}  // namespace
}  // namespace scoop::platform

namespace scoop::platform {
namespace {

TEST(CodePageTest, ConvertsBetweenAnyTwoCodePages) {
  const std::string gb = "\xb5\xbc\xc8\xeb";  // "导入" in GB2312
  EXPECT_EQ(ConvertCodePage(gb, 936, 65001), "\xe5\xaf\xbc\xe5\x85\xa5");
  EXPECT_EQ(ConvertCodePage(gb, 936, 936), gb);
  // Converting into a page that lacks the characters gives one '?' per character, not one per
  // byte.
  EXPECT_EQ(ConvertCodePage(gb, 936, 1252), "??");
}

}  // namespace
}  // namespace scoop::platform
