/*
 * Checks GapBuffer against std::string: seeded random Replace calls are followed by comparisons of
 * Str, Size, Find, Substr and At, and fixed cases show that positions and counts past the end are
 * clipped.
 */
#include "html/gap_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace scoop::html {
namespace {

// Random edits at random places, checked against a plain string after every step: the gap moves
// both ways, grows, and searches must see through it.
TEST(GapBufferTest, RandomEditsMatchPlainString) {
  // A fixed seed makes every failing round replay with the same edits.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::string model;
    for (int i = 0, n = rng() % 40; i < n; ++i) model += "ab<>"[rng() % 4];
    GapBuffer buffer;
    buffer.Assign(model);
    for (int step = 0; step < 200; ++step) {
      size_t pos = rng() % (model.size() + 1);
      size_t count = rng() % 6;
      std::string insert;
      for (int i = 0, n = rng() % 8; i < n; ++i) insert += "xy<>"[rng() % 4];
      buffer.Replace(pos, count, insert);
      // pos never exceeds model.size(), so the model accepts it; the buffer must clip count the
      // same way.
      model.replace(pos, std::min(count, model.size() - pos), insert);
      ASSERT_EQ(buffer.Str(), model);
      ASSERT_EQ(buffer.Size(), model.size());
      // from can be one past the end, where Find must answer npos; 'q' never occurs, so it always
      // tests a miss.
      size_t from = rng() % (model.size() + 2);
      for (char c : {'<', '>', 'q'}) {
        size_t expected = from <= model.size() ? model.find(c, from) : std::string::npos;
        ASSERT_EQ(buffer.Find(c, from), expected) << "from " << from << " in " << model;
      }
      size_t sub_pos = rng() % (model.size() + 1);
      size_t sub_count = rng() % 10;
      ASSERT_EQ(buffer.Substr(sub_pos, sub_count), model.substr(sub_pos, sub_count));
      if (!model.empty()) {
        size_t at = rng() % model.size();
        ASSERT_EQ(buffer.At(at), model[at]);
      }
    }
  }
}

TEST(GapBufferTest, ReplaceClipsAtTheEnd) {
  GapBuffer buffer;
  buffer.Assign("abc");
  buffer.Replace(2, 100, "XY");
  EXPECT_EQ(buffer.Str(), "abXY");
  // Position 99 lies past the end of "abXY", so the insert lands at the end, giving "abXY!".
  buffer.Replace(99, 1, "!");
  EXPECT_EQ(buffer.Str(), "abXY!");
  EXPECT_EQ(buffer.Substr(10, 3), "");
  EXPECT_EQ(buffer.Find('a', 5), GapBuffer::kNpos);
}

}  // namespace
}  // namespace scoop::html
