// The small readers the localisation passes are built on: web addresses, attribute values,
// srcset lists and style sheet references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collector/attribute_text.h"
#include "collector/css_references.h"
#include "collector/web_address.h"

namespace scoop::collector {
namespace {

std::string Resolved(const std::string& base, const std::string& reference) {
  auto b = ParseWebAddress(base);
  if (!b) return "<bad base>";
  auto r = ResolveWebAddress(*b, reference);
  return r ? r->Href() : "<none>";
}

TEST(WebAddressTest, ResolvesReferencesAsBrowsersDo) {
  struct {
    const char* base;
    const char* reference;
    const char* href;
  } cases[] = {
      // The classic reference resolution examples.
      {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
      {"http://a/b/c/d;p?q", "/g", "http://a/g"},
      {"http://a/b/c/d;p?q", "//g", "http://g/"},
      {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
      {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
      {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
      {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
      {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
      {"http://a/b/c/d;p?q", "..", "http://a/b/"},
      {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "../../../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
      {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
      {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
      {"http://a/b/c/d;p?q", "g/./h/../i", "http://a/b/c/g/i"},
      {"http://a/b/c/d;p?q", "%2e%2E/g", "http://a/b/g"},
      // Browser leniency: backslashes, blanks, tabs and line breaks, scheme-relative slashes.
      {"http://a/b/c", "..\\img\\x.png", "http://a/img/x.png"},
      {"http://a/b/c", "  img/x.png\n", "http://a/b/img/x.png"},
      {"http://a/b/c", "im\tg/x\r\n.png", "http://a/b/img/x.png"},
      {"http://a/b/c", "\\\\other\\x.png", "http://other/x.png"},
      {"http://a/b/c", "http:x.png", "http://a/b/x.png"},
      {"http://a/b/c", "https:x.png", "https://x.png/"},
      // Normalised: scheme and host case, default ports, percent-encoding.
      {"http://a/b/c", "HTTP://Ex.ORG:80/A b/\"q\"?x y#f g",
       "http://ex.org/A%20b/%22q%22?x%20y#f%20g"},
      {"http://a/b/c", "https://ex.org:443/", "https://ex.org/"},
      {"http://a/b/c", "https://ex.org:8443/", "https://ex.org:8443/"},
      {"http://a/b/c", "http://u:p@ex.org/", "http://u:p@ex.org/"},
      {"http://a/b/c", "http://[::1]:8080/x", "http://[::1]:8080/x"},
      // File addresses keep their drive letter against "..".
      {"file:///C:/Site/index.htm", "pic/a.gif", "file:///C:/Site/pic/a.gif"},
      {"file:///C:/Site/index.htm", "../../../x.gif", "file:///C:/x.gif"},
      {"file:///C:/Site/index.htm", "/x.gif", "file:///C:/x.gif"},
      {"file:///home/u/p.htm", "a%20b.png", "file:///home/u/a%20b.png"},
      {"file://localhost/etc/x", "y", "file:///etc/y"},
      // Not resolved: other schemes, bad ports and hosts, empty hosts.
      {"http://a/b/c", "data:image/png;base64,AAAA", "<none>"},
      {"http://a/b/c", "javascript:alert(1)", "<none>"},
      {"http://a/b/c", "z:\\etc\\hostname", "<none>"},
      {"http://a/b/c", "http://ex.org:99999/", "<none>"},
      {"http://a/b/c", "http://ex ample.org/", "<none>"},
      {"http://a/b/c", "http:///", "<none>"},
      {"http://a/b/c", "http://[::1/", "<none>"},
      {"http://a/b/c", "http://b\xC3\xBCcher.example/", "<none>"},  // not converted to ASCII
  };
  // The message names the base and the reference, so a failing row can be found among the many
  // cases.
  for (const auto& c : cases) {
    EXPECT_EQ(Resolved(c.base, c.reference), c.href) << c.base << " + " << c.reference;
  }
}

// A file address maps to a local path. The path is percent-decoded, and a host becomes a
// backslashed UNC path. A decoded zero byte gives an empty path, and so does any non-file scheme.
TEST(WebAddressTest, FilePathsAndSchemes) {
  struct {
    const char* address;
    const char* path;
  } cases[] = {
      {"file:///C:/a%20b.gif", "C:/a b.gif"},
      {"file:///home/u/x.png", "/home/u/x.png"},
      {"file://server/share/x.gif", "\\\\server\\share\\x.gif"},
      {"file:///C:/x%00.gif", ""},  // a zero byte names no file
      {"http://x/y", ""},
  };
  for (const auto& c : cases) {
    auto address = ParseWebAddress(c.address);
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(FilePathOfAddress(*address), c.path) << c.address;
  }
  // The scheme comes back in lower case. A drive letter reads as a one-letter scheme ("c"), while
  // a colon after a slash ("x/y:z") or no colon at all gives no scheme.
  EXPECT_EQ(SchemeOf("HTTP://x"), "http");
  EXPECT_EQ(SchemeOf("c:\\x"), "c");
  EXPECT_EQ(SchemeOf("a.gif"), "");
  EXPECT_EQ(SchemeOf("x/y:z"), "");
  // A relative reference does not parse as an address on its own; it only resolves against a base.
  EXPECT_FALSE(ParseWebAddress("a.gif"));
  EXPECT_EQ(ParseWebAddress("http://x/p#f")->WithoutFragment(), "http://x/p");
}

// The parser splits a parameter into a lower-cased name, an unquoted and entity-decoded value, and
// the text after the value. Unknown entities such as "&bogus;" stay as written. A quote that never
// closes gives an empty value. A bare name like "nowrap" repeats as its own value. Only the first
// "=" separates the name from the value.
TEST(AttributeTextTest, BareValuesOfEveryForm) {
  struct {
    const char* p;
    const char* name;
    const char* value;
    const char* tail;
  } cases[] = {
      {"src=a.gif", "src", "a.gif", ""},
      {"SRC = \"a b.gif\"", "src", "a b.gif", ""},
      {"src='a.gif'", "src", "a.gif", ""},
      {"src='say \"hi\".gif'", "src", "say \"hi\".gif", ""},
      {"src=\"a.gif", "src", "", ""},  // a quote never closed: empty
      {"src=a.gif\r\nalt=x", "src", "a.gif", "\r\nalt=x"},
      {"src=\"a?x=1&amp;y=2&#38;z=&#x33;\"", "src", "a?x=1&y=2&z=3", ""},
      {"src=a&copy=1&lt;&bogus;", "src", "a&copy=1<&bogus;", ""},
      {"nowrap", "nowrap", "nowrap", ""},
      {"a=b=c", "a", "b=c", ""},
      {"src=", "src", "", ""},
  };
  for (const auto& c : cases) {
    AttributeParam a = ParseAttributeParam(c.p);
    EXPECT_EQ(a.name, c.name) << c.p;
    EXPECT_EQ(a.value, c.value) << c.p;
    EXPECT_EQ(a.tail, c.tail) << c.p;
  }
  // Rewriting goes the other way: the value is always double-quoted, with &, ", < and > escaped,
  // and the tail is appended unchanged.
  EXPECT_EQ(RewrittenAttribute("src", "a b.gif"), "src=\"a b.gif\"");
  EXPECT_EQ(RewrittenAttribute("src", "x?a=1&b=\"<>\"", "\r\nalt=x"),
            "src=\"x?a=1&amp;b=&quot;&lt;&gt;&quot;\"\r\nalt=x");
}

// Parsing and re-joining a srcset list. Commas inside an address stay in it, and commas inside
// parentheses in a descriptor do not split. For example, "  a.png,b.png 100w ,c.png" yields
// "a.png,b.png" with "100w" and then "c.png", and re-joins as "a.png,b.png 100w, c.png". A list of
// only commas and blanks gives no candidates and empty text.
TEST(AttributeTextTest, SrcsetCandidates) {
  struct {
    const char* value;
    std::vector<std::string> urls;
    const char* text;
  } cases[] = {
      {"a.png 1x, b.png 2x", {"a.png", "b.png"}, "a.png 1x, b.png 2x"},
      // A comma inside an address belongs to it; only trailing commas separate.
      {"  a.png,b.png 100w ,c.png", {"a.png,b.png", "c.png"}, "a.png,b.png 100w, c.png"},
      {"a.png?x=1,2 1x", {"a.png?x=1,2"}, "a.png?x=1,2 1x"},
      {"data:image/png;base64,AAA= 1x, b.png 2x",
       {"data:image/png;base64,AAA=", "b.png"},
       "data:image/png;base64,AAA= 1x, b.png 2x"},
      {"a.png (x, y) 1x, b.png", {"a.png", "b.png"}, "a.png (x, y) 1x, b.png"},
      {",,, ", {}, ""},
  };
  for (const auto& c : cases) {
    auto candidates = ParseSrcset(c.value);
    std::vector<std::string> urls;
    for (const auto& candidate : candidates) urls.push_back(candidate.url);
    EXPECT_EQ(urls, c.urls) << c.value;
    EXPECT_EQ(SrcsetText(candidates), c.text) << c.value;
  }
}

// Each url() and @import found is recorded, with imports prefixed by "@". Comments and quoted
// strings are not searched, and escapes are decoded ("\\31 " becomes "1"). A url() with a stray
// quote is dropped, but the scan continues. Unterminated input yields nothing.
TEST(CssReferencesTest, FindsUrlsAndImportsTheWayTheTokenizerDoes) {
  struct {
    const char* css;
    std::vector<std::string> found;  // "@" marks an import
  } cases[] = {
      {"a{background:url(x.png)}", {"x.png"}},
      {"a{background:URL( 'x y.png' )}", {"x y.png"}},
      {"a{b:url(\"q\\\"uote.png\")}", {"q\"uote.png"}},
      {"@import 'a.css'; @IMPORT url(b.css) screen; @import\"c.css\";",
       {"@a.css", "@b.css", "@c.css"}},
      {"/* url(no.png) */ a{b:url(yes.png)}", {"yes.png"}},
      {"a{content:'url(no.png)'} b{c:myurl(no.png)}", {}},
      {"a{b:url(\\31 .png)}", {"1.png"}},
      {"@font-face{src:url(f.woff2) format('woff2'),url(f.ttf)}", {"f.woff2", "f.ttf"}},
      {"a{b:url(bad\"quote.png) c:url(ok.png)}", {"ok.png"}},
      {"a{b:url(unterminated", {}},
      {"/* unterminated comment url(x.png)", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> found;
    for (const auto& ref : FindCssReferences(c.css)) {
      found.push_back((ref.import ? "@" : "") + ref.address);
    }
    EXPECT_EQ(found, c.found) << c.css;
  }
}

// When the callback returns nullopt, the reference is left exactly as written; a returned string
// replaces it. Replaced imports take the url() form, and an address with a space or parentheses is
// double-quoted.
TEST(CssReferencesTest, RewritesOnlyWhatItIsAskedTo) {
  const std::string css = "@import 'a.css';\nb{c:url(keep.png) url( x.png )}";
  std::string out =
      RewriteCssReferences(css, [](const CssReference& ref) -> std::optional<std::string> {
        if (ref.address == "keep.png") return std::nullopt;
        return ref.import ? "{A}.css" : "has space(1).png";
      });
  EXPECT_EQ(out, "@import url({A}.css);\nb{c:url(keep.png) url(\"has space(1).png\")}");
  // Inside the quoted form each backslash is doubled, so a Windows path survives the CSS escape
  // rules.
  EXPECT_EQ(CssUrl("c:\\dir\\a.gif"), "url(\"c:\\\\dir\\\\a.gif\")");
}

}  // namespace
}  // namespace scoop::collector
