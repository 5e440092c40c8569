// The readers the localisation passes apply to page content: web addresses, attribute values,
// srcset lists and style sheet references, over arbitrary bytes.
//
// The input is a base address, a line break and a reference (without a line break, the base is
// a fixed web address). What must hold:
//   - a parsed or resolved address serialises to a form that parses back to itself, with no
//     blank, control, quote or angle bracket left unencoded;
//   - a value written into an attribute reads back exactly;
//   - a srcset list written out reads back with the same addresses;
//   - the style sheet references found lie in order inside the text, and rewriting every one
//     finds them all again, rewritten.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "collector/attribute_text.h"
#include "collector/css_references.h"
#include "collector/web_address.h"
#include "fuzz_support.h"

namespace scoop::fuzz {
using namespace scoop::collector;
namespace {

void CheckSerialised(const WebAddress& address) {
  const std::string href = address.Href();
  for (char c : href) {
    auto u = static_cast<unsigned char>(c);
    FUZZ_CHECK(u > 0x20 && u < 0x7F && c != '"' && c != '<' && c != '>');
  }
  auto again = ParseWebAddress(href);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->Href() == href);
}

void CheckAddresses(std::string_view input) {
  std::string_view base_text = "http://x.org/dir/page.htm?q#f";
  std::string_view reference = input;
  if (size_t line = input.find('\n'); line != std::string_view::npos) {
    base_text = input.substr(0, line);
    reference = input.substr(line + 1);
  }
  auto base = ParseWebAddress(base_text);
  if (!base) return;
  CheckSerialised(*base);
  if (auto resolved = ResolveWebAddress(*base, reference)) {
    CheckSerialised(*resolved);
    FilePathOfAddress(*resolved);
  }
}

void CheckAttributeText(std::string_view input) {
  const std::string value(input);
  FUZZ_CHECK(ParseAttributeParam(RewrittenAttribute("src", value)).value == value);
  DecodeCharacterReferences(input);

  auto candidates = ParseSrcset(input);
  auto again = ParseSrcset(SrcsetText(candidates));
  FUZZ_CHECK(again.size() == candidates.size());
  for (size_t i = 0; i < again.size(); ++i) FUZZ_CHECK(again[i].url == candidates[i].url);
}

void CheckCss(std::string_view css) {
  auto found = FindCssReferences(css);
  size_t previous_end = 0;
  for (const auto& ref : found) {
    FUZZ_CHECK(ref.begin >= previous_end && ref.begin < ref.end && ref.end <= css.size());
    previous_end = ref.end;
  }
  const std::string rewritten = RewriteCssReferences(
      css, [](const CssReference& ref) -> std::optional<std::string> { return "X"; });
  auto again = FindCssReferences(rewritten);
  FUZZ_CHECK(again.size() == found.size());
  for (size_t i = 0; i < again.size(); ++i) {
    FUZZ_CHECK(again[i].address == "X" && again[i].import == found[i].import);
  }
}

}  // namespace
}  // namespace scoop::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  scoop::fuzz::CheckAddresses(input);
  scoop::fuzz::CheckAttributeText(input);
  scoop::fuzz::CheckCss(input);
  return 0;
}
