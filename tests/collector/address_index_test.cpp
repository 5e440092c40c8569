#include "collector/address_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace scoop::collector {
using namespace scoop::platform;
namespace {

int NaiveContaining(const StringList& list, const std::string& needle) {
  if (needle.empty()) return -1;
  for (int i = 0; i < list.Count(); ++i) {
    if (list[i].find(needle) != std::string::npos) return i;
  }
  return -1;
}

int NaiveEndingWith(const StringList& list, const std::string& needle) {
  if (needle.empty()) return -1;
  for (int i = 0; i < list.Count(); ++i) {
    size_t at = list[i].find(needle);
    if (at != std::string::npos && at + needle.size() == list[i].size()) return i;
  }
  return -1;
}

// Small alphabets make many overlapping hits, repeated pieces and needles that occur both inside
// and at the end of an item, which is where a shortcut would pick the wrong item.
TEST(AddressIndexTest, AgreesWithPlainScans) {
  std::mt19937 rng(3);
  for (int round = 0; round < 40; ++round) {
    StringList list;
    for (int i = 0, n = rng() % 60; i < n; ++i) {
      std::string item;
      for (int j = 0, m = rng() % 14; j < m; ++j) item += "ab/.Ag"[rng() % 6];
      list.Add(item);
    }
    AddressIndex index(list);
    for (int q = 0; q < 200; ++q) {
      std::string needle;
      for (int j = 0, m = rng() % 6; j < m; ++j) needle += "ab/.Ag"[rng() % 6];
      ASSERT_EQ(index.FirstContaining(needle), NaiveContaining(list, needle)) << needle;
      ASSERT_EQ(index.FirstEndingWith(needle), NaiveEndingWith(list, needle)) << needle;
    }
  }
}

TEST(AddressIndexTest, FirstOccurrenceMustEndTheItem) {
  StringList links{"http://b.htm/b.htm", "http://z/b.htm", "http://y/B.HTM"};
  AddressIndex index(links);
  EXPECT_EQ(index.FirstEndingWith("b.htm"), 1);  // in item 0 it first occurs in the middle
  EXPECT_EQ(index.FirstContaining("b.htm"), 0);
  EXPECT_EQ(index.FirstEndingWith("B.HTM"), 2);  // letter case counts
  EXPECT_EQ(index.FirstEndingWith(""), -1);
  EXPECT_EQ(index.FirstContaining("zz"), -1);
}

}  // namespace
}  // namespace scoop::collector
