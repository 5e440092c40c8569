/*
 * Tests how StringList splits text on CRLF, a lone CR or a lone LF, and how it joins items back
 * with CRLF. It also checks case-blind search, index errors, and the Changed hook that a subclass
 * overrides to count edits.
 */
#include "platform/string_list.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace scoop::platform {
namespace {

TEST(StringListTest, SetTextSplitsAtEveryKindOfBreak) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // A break at the very end closes the last line without adding an empty item, so "a\r\n\r\n"
  // gives "a" and "". In "a\n\r" the LF and the CR are two separate breaks.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\n", {""}},
      {"a\n\r", {"a", ""}},  // LF then a lone CR: two breaks
  };
  for (const auto& c : cases) {
    // PrintToString escapes control characters, so a failing case shows which input it was.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    StringList list;
    list.SetText(c.text);
    EXPECT_EQ(list.Items(), c.lines);
  }
}

TEST(StringListTest, TextEndsEveryItemWithCrLf) {
  StringList list{"a", "", "b"};
  EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
  // An empty list gives empty text, not a lone CRLF.
  EXPECT_EQ(StringList().Text(), "");
}

TEST(StringListTest, IndexOfIgnoresCaseAndFindsFirstDuplicate) {
  StringList list{"C:\\A.gif", "x", "c:\\a.GIF"};
  // Index 2 also matches, but the first match is the one returned.
  EXPECT_EQ(list.IndexOf("c:\\a.gif"), 0);
  EXPECT_EQ(list.IndexOf("X"), 1);
  EXPECT_EQ(list.IndexOf("missing"), -1);
}

TEST(StringListTest, BadIndexRaisesListError) {
  StringList list{"a"};
  try {
    list.Delete(3);
    FAIL() << "no error";
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
  EXPECT_THROW(list[-1], EStringListError);
  // Inserting at an index equal to the count appends the item.
  list.Insert(1, "b");  // inserting at the end is allowed
  EXPECT_EQ(list.Text(), "a\r\nb\r\n");
}

class CountingList : public StringList {
 public:
  int changes = 0;

 protected:
  void Changed() override { ++changes; }
};

TEST(StringListTest, EveryModificationNotifiesOnce) {
  CountingList list;
  list.Add("a");
  list.Put(0, "b");
  list.Insert(0, "c");
  list.Delete(1);
  EXPECT_EQ(list.changes, 4);
  list.Clear();
  EXPECT_EQ(list.changes, 5);
  // Clear calls Changed only when there were items to remove.
  list.Clear();  // clearing an empty list is no change
  EXPECT_EQ(list.changes, 5);
}

}  // namespace
}  // namespace scoop::platform
