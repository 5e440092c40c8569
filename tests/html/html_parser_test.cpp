/*
 * Tests the tag scanner and its tags. Tag::SetMarkup splits markup into an upper-cased name and
 * trimmed parameters. HtmlParser::NextTag steps through a source, yielding each tag and the text
 * before it. Any change to the current tag's Params is written back into the source at once, and
 * BeginUpdate/EndUpdate fold several changes into one rewrite. Two references, a 1-based
 * plain-string Model and a PlainScan that splits markup afresh, are checked against the scanner on
 * fixed and random inputs full of overlapping tags, stray brackets and quotes.
 */
#include "html/html_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace scoop::html {
namespace {

// Returns the list's items as a vector so EXPECT_EQ can compare them against a braced list and
// print both on failure.
std::vector<std::string> Items(const Params& list) { return list.Items(); }

// ---------------------------------------------------------------------------------------------
// Markup parsing

struct MarkupCase {
  const char* markup;
  const char* name;  // as read (upper case)
  std::vector<std::string> params;
};

class MarkupTest : public testing::TestWithParam<MarkupCase> {};

// Name() is compared upper-cased. Spaces outside quotes separate the parameters, so a run of
// spaces yields no empty items.
TEST_P(MarkupTest, SplitsNameAndParameters) {
  const MarkupCase& c = GetParam();
  Tag tag;
  tag.SetMarkup(c.markup);
  EXPECT_EQ(tag.Name(), c.name);
  EXPECT_EQ(Items(tag.Params()), c.params);
}

// In " b c" the name is what comes before the first space, which is nothing, so b and c are both
// parameters.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupTest,
    testing::Values(
        MarkupCase{"img src='a b.gif' width=3", "IMG", {"src='a b.gif'", "width=3"}},
        MarkupCase{"", "", {}}, MarkupCase{" b c", "", {"b", "c"}}, MarkupCase{"/td", "/TD", {}},
        MarkupCase{"br /", "BR", {"/"}},
        MarkupCase{"a   href=x    nowrap  ", "A", {"href=x", "nowrap"}},
        // A quote of the other kind inside quotes is an ordinary character.
        MarkupCase{"p title='say \"hi\" now' x", "P", {"title='say \"hi\" now'", "x"}},
        MarkupCase{"p title=\"it's\" x", "P", {"title=\"it's\"", "x"}},
        // A closing quote ends the parameter and stays part of it.
        MarkupCase{"p a=\"b\"c d", "P", {"a=\"b\"", "c", "d"}},
        // An unterminated quote makes the rest one parameter.
        MarkupCase{"p a='b c d", "P", {"a='b c d"}},
        // Only the space separates: a line break stays in the name, a tab inside a parameter.
        MarkupCase{"img\r\nsrc=a.gif width=3", "IMG\r\nSRC=A.GIF", {"width=3"}},
        MarkupCase{"img src=a\tb", "IMG", {"src=a\tb"}},
        // Blanks and control characters around a parameter are trimmed, line breaks included.
        MarkupCase{"img src=\"a\n b\"  \r\n alt=x", "IMG", {"src=\"a\n b\"", "alt=x"}},
        MarkupCase{"img \"\" ''", "IMG", {"\"\"", "''"}}));

// RawName keeps the case as written, and Markup joins name and parameters with one space each. The
// lone tab between the spaces trims to nothing and is dropped, giving "Img SRC=a.gif width=3".
TEST(TagTest, MarkupRebuildsWithSingleSpacesAndNameAsWritten) {
  Tag tag;
  tag.SetMarkup("Img   SRC=a.gif \t  width=3");
  EXPECT_EQ(tag.RawName(), "Img");
  EXPECT_EQ(tag.Markup(), "Img SRC=a.gif width=3");
}

// Put, Add, Insert, Delete and Clear each report once, so five changes give five calls; a Clear
// that removes nothing is not counted.
TEST(TagTest, EveryListChangeFiresOnChange) {
  Tag tag;
  tag.SetMarkup("a x y");
  int calls = 0;
  tag.SetOnChange([&] { ++calls; });
  tag.Params().Put(0, "x2");
  tag.Params().Add("z");
  tag.Params().Insert(0, "w");
  tag.Params().Delete(1);
  tag.Params().Clear();
  EXPECT_EQ(calls, 5);
  tag.Params().Clear();  // clearing an empty list changes nothing
  EXPECT_EQ(calls, 5);
  Params free_list;  // without an owner it is a plain list
  free_list.Add("a");
  EXPECT_EQ(free_list.Count(), 1);
}

// Changes made between BeginUpdate and EndUpdate are reported once, at the outermost EndUpdate,
// and not at all when there were none; inside a scan the tag then comes out as if every change
// had been written at once.
TEST(TagTest, ChangesInsideAnUpdateAreReportedOnce) {
  // Each case runs its changes inside one outer BeginUpdate/EndUpdate; calls is how many reports
  // that outer EndUpdate must make.
  struct Case {
    const char* label;
    std::function<void(Tag&)> changes;
    int calls;
  } cases[] = {
      {"no change", [](Tag&) {}, 0},
      {"several changes", [](Tag& t) { t.Params().Put(0, "x2"), t.Params().Add("z"); }, 1},
      {"nested",
       [](Tag& t) {
         // This inner pair does not report at its own EndUpdate: calls is still checked to be zero
         // after the lambda returns.
         t.BeginUpdate();
         t.Params().Delete(0);
         t.EndUpdate();
         t.Params().Add("w");
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Tag tag;
    tag.SetMarkup("a x y");
    int calls = 0;
    tag.SetOnChange([&] { ++calls; });
    tag.BeginUpdate();
    c.changes(tag);
    EXPECT_EQ(calls, 0);
    tag.EndUpdate();
    EXPECT_EQ(calls, c.calls);
    tag.Params().Add("after");  // outside an update every change is reported again
    EXPECT_EQ(calls, c.calls + 1);
  }

  // The first tag runs from the first '<' to the only '>' before y and holds the second "<img" as
  // a parameter. Each step adds a quoted src and deletes parameter 0, once as two separate
  // rewrites and once inside one update, and the two parsers must agree after every step.
  const std::string page = "x<img src=a <img src=b c>y<p>";
  HtmlParser each, batched;
  each.SetSource(page);
  batched.SetSource(page);
  while (each.NextTag()) {
    ASSERT_TRUE(batched.NextTag());
    each.Tag()->Params().Add("src=\"1\"");
    each.Tag()->Params().Delete(0);
    batched.Tag()->BeginUpdate();
    batched.Tag()->Params().Add("src=\"1\"");
    batched.Tag()->Params().Delete(0);
    batched.Tag()->EndUpdate();
    EXPECT_EQ(batched.Source(), each.Source());
    EXPECT_EQ(batched.TagLength(), each.TagLength());
    EXPECT_EQ(batched.TextBefore(), each.TextBefore());
  }
  // Both scans end together and leave the same final text.
  EXPECT_FALSE(batched.NextTag());
  EXPECT_EQ(batched.Source(), each.Source());
}

// ---------------------------------------------------------------------------------------------
// Stepping

struct Step {
  bool found;
  std::string name;  // as read; only checked when found
  std::vector<std::string> params;
  // Expected TextBefore, checked on every step whether or not a tag was found.
  std::string text_before;
};

struct SteppingCase {
  const char* label;
  std::string source;
  std::vector<Step> steps;
};

class SteppingTest : public testing::TestWithParam<SteppingCase> {};

// Tag() is null before the first step and after every failed step, so a failed step leaves no
// current tag.
TEST_P(SteppingTest, YieldsTagsAndTextRuns) {
  const SteppingCase& c = GetParam();
  HtmlParser parser;
  parser.SetSource(c.source);
  EXPECT_EQ(parser.Tag(), nullptr);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    ASSERT_EQ(parser.NextTag(), step.found);
    EXPECT_EQ(parser.TextBefore(), step.text_before);
    if (step.found) {
      ASSERT_NE(parser.Tag(), nullptr);
      EXPECT_EQ(parser.Tag()->Name(), step.name);
      EXPECT_EQ(Items(parser.Tag()->Params()), step.params);
    } else {
      EXPECT_EQ(parser.Tag(), nullptr);
    }
  }
  EXPECT_EQ(parser.Source(), c.source);  // reading never changes the text
}

// Positions are 1-based. In StrayClose the scan starts at 1 and finds '<' at 4, with a '>' at 2
// before it, so the text starts after that '>' and is "b". In AfterEndStaysAtEnd the scan resumes
// at 2 after the tag at 1. No '<' remains, and the '>' at 3 moves the text start to 4, so the text
// is "bc" and the position rests on the last character, 5. The next failed step starts there again
// and reports just "c".
INSTANTIATE_TEST_SUITE_P(
    Cases, SteppingTest,
    testing::Values(
        SteppingCase{"TextAroundOneTag", "a<b>c", {{true, "B", {}, "a"}, {false, "", {}, "c"}}},
        SteppingCase{"EmptySource", "", {{false, "", {}, ""}, {false, "", {}, ""}}},
        SteppingCase{"NoTags", "plain text", {{false, "", {}, "plain text"}}},
        SteppingCase{"UnclosedLastTag",
                     "<p>x<img src=a",
                     {{true, "P", {}, ""}, {false, "", {}, "x<img src=a"}}},
        SteppingCase{"LoneOpenBracket", "x<y", {{false, "", {}, "x<y"}}},
        // ">" in a quoted value ends the tag early; the rest of the value becomes text.
        SteppingCase{"CloseInsideQuotes",
                     "<a href=\"x>y\">z",
                     {{true, "A", {"href=\"x"}, ""}, {false, "", {}, "y\">z"}}},
        // "<" inside a tag starts a second, overlapping tag on the next step.
        SteppingCase{"OpenInsideTag",
                     "<a<b>c",
                     {{true, "A<B", {}, ""}, {true, "B", {}, "a"}, {false, "", {}, "c"}}},
        SteppingCase{"EmptyMarkup", "x<>y", {{true, "", {}, "x"}, {false, "", {}, "y"}}},
        SteppingCase{"LeadingSpace", "< b c>", {{true, "", {"b", "c"}, ""}}},
        SteppingCase{"StrayClose",
                     "a>b<c>d<e>",
                     {{true, "C", {}, "b"}, {true, "E", {}, "d"}, {false, "", {}, ""}}},
        SteppingCase{"DoubleClose", "<a>>b", {{true, "A", {}, ""}, {false, "", {}, ">b"}}},
        SteppingCase{"TagOverLines",
                     "<img\r\nsrc=a.gif width=3>\r\n",
                     {{true, "IMG\r\nSRC=A.GIF", {"width=3"}, ""}, {false, "", {}, "\r\n"}}},
        SteppingCase{"AfterEndStaysAtEnd",
                     "<a>bc",
                     {{true, "A", {}, ""}, {false, "", {}, "bc"}, {false, "", {}, "c"}}}),
    [](const testing::TestParamInfo<SteppingCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------------
// Rewriting

TEST(HtmlParserRewriteTest, ReplacedParameterRewritesOnlyThatTag) {
  HtmlParser parser;
  parser.SetSource("x <IMG  SRC=a.gif\r\n  width=3 > y <b   c>");
  ASSERT_TRUE(parser.NextTag());
  // TagStart counts from 1: the '<' is the third character.
  EXPECT_EQ(parser.TagStart(), 3);
  // The markup is rebuilt from RawName with single spaces, "IMG src="a.gif" width=3", which is 23
  // characters. TagLength with both brackets becomes 25, and the later tag keeps its spacing
  // because it is never changed.
  parser.Tag()->Params().Put(0, "src=\"a.gif\"");
  EXPECT_EQ(parser.Source(), "x <IMG src=\"a.gif\" width=3> y <b   c>");
  EXPECT_EQ(parser.TagLength(), 25);
  EXPECT_EQ(parser.TextBefore(), "x ");
  ASSERT_TRUE(parser.NextTag());
  EXPECT_EQ(parser.TextBefore(), " y ");
  EXPECT_EQ(parser.Tag()->Name(), "B");
  EXPECT_FALSE(parser.NextTag());
  EXPECT_EQ(parser.Source(), "x <IMG src=\"a.gif\" width=3> y <b   c>");
  // TakeSource hands back the text and leaves the parser empty, so no further tag is found.
  EXPECT_EQ(parser.TakeSource(), "x <IMG src=\"a.gif\" width=3> y <b   c>");
  EXPECT_EQ(parser.Source(), "");
  EXPECT_FALSE(parser.NextTag());
}

// Each change rewrites the tag in place. With no parameters left the markup is the name alone, and
// "<td>" is 4 characters long.
TEST(HtmlParserRewriteTest, AddDeleteAndClearRewriteToo) {
  HtmlParser parser;
  parser.SetSource("<td a b>");
  ASSERT_TRUE(parser.NextTag());
  parser.Tag()->Params().Add("c");
  EXPECT_EQ(parser.Source(), "<td a b c>");
  parser.Tag()->Params().Delete(0);
  EXPECT_EQ(parser.Source(), "<td b c>");
  parser.Tag()->Params().Clear();
  EXPECT_EQ(parser.Source(), "<td>");
  EXPECT_EQ(parser.TagLength(), 4);
}

TEST(HtmlParserRewriteTest, SearchResumesAfterTheRewrittenTagsOpenBracket) {
  // A rewritten value that brings "<" and ">" is scanned like any other text.
  HtmlParser parser;
  parser.SetSource("<a href=x>t<i>");
  ASSERT_TRUE(parser.NextTag());
  parser.Tag()->Params().Put(0, "href=\"<q>\"");
  EXPECT_EQ(parser.Source(), "<a href=\"<q>\">t<i>");
  // The search restarts just after the rewritten tag's '<', so the "<q>" inside the new value is
  // found. No '>' lies between that start and it, so the text before runs from the 'a' up to the
  // quote.
  ASSERT_TRUE(parser.NextTag());
  EXPECT_EQ(parser.Tag()->Name(), "Q");
  EXPECT_EQ(parser.TextBefore(), "a href=\"");
  // The first '>' after the new start closes "<q>" and comes before the next '<', so the text
  // begins after it and keeps the second '>'.
  ASSERT_TRUE(parser.NextTag());
  EXPECT_EQ(parser.Tag()->Name(), "I");
  EXPECT_EQ(parser.TextBefore(), "\">t");
}

// Once NextTag has failed there is no current tag, so edits through a pointer kept from earlier
// leave the source as it was.
TEST(HtmlParserRewriteTest, ChangesWithoutCurrentTagDoNothing) {
  HtmlParser parser;
  parser.SetSource("<a x>");
  ASSERT_TRUE(parser.NextTag());
  html::Tag* tag = parser.Tag();
  ASSERT_FALSE(parser.NextTag());
  tag->Params().Add("y");
  EXPECT_EQ(parser.Source(), "<a x>");
  parser.SetSource("<b>");  // a new text restarts the scan
  ASSERT_TRUE(parser.NextTag());
  EXPECT_EQ(parser.Tag()->Name(), "B");
}

// ---------------------------------------------------------------------------------------------
// Differential check: the scanner against a straightforward model that edits a plain string.
// Random texts full of brackets and quotes, random rewrites (some bringing brackets of their
// own), compared step by step.

struct Model {
  std::string src;
  // All positions are 1-based as in the scanner. tag_start is 0 when the last step found no tag,
  // and tag_length counts both brackets.
  int64_t position = 0, tag_start = 0, tag_length = 0, text_start = 0;
  std::string text_before;
  Tag tag;

  // Gives the 1-based position of the first c at or after from, or 0 when there is none; from - 1
  // turns from back into a 0-based index.
  int64_t Find(char c, int64_t from) const {
    size_t at = src.find(c, from - 1);
    return at == std::string::npos ? 0 : static_cast<int64_t>(at) + 1;
  }
  // Mirrors NextTag. The text run starts after the first '>' that comes before the next '<' (or
  // before the end when no '<' is left); otherwise it starts at the position itself. It ends just
  // before the '<', or at the end.
  bool Next() {
    int64_t len = src.size();
    // An empty source fails without touching any field.
    if (len == 0) return false;
    // Only after a found tag does the search move one past its '<', so a '<' inside that tag
    // starts the next one. After a failure the position is already len and stays there.
    if (tag_start != 0) ++position;
    // The lower bound covers the first step, where position is still 0.
    position = std::clamp<int64_t>(position, 1, len);
    int64_t lt = Find('<', position);
    int64_t gt = lt ? Find('>', lt) : 0;
    bool found = lt && gt;
    int64_t t = Find('>', position);
    text_start = (t && t < (lt ? lt : len + 1)) ? t + 1 : position;
    int64_t text_end;
    if (found) {
      position = tag_start = lt;
      tag_length = gt - lt + 1;
      text_end = lt - 1;
    } else {
      position = len;
      tag_start = 0;
      tag_length = 1;
      text_end = len;
    }
    // Read as a 0-based index, the 1-based tag_start points at the character after '<', and the
    // length less two leaves out both brackets.
    tag.SetMarkup(found ? src.substr(tag_start, tag_length - 2) : "");
    text_before =
        text_end >= text_start ? src.substr(text_start - 1, text_end - text_start + 1) : "";
    return found;
  }
  // Writes the rebuilt markup between the current tag's brackets and updates its length. The
  // position is unchanged, so the next step still resumes one past the same '<'.
  void Rewrite() {
    std::string m = tag.Markup();
    src.replace(tag_start, tag_length - 2, m);
    tag_length = m.size() + 2;
  }
};

// The seed makes runs repeatable: 300 texts of up to 59 characters each. sizeof alphabet - 1
// leaves out the terminating NUL so it is never picked.
TEST(HtmlParserDifferentialTest, MatchesPlainStringModel) {
  std::mt19937 rng(11);
  const char alphabet[] = "<<>>\"' \r\nab=";
  for (int round = 0; round < 300; ++round) {
    std::string source;
    for (int i = 0, n = rng() % 60; i < n; ++i) source += alphabet[rng() % (sizeof alphabet - 1)];
    HtmlParser parser;
    parser.SetSource(source);
    Model model;
    model.src = source;
    // Up to 80 steps per text. About half the found tags get an extra parameter, v plus up to
    // three random characters, applied to both sides; after that the text and tag length must
    // still match.
    for (int step = 0; step < 80; ++step) {
      bool found = model.Next();
      ASSERT_EQ(parser.NextTag(), found) << source;
      ASSERT_EQ(parser.TextBefore(), model.text_before) << source;
      ASSERT_EQ(parser.Position(), model.position);
      ASSERT_EQ(parser.TextStart(), model.text_start);
      if (!found) break;
      ASSERT_EQ(parser.Tag()->Markup(), model.tag.Markup());
      if (rng() % 2 == 0) {
        std::string value = "v";
        for (int i = 0, n = rng() % 4; i < n; ++i) value += alphabet[rng() % (sizeof alphabet - 1)];
        parser.Tag()->Params().Add(value);
        model.tag.Params().Add(value);
        model.Rewrite();
        ASSERT_EQ(parser.Source(), model.src);
        ASSERT_EQ(parser.TagLength(), model.tag_length);
      }
    }
    ASSERT_EQ(parser.Source(), model.src);
  }
}

// ---------------------------------------------------------------------------------------------
// Rules over overlapping tags: the scanner against a straightforward scan.
//
// The reference steps with the plain-string model, splits each tag's markup with the rules
// written out afresh below, and hands every parameter of every tag to the rule. The scanner
// hands them through Tag::NameContains/NameIs and Params::VisitEach, which may pass over what
// it has met before. Both must leave the same text and meet the same values in the same order.

struct PlainTag {
  std::string name;
  std::vector<std::string> params;
};

// Strips bytes up to 32 from both ends, which takes in space, tab, CR and LF; the cast keeps bytes
// above 127 from comparing as negative.
std::string TrimBlanks(std::string s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// The name runs to the first space. A parameter ends at a space outside quotes or at the quote
// that closes it, and that quote stays in the parameter; a quote of the other kind inside does not
// toggle. For example, p a="b"c d gives a="b", c and d. Pieces that trim to nothing are dropped.
PlainTag PlainSplit(const std::string& s) {
  PlainTag tag;
  size_t i = 0;
  while (i < s.size() && s[i] != ' ') ++i;
  tag.name = s.substr(0, i);
  // With no space in the markup, start lands past the end, so neither the loop nor the final
  // end_param runs and the tag has no parameters.
  size_t start = i + 1;
  bool dq = false, sq = false;
  // Closes the parameter ending at index at, inclusive, and starts the next one after it.
  auto end_param = [&](size_t at) {
    if (start < s.size()) {
      std::string item = TrimBlanks(s.substr(start, at + 1 - start));
      if (!item.empty()) tag.params.push_back(item);
    }
    start = at + 1;
  };
  for (size_t k = start; k < s.size(); ++k) {
    if (s[k] == '"') {
      if (!sq) dq = !dq;
      if (!dq && !sq) end_param(k);
    } else if (s[k] == '\'') {
      if (!dq) sq = !sq;
      if (!dq && !sq) end_param(k);
    } else if (s[k] == ' ' && !dq && !sq) {
      end_param(k);
    }
  }
  // Whatever follows the last separator, an unterminated quote included, becomes one last
  // parameter; substr clamps the length that reaches one past the end.
  if (start < s.size()) end_param(s.size());
  return tag;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A rule per kind of tag. Picture sources follow a chain of values (some bringing brackets,
// quotes and spaces into the text) until they stay; link targets are written back in double
// quotes, often unchanged; backgrounds are only looked at. Each value met is recorded once, in
// the order first met (a side effect that is harmless to repeat, like the passes' lists).
struct Rules {
  std::vector<std::string> met;
  void Meet(const std::string& what) {
    if (std::find(met.begin(), met.end(), what) == met.end()) met.push_back(what);
  }
  // Returns the new text of a matching parameter, else nullopt. The src rule returns a value even
  // when the chain has no next step, so every matching tag is rewritten with a lower-case src=.
  // The background rule only records values.
  std::optional<std::string> Apply(int rule, const std::string& raw) {
    const std::string p = TrimBlanks(raw);
    const std::string lower = Lower(p);
    const size_t eq = p.find('=');
    // Without '=' the whole trimmed parameter counts as the value.
    const std::string value = eq == std::string::npos ? p : p.substr(eq + 1);
    if (rule == 0 && lower.rfind("src=", 0) == 0) {
      // One step along the chain per visit. A tag holding src=a writes src="b", and a tag
      // overlapping it then meets "b" and writes the next value. Later values bring a quoted
      // space, a '>' that ends a tag early, and a '<' that opens a new one.
      static const std::map<std::string, std::string> next = {
          {"a", "\"b\""}, {"\"b\"", "\"c d\""}, {"\"c d\"", "'e>f'"}, {"x", "\"<y\""}};
      Meet("src " + value);
      auto it = next.find(value);
      return "src=" + (it != next.end() ? it->second : value);
    }
    if (rule == 1 && lower.rfind("href=", 0) == 0) {
      Meet("href " + value);
      // A value that starts with a double quote and is longer than one character is kept as it is;
      // anything else is wrapped, so href=q becomes href="q".
      return value.size() > 1 && value[0] == '"' ? "href=" + value : "href=\"" + value + "\"";
    }
    if (rule == 2 && lower.rfind("background", 0) == 0) Meet("bg " + value);
    return std::nullopt;
  }
  // Rules are picked from the name, lower-cased and trimmed: img or body anywhere in it, or the
  // name exactly a.
  std::vector<int> RulesFor(const std::string& name) const {
    std::vector<int> rules;
    const std::string n = Lower(TrimBlanks(name));
    if (n.find("img") != std::string::npos) rules.push_back(0);
    if (n == "a") rules.push_back(1);
    if (n.find("body") != std::string::npos) rules.push_back(2);
    return rules;
  }
};

// Case-insensitive test for a leading href=. Both scans hand it parameters that are already
// trimmed.
bool IsHrefParam(const std::string& p) { return Lower(p).rfind("href=", 0) == 0; }

// Each tag's markup is cut from the model's text and split by PlainSplit, and every rule is
// applied to every parameter in order. The tag is rebuilt as the name plus single-space-joined
// parameters only when something changed, so untouched tags keep their spacing.
std::pair<std::string, std::vector<std::string>> PlainScan(const std::string& text) {
  Model model;
  model.src = text;
  Rules rules;
  while (model.Next()) {
    PlainTag tag = PlainSplit(model.src.substr(model.tag_start, model.tag_length - 2));
    bool changed = false;
    for (int rule : rules.RulesFor(tag.name)) {
      for (auto& item : tag.params) {
        if (auto put = rules.Apply(rule, item)) {
          item = *put;
          changed = true;
        }
      }
    }
    // Base tags lose every parameter starting "href=", as the all mode drops their targets.
    if (Lower(TrimBlanks(tag.name)) == "base") {
      const size_t before = tag.params.size();
      std::erase_if(tag.params, IsHrefParam);
      changed = changed || tag.params.size() != before;
    }
    if (changed) {
      std::string m = tag.name;
      for (const auto& item : tag.params) m += " " + item;
      model.src.replace(model.tag_start, model.tag_length - 2, m);
    }
  }
  return {model.src, rules.met};
}

// Applies the same rules through the scanner, with one update per tag so its markup is written
// once. Base tags lose their href parameters only when LastIndexWhere finds one.
std::pair<std::string, std::vector<std::string>> VisitingScan(const std::string& text) {
  HtmlParser parser;
  parser.SetSource(text);
  Rules rules;
  while (parser.NextTag()) {
    Tag& tag = *parser.Tag();
    std::vector<int> kinds;
    if (tag.NameContains("img")) kinds.push_back(0);
    if (tag.NameIs("a")) kinds.push_back(1);
    if (tag.NameContains("body")) kinds.push_back(2);
    tag.BeginUpdate();
    for (int rule : kinds) {
      tag.Params().VisitEach(rule, [&](int i) {
        if (auto put = rules.Apply(rule, tag.Params()[i])) tag.Params().Put(i, *put);
      });
    }
    if (tag.NameIs("base") && tag.Params().LastIndexWhere(0, IsHrefParam) >= 0) {
      tag.Params().DeleteWhere(IsHrefParam);
    }
    tag.EndUpdate();
  }
  return {parser.TakeSource(), rules.met};
}

// These cases stress overlapping tags that repeat the same parameter, quotes opened in one tag and
// closed in a later one, names with tabs and upper case, runs of '<', and base tags with several
// href parameters.
TEST(HtmlParserVisitTest, MatchesStraightforwardScan) {
  const std::vector<std::string> tricky = {
      "",
      "<img src=a <img src=a <img src=a <img src=a>",
      "<img src=\"a.png\" <img src=\"a.png\" <img src=\"a.png\" tail",
      "<img x '<img src=a '<img src=a '<img src=a '>",
      "<img \"<img src=x \"<img src=x \"<img src=x \">",
      "<a href=q <a href=q <a  href=q\t<a href=\"q\">",
      "<IMG SRC=a\t<img\t\tsrc=a <img     src=a   >",
      "<<<<<<<<img src=a>",
      "<img<img<img<img src=a>",
      "< a href=x < a href=x <\ta\t href=x>",
      "<body background=a <tbody background=b <img src=a background=c>",
      "<img src=a>x<img src=a>y<a href=b>z</a>",
      "<img src=a <a href=b <img src=x <a href=b <img src=a>",
      "<base href=q <base href=q HREF=r <base x href=q>",
      "<base href=q href=r>a<base target=t href=q><base href>",
      // Parameters too long for the scanner to remember: visited again each time they are met.
      "<img src=a " + std::string(70000, 'x') + " <img src=a " + std::string(70000, 'y') + ">",
      "<img src=\"" + std::string(70000, 'z') + "\" <img src=a <base href=\"" +
          std::string(70000, '>') + "\" <a href=q " + std::string(70000, 'q') + ">",
  };
  const std::vector<std::string> pieces = {"<",
                                           ">",
                                           "\"",
                                           "'",
                                           " ",
                                           "  ",
                                           "\t",
                                           "\r\n",
                                           "img",
                                           "IMG",
                                           "src=",
                                           "SRC=",
                                           "a",
                                           "A",
                                           "href=",
                                           "body",
                                           "background=",
                                           "x",
                                           "=",
                                           "<img src=a ",
                                           "<a href=q ",
                                           "<img ",
                                           "\"b\"",
                                           "'e>f'",
                                           "c d",
                                           "<body background=z ",
                                           "<base href=q ",
                                           "<BASE "};
  // Seeded random inputs of up to 39 pieces each; half of them end with '>' so the last tag
  // closes.
  std::mt19937 rng(23);
  std::vector<std::string> inputs = tricky;
  for (int round = 0; round < 1500; ++round) {
    std::string s;
    for (int i = 0, n = static_cast<int>(rng() % 40); i < n; ++i)
      s += pieces[rng() % pieces.size()];
    if (rng() % 2 == 0) s += ">";
    inputs.push_back(s);
  }
  for (const auto& input : inputs) {
    SCOPED_TRACE(input);
    auto expected = PlainScan(input);
    auto actual = VisitingScan(input);
    // Both the final text and the order in which values were first met must agree.
    ASSERT_EQ(actual.first, expected.first);
    ASSERT_EQ(actual.second, expected.second);
  }
}

// Each visit records the item, and the first visit appends z, so for "<img a b c>" the visits see
// a, b, c and z. The expected list comes from a plain index loop that rereads Count. In the
// overlapping page, the rewritten first tag passes its appended z on to the second tag.
TEST(HtmlParserVisitTest, RuleThatChangesTheListIsHandedEveryParameter) {
  for (const char* page : {"<img a b c>", "<img a <img b c>"}) {
    HtmlParser parser;
    parser.SetSource(page);
    std::vector<std::string> seen;
    while (parser.NextTag()) {
      Params& params = parser.Tag()->Params();
      params.VisitEach(0, [&](int i) {
        seen.push_back(params[i]);
        if (i == 0) params.Add("z");  // breaks the rule's terms: no shortcut may follow
      });
    }
    std::vector<std::string> expected;
    HtmlParser plain;
    plain.SetSource(page);
    while (plain.NextTag()) {
      Params& params = plain.Tag()->Params();
      for (int i = 0; i < params.Count(); ++i) {
        expected.push_back(params[i]);
        if (i == 0) params.Add("z");
      }
    }
    EXPECT_EQ(seen, expected) << page;
  }
}

// Names are compared lower-cased after trimming blanks, so "\tA\r\n" counts as a and "a<a" does
// not. NameContains finds img inside xIMGy but not in "im g", whose name ends at the space.
TEST(HtmlParserVisitTest, NameTestsIgnoreCaseAndBlanksAroundTheName) {
  struct Case {
    const char* page;
    bool contains_img;
    bool is_a;
  } cases[] = {
      {"<xIMGy>", true, false}, {"<\tA\r\n href=x>", false, true}, {"<ab>", false, false},
      {"<a<a>", false, false},  {"<im g>", false, false},          {"<a\t\t>", false, true},
  };
  for (const auto& c : cases) {
    HtmlParser parser;
    parser.SetSource(c.page);
    ASSERT_TRUE(parser.NextTag());
    EXPECT_EQ(parser.Tag()->NameContains("img"), c.contains_img) << c.page;
    EXPECT_EQ(parser.Tag()->NameIs("a"), c.is_a) << c.page;
  }
}

}  // namespace
}  // namespace scoop::html
