// The text a browser shows for a page's body, derived from the HTML alone (no layout, no
// style sheets, no scripts). Used by the headless preview.
//
// What it approximates of a browser's rendered text (innerText):
//   - head, title, script, style, template, noscript, iframe, object, textarea, select,
//     input-like replaced elements and elements with the "hidden" attribute or an inline
//     style "display:none" show nothing;
//   - runs of white space collapse to one space and vanish at line starts and ends, except
//     inside pre, textarea, listing and plaintext, where the text stays as written;
//   - block elements (div, p, headings, lists, tables, ...) start and end lines; p and the
//     headings leave one empty line around them; consecutive breaks merge, and breaks at the
//     very start and end are dropped;
//   - br is a line break of its own (two br give an empty line); table cells in a row are
//     separated by a tab, rows by a line break;
//   - character references are decoded by the parser; a no-break space becomes a plain space.
// Style sheets that change display, generated content, list markers and CSS text-transform
// are not taken into account.
#pragma once

#include <string>
#include <string_view>

namespace scoop::browser {

// The body's rendered text (UTF-8, lines separated by LF) of a UTF-8 HTML document.
// `has_body` is false when the document has no body element (a frameset page).
std::string RenderedBodyText(std::string_view utf8_html, bool* has_body);

}  // namespace scoop::browser
