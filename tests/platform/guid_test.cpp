/*
 * Checks the GUID helpers. NewGuidString must give braced, upper-case text with the version-4 and
 * variant digits set, and must not repeat over 200 calls. GuidFromString and GuidToString must
 * round-trip a fixed value, parse lower-case hex to the same value, and refuse malformed text.
 */
#include "platform/guid.h"

#include <gtest/gtest.h>

#include <set>

namespace scoop::platform {
namespace {

TEST(GuidTest, NewGuidStringHasRegistryFormAndVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string s = NewGuidString();
    // 38 characters is two braces, 32 hex digits and four dashes. The ASSERT ends the test before
    // the index checks below could read past a shorter string.
    ASSERT_EQ(s.size(), 38u);
    EXPECT_EQ(s.front(), '{');
    EXPECT_EQ(s.back(), '}');
    for (size_t at : {9, 14, 19, 24}) EXPECT_EQ(s[at], '-');
    for (char c : s) EXPECT_TRUE(std::string("{}-0123456789ABCDEF").find(c) != std::string::npos);
    // Index 15 is the first digit of the third group, right after the dash at 14. Index 20 opens
    // the fourth group, right after the dash at 19.
    EXPECT_EQ(s[15], '4');                                          // version
    EXPECT_NE(std::string("89AB").find(s[20]), std::string::npos);  // variant
    seen.insert(s);
  }
  // 200 distinct set entries mean no two calls in the loop returned the same text.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(GuidTest, TextFormRoundTripsAndRejectsBadText) {
  const std::string text = "{4C2B9E17-6A3D-4F80-9B21-7E5D3C8A1F60}";
  auto guid = GuidFromString(text);
  ASSERT_TRUE(guid);
  EXPECT_EQ(guid->data1, 0x4C2B9E17u);
  EXPECT_EQ(guid->data2, 0x6A3D);
  EXPECT_EQ(guid->data4[0], 0x9B);
  EXPECT_EQ(GuidToString(*guid), text);
  EXPECT_EQ(GuidFromString("{4c2b9e17-6a3d-4f80-9b21-7e5d3c8a1f60}"), guid);
  for (const char* bad :
       {"", "4C2B9E17-6A3D-4F80-9B21-7E5D3C8A1F60", "{4C2B9E17-6A3D-4F80-9B21-7E5D3C8A1F6G}",
        "{4C2B9E17+6A3D-4F80-9B21-7E5D3C8A1F60}", "{4C2B9E17-6A3D-4F80-9B21-7E5D3C8A1F600}"}) {
    // The bad texts are: empty, missing braces, a non-hex 'G', a '+' in place of a dash, and one
    // digit too many.
    EXPECT_FALSE(GuidFromString(bad)) << bad;
  }
}

}  // namespace
}  // namespace scoop::platform
