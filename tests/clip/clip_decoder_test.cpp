// The host's message checks: what a well-formed clip turns into, and how each kind of bad
// input ends the clip or drops one resource.
#include "clip/clip_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "clip_messages.h"

namespace scoop::clip {
namespace {

using testing::ClipMessages;

// Records what reaches the sink, resources as "url=bytes".
struct RecordingSink : ClipSink {
  // Only Begin, ResourceDrop and End go into log, so tests can check their order separately from
  // the content.
  void Begin(const ClipPage& page) override { log.push_back("begin " + page.url); }
  void Html(std::string_view text) override { html += text; }
  void Links(std::string_view text) override { links += text; }
  // Starts a fresh "url=" entry; data pieces append to it, and only ResourceEnd commits it, so a
  // dropped resource never reaches resources.
  void ResourceBegin(const std::string& url) override { current = url + "="; }
  void ResourceData(std::string_view bytes) override { current += bytes; }
  void ResourceEnd() override { resources.push_back(current); }
  // Logs only the part of current before '=', the address of the resource being abandoned.
  void ResourceDrop() override { log.push_back("drop " + current.substr(0, current.find('='))); }
  void End() override { log.push_back("end"); }

  std::vector<std::string> log, resources;
  std::string html, links, current;
};

// Feeds every message; returns the error text, empty when all were taken.
std::string FeedAll(ClipDecoder& decoder, const ClipMessages& messages) {
  // The first ClipError stops the loop and later messages are never fed, so the returned text
  // belongs to the first failure.
  try {
    for (const auto& text : messages.Texts()) decoder.Feed(text);
  } catch (const ClipError& e) {
    return e.what();
  }
  return "";
}

// Pieces of one item carry last=false until the final one. html and links text is joined, and each
// base64 piece of a resource decodes on its own: "aGVs" gives "hel", "bG8=" gives "lo", and
// together they make "hello".
TEST(ClipDecoderTest, AWholeClipReachesTheSinkInPieces) {
  ClipMessages m;
  m.Html("<p>one", false).Html(" two</p>").Links("http://a.test/\n", false).Links("http://b.test/");
  m.Resource("http://example.test/a.png", "aGVs", false)
      .Resource("http://example.test/a.png", "bG8=");
  // A failed report lands in Failed() and never reaches the sink.
  m.Failed("http://example.test/gone.png", "HTTP 404 Not Found");
  // An empty resource is still stored, as "url=" with no bytes.
  m.Resource("http://example.test/empty.css", "");
  m.End();
  RecordingSink sink;
  ClipDecoder decoder(sink, {});
  ASSERT_EQ(FeedAll(decoder, m), "");
  EXPECT_TRUE(decoder.Finished());
  EXPECT_EQ(sink.html, "<p>one two</p>");
  EXPECT_EQ(sink.links, "http://a.test/\nhttp://b.test/");
  EXPECT_EQ(sink.resources, (std::vector<std::string>{"http://example.test/a.png=hello",
                                                      "http://example.test/empty.css="}));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"begin http://example.test/walk.html", "end"}));
  ASSERT_EQ(decoder.Failed().size(), 1u);
  EXPECT_EQ(decoder.Failed()[0].url, "http://example.test/gone.png");
  EXPECT_EQ(decoder.Failed()[0].reason, "HTTP 404 Not Found");
  // Counts the two resources the sink received, not the failed one.
  EXPECT_EQ(decoder.Stored().size(), 2u);
  // Nothing after the end is taken.
  EXPECT_THROW(decoder.Feed(R"({"kind":"end","seq":9})"), ClipError);
}

// Each case must throw ClipError whose text holds the reason, leave the decoder unfinished and
// never send end to the sink.
TEST(ClipDecoderTest, BadMessagesEndTheClipWithAClearReason) {
  struct Case {
    const char* name;
    ClipMessages messages;
    const char* reason;  // part of the error text
  };
  const std::string png = "http://example.test/a.png";
  std::vector<Case> cases;
  // The text stops mid-object, so parsing fails. Raw still advances the sequence, so later
  // messages keep their numbers.
  cases.push_back({"not JSON", ClipMessages().Raw("{\"kind\":\"html\",\"seq\":1,"), "not JSON"});
  cases.push_back({"not an object", ClipMessages().Raw("[1,2]"), "not an object"});
  cases.push_back({"unknown kind", ClipMessages().Add({{"kind", "shell"}}), "unknown kind"});
  cases.push_back({"no kind", ClipMessages().Add({{"data", "x"}}), "without a kind"});
  cases.push_back({"bad base64", ClipMessages().Resource(png, "a$=="), "not valid base64"});
  // "abc" is three characters, not a whole group of four.
  cases.push_back({"base64 not in fours", ClipMessages().Resource(png, "abc"), "not valid base64"});
  // A padded piece ends its resource's data, so a further piece of the same resource is refused.
  cases.push_back({"padding before the last piece",
                   ClipMessages().Resource(png, "aA==", false).Resource(png, "aGVs"),
                   "goes on after its end"});
  // Explicit seq 5 where 1 is due. The next case shows seq must also be a number: the text "1"
  // fails the same check.
  cases.push_back({"out of order",
                   ClipMessages().Add({{"kind", "html"}, {"seq", 5}, {"data", ""}, {"last", true}}),
                   "out of order"});
  cases.push_back(
      {"seq as text", ClipMessages().Add({{"kind", "end"}, {"seq", "1"}}), "out of order"});
  // A resource must reach its last piece before any other item starts, whether another resource or
  // html.
  cases.push_back(
      {"pieces interleaved",
       ClipMessages().Resource(png, "aGVs", false).Resource("http://example.test/b.png", "aGVs"),
       "before finishing"});
  cases.push_back({"html inside a resource", ClipMessages().Resource(png, "aGVs", false).Html("x"),
                   "before finishing"});
  cases.push_back(
      {"end inside an item", ClipMessages().Html("x", false).End(), "middle of an item"});
  cases.push_back({"page twice", ClipMessages().Html("x").Html("y"), "twice"});
  cases.push_back({"no page", ClipMessages().End(), "without the page"});
  // Add gives this begin seq 1, after the constructor's begin at 0, so the error concerns a second
  // clip rather than order.
  cases.push_back({"second begin", ClipMessages().Add({{"kind", "begin"}}), "second clip"});
  // These messages get the right seq from Add, so they fail on their field types alone.
  cases.push_back({"data not text",
                   ClipMessages().Add({{"kind", "html"}, {"data", 12}, {"last", true}}),
                   "\"data\""});
  cases.push_back(
      {"last missing", ClipMessages().Add({{"kind", "html"}, {"data", "x"}}), "\"last\""});
  // Five levels of arrays trip the nesting check, which reports its own reason rather than a wrong
  // data type.
  cases.push_back({"nested too deeply",
                   ClipMessages().Raw(R"({"kind":"html","seq":1,"data":[[[[[1]]]]],"last":true})"),
                   "nested"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.messages.Html("late").End();  // a well-formed rest must not rescue a broken clip
    RecordingSink sink;
    ClipDecoder decoder(sink, {});
    std::string error = FeedAll(decoder, c.messages);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(decoder.Finished());
    EXPECT_EQ(std::count(sink.log.begin(), sink.log.end(), "end"), 0);
  }
}

// Each case feeds one message to a fresh decoder. A begin passes only with version 1, a title, and
// an http or https address that has a host and no tab; any other first message is refused.
TEST(ClipDecoderTest, TheBeginMessageDecidesWhetherThereIsAClip) {
  struct Case {
    nlohmann::json begin;
    const char* reason;  // empty: accepted
  };
  const Case cases[] = {
      {{{"kind", "begin"}, {"seq", 0}, {"version", 1}, {"url", "https://a.test/"}, {"title", ""}},
       ""},
      {{{"kind", "begin"},
        {"seq", 0},
        {"version", 1},
        {"url", "file:///etc/passwd"},
        {"title", ""}},
       "Only web pages"},
      {{{"kind", "begin"}, {"seq", 0}, {"version", 1}, {"url", "http:///x"}, {"title", ""}},
       "Only web pages"},
      {{{"kind", "begin"}, {"seq", 0}, {"version", 1}, {"url", "http://a.test/\tx"}, {"title", ""}},
       "Only web pages"},
      {{{"kind", "begin"}, {"seq", 0}, {"version", 2}, {"url", "https://a.test/"}, {"title", ""}},
       "another version"},
      {{{"kind", "begin"}, {"seq", 0}, {"version", 1}, {"url", "https://a.test/"}}, "\"title\""},
      {{{"kind", "html"}, {"seq", 0}, {"data", ""}, {"last", true}}, "does not start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.begin.dump());
    RecordingSink sink;
    ClipDecoder decoder(sink, {});
    std::string error;
    try {
      decoder.Feed(c.begin.dump());
    } catch (const ClipError& e) {
      error = e.what();
    }
    // An empty reason marks the accepted case, which must throw nothing.
    if (*c.reason == '\0') {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
}

// resource_bytes caps one resource's decoded size, and clip_bytes caps the page plus stored
// resources. Trace: page 4, ok.png 7, c1 10, c2 13, c3 16, and c4 would reach 19, over 18. The
// dropped big.png adds nothing to that total, or c3 would have failed instead.
TEST(ClipDecoderTest, ResourcesOverALimitOrWithoutAWebAddressAreListedAndSkipped) {
  ClipLimits limits;
  limits.resource_bytes = 4;
  limits.clip_bytes = 18;  // the page takes 4 of them
  ClipMessages m;
  m.Html("page");
  m.Resource("http://example.test/big.png", "aGVs", false)  // 3 bytes: fine so far
      .Resource("http://example.test/big.png", "bG8=");     // 5 bytes: over
  m.Resource("http://example.test/ok.png", "aGVs");         // 3 bytes: stored
  m.Resource("file:///etc/passwd", "aGVs");                 // never a cache entry
  m.Resource("http://example.test/ok.png", "aGVs");         // the same address again: ignored
  m.Resource("http://example.test/c1.png", "aGVs").Resource("http://example.test/c2.png", "aGVs");
  m.Resource("http://example.test/c3.png", "aGVs").Resource("http://example.test/c4.png", "aGVs");
  m.End();
  RecordingSink sink;
  ClipDecoder decoder(sink, limits);
  ASSERT_EQ(FeedAll(decoder, m), "");
  EXPECT_EQ(sink.resources,
            (std::vector<std::string>{
                "http://example.test/ok.png=hel", "http://example.test/c1.png=hel",
                "http://example.test/c2.png=hel", "http://example.test/c3.png=hel"}));
  // log[0] is the begin, so the drop comes first after it. The second piece brings big.png to 5
  // bytes, over the 4-byte limit.
  EXPECT_EQ(sink.log.at(1), "drop http://example.test/big.png");
  std::vector<std::string> failed;
  for (const auto& f : decoder.Failed()) failed.push_back(f.url + ": " + f.reason);
  // The repeated ok.png is neither stored again nor listed as failed, which is why there are three
  // failures.
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_NE(failed[0].find("big.png: larger than the limit of 4 bytes"), std::string::npos);
  EXPECT_NE(failed[1].find("file:///etc/passwd: not a web address"), std::string::npos);
  EXPECT_NE(failed[2].find("c4.png: the clip would exceed its limit"), std::string::npos);
}

// One resource over kMaxResources is refused. Failed() keeps at most kMaxFailed entries while
// FailedCount counts every failure: that refusal plus kMaxFailed + 5 reports gives kMaxFailed + 6.
TEST(ClipDecoderTest, ResourcesBeyondTheCountLimitAreListedAndFailuresCounted) {
  ClipMessages m;
  m.Html("page");
  for (size_t i = 0; i <= kMaxResources; ++i)
    m.Resource("http://example.test/" + std::to_string(i), "");
  for (size_t i = 0; i < kMaxFailed + 5; ++i) m.Failed("http://example.test/lost", "gone");
  m.End();
  RecordingSink sink;
  ClipDecoder decoder(sink, {});
  ASSERT_EQ(FeedAll(decoder, m), "");
  EXPECT_EQ(sink.resources.size(), kMaxResources);
  ASSERT_EQ(decoder.Failed().size(), kMaxFailed);
  EXPECT_EQ(decoder.FailedCount(), kMaxFailed + 6);
  // The refusal is the first failure recorded, and its reason states the count limit.
  EXPECT_NE(decoder.Failed()[0].reason.find("more than 10000 resources"), std::string::npos);
}

// With clip_bytes 6, the page reaches 7 bytes after "1234" and "567". Unlike a resource, an
// oversized page is not skipped: it ends the whole clip with an error.
TEST(ClipDecoderTest, APageOverTheClipLimitEndsTheClip) {
  ClipLimits limits;
  limits.clip_bytes = 6;
  RecordingSink sink;
  ClipDecoder decoder(sink, limits);
  std::string error = FeedAll(decoder, ClipMessages().Html("1234", false).Html("567").End());
  EXPECT_NE(error.find("larger than the clip limit"), std::string::npos) << error;
}

// Only whole groups of four from the standard alphabet are accepted. Padding may appear only at
// the end of the last group, and the bits it leaves over must be zero, which rejects "ve==" and
// "aGVsbG9=". Newlines, a lone character before padding and all-padding groups are refused.
TEST(ClipDecoderTest, Base64DecodesStrictly) {
  struct Case {
    const char* text;
    bool ok;
    const char* bytes;
  };
  const Case cases[] = {
      {"", true, ""},
      {"aGVsbG8=", true, "hello"},
      {"aGVsbA==", true, "hell"},
      {"aGVs", true, "hel"},
      {"+/+/", true, "\xfb\xff\xbf"},
      {"aGVsbG8", false, ""},
      {"aGVs=G8=", false, ""},
      {"aG=s", false, ""},
      {"ve==", false, ""},
      {"aGVsbG9=", false, ""},
      {"====", false, ""},
      {"aGV\n", false, ""},
      {"a===", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    EXPECT_EQ(DecodeBase64(c.text, &out), c.ok);
    // On failure the content of out is left unchecked, so only successful decodes pin the bytes.
    if (c.ok) {
      EXPECT_EQ(out, c.bytes);
    }
  }
}

}  // namespace
}  // namespace scoop::clip
