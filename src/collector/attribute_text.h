// Attribute parameters of a tag as the localisation passes read and write them.
//
// A parameter is one item of the tag scanner's list, as written: src=a.gif, SRC = "a b.gif",
// srcset='a.png 1x, b.png 2x', nowrap. Reading gives its name and its bare value: the text after
// the first "=", trimmed, without its double or single quotes, with character references
// (&amp;, &#38;, &#x26; and the like) decoded. Writing gives the parameter with a new value,
// always in double quotes, with the characters that would end the value or the tag written as
// references. Nothing here throws except on memory exhaustion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scoop::collector {

struct AttributeParam {
  std::string name;   // before the "=", trimmed, lower case; the whole parameter when no "="
  std::string value;  // bare value, references decoded; empty for a quote that is never closed
  std::string tail;   // anything after an unquoted value's first blank (a tab or line break)
  bool has_value = false;
};

// Parses one parameter (already trimmed).
AttributeParam ParseAttributeParam(std::string_view p);

// The bare value of a parameter, as ParseAttributeParam gives it; all of p when it has no "=".
std::string AttributeValue(std::string_view p);

// word="value": the value with &, ", < and > written as references, then the tail unchanged.
std::string RewrittenAttribute(std::string_view word, std::string_view value,
                               std::string_view tail = {});

// Decodes character references: the named ones an address or a style text uses (amp, lt, gt,
// quot, apos, nbsp; the first four also without ";" unless a letter, digit or "=" follows, as
// browsers read attribute values) and numeric ones, written as UTF-8. Others stay as written.
std::string DecodeCharacterReferences(std::string_view s);

// Appends code point cp in UTF-8; U+FFFD for zero, surrogates and values past U+10FFFF.
void AppendUtf8(std::string& out, uint32_t cp);

// One candidate of a srcset value: its address and its descriptors ("2x", "300w") as written.
struct SrcsetCandidate {
  std::string url;
  std::string descriptors;
};

// Splits a srcset value the way browsers do: addresses end at a blank; a comma ends a candidate
// outside parentheses, and trailing commas of an address belong to the separator.
std::vector<SrcsetCandidate> ParseSrcset(std::string_view value);
// "url descriptors, url descriptors".
std::string SrcsetText(const std::vector<SrcsetCandidate>& candidates);

}  // namespace scoop::collector
