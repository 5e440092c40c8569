// The addresses a style sheet refers to: every url(...) and every @import, found in one pass
// over the text the way a browser's tokenizer sees them (comments and strings skipped, escapes
// decoded, "url" matched without regard to letter case and only as a whole word).
//
// Used for style sheet files, <style> blocks and style="" attributes alike. Time and memory are
// linear in the text's size; unterminated comments, strings and url( simply end the scan.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scoop::collector {

struct CssReference {
  size_t begin = 0;  // the bytes to replace: the whole url(...), or the string after @import
  size_t end = 0;
  std::string address;  // decoded
  bool import = false;  // an @import: the address names another style sheet
};

std::vector<CssReference> FindCssReferences(std::string_view css);

// Gives the new address for a reference, or nullopt to leave it exactly as written.
using CssRewrite = std::function<std::optional<std::string>(const CssReference&)>;

// The text with every reference that rewrite answers for replaced by url(new address).
std::string RewriteCssReferences(std::string_view css, const CssRewrite& rewrite);

// url(address), quoted and escaped when the address holds blanks, quotes, parentheses or
// backslashes.
std::string CssUrl(std::string_view address);

}  // namespace scoop::collector
