/*
 * Checks BSTR layout and null handling, VariantChangeType across the supported types, and
 * ownership rules for references and copies. BSTRs are checked through their length prefix and
 * terminator; conversions are run from a table of cases, each input cleared afterwards. The last
 * test checks that references are read but never freed, that copies get their own strings, and
 * that VariantClear refuses an unknown type.
 */
#include "com/variant.h"

#include <gtest/gtest.h>

#include <cstring>

namespace scoop::com {
namespace {

TEST(BstrTest, KeepsLengthPrefixEmbeddedNulsAndTerminator) {
  const char16_t text[] = u"ab\0cd";
  BSTR s = SysAllocStringLen(text, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  uint32_t bytes;
  // The four bytes just before the pointer hold the length: 5 characters of 2 bytes give 10.
  std::memcpy(&bytes, reinterpret_cast<char*>(s) - 4, 4);
  EXPECT_EQ(bytes, 10u);  // the prefix counts bytes
  EXPECT_EQ(s[5], 0);     // and a NUL follows the text
  EXPECT_EQ(BstrView(s), std::u16string_view(text, 5));
  SysFreeString(s);

  // A null BSTR acts as an empty string of length 0.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(BstrView(nullptr), u"");
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);  // harmless
  // A null source with a length gives that many zero characters.
  Bstr zeroed = Bstr::Attach(SysAllocStringLen(nullptr, 3));
  EXPECT_EQ(zeroed.View(), std::u16string_view(u"\0\0\0", 3));
  EXPECT_EQ(BstrToAnsi(nullptr), "");
  // ANSI text here is UTF-8, so the two-byte é survives the round trip.
  EXPECT_EQ(BstrToAnsi(AnsiToBstr("caf\xC3\xA9").Get()), "caf\xC3\xA9");  // UTF-8 ANSI
}

VARIANT Long(int32_t n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// Uses the length, so embedded NULs are kept; the caller owns the string.
VARIANT Text(std::u16string_view s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return v;
}

TEST(VariantTest, ChangeTypeConvertsTheSubset) {
  struct Case {
    const char* what;
    VARIANT in;
    VARTYPE to;
    HRESULT hr;
    std::u16string text;  // expected string, when converting to VT_BSTR
    int32_t number;       // expected number otherwise
  };
  VARIANT boolean;
  VariantInit(&boolean);
  boolean.vt = VT_BOOL;
  boolean.boolVal = VARIANT_TRUE;
  VARIANT null_value;
  VariantInit(&null_value);
  null_value.vt = VT_NULL;
  VARIANT empty;
  VariantInit(&empty);
  // Each input is cleared after its case; only the Text inputs own strings.
  Case cases[] = {
      {"long to text", Long(-42), VT_BSTR, S_OK, u"-42", 0},
      {"bool to text", boolean, VT_BSTR, S_OK, u"True", 0},
      {"empty to text", empty, VT_BSTR, S_OK, u"", 0},
      {"null to text", null_value, VT_BSTR, DISP_E_TYPEMISMATCH, u"", 0},
      {"text to long", Text(u" +17 "), VT_I4, S_OK, u"", 17},
      {"bad text to long", Text(u"12x"), VT_I4, DISP_E_TYPEMISMATCH, u"", 0},
      {"huge text to long", Text(u"99999999999"), VT_I4, DISP_E_OVERFLOW, u"", 0},
      {"long to short overflow", Long(40000), VT_I2, DISP_E_OVERFLOW, u"", 0},
      {"text to bool", Text(u"0"), VT_BOOL, S_OK, u"", 0},
  };
  for (auto& c : cases) {
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &c.in, 0, c.to), c.hr) << c.what;
    if (c.hr == S_OK) {
      EXPECT_EQ(out.vt, c.to) << c.what;
      if (c.to == VT_BSTR) {
        EXPECT_EQ(BstrView(out.bstrVal), c.text) << c.what;
      } else if (c.to == VT_I4) {
        EXPECT_EQ(out.lVal, c.number) << c.what;
      } else if (c.to == VT_BOOL) {
        EXPECT_EQ(out.boolVal, VARIANT_FALSE) << c.what;
      }
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY) << c.what << ": a failed conversion leaves dest alone";
    }
    VariantClear(&out);
    VariantClear(&c.in);
  }
}

TEST(VariantTest, ReferencesAreFollowedAndCopiesOwnTheirStrings) {
  BSTR held = SysAllocString(u"by reference");
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BSTR | VT_BYREF;
  ref.pbstrVal = &held;
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantChangeType(&copy, &ref, 0, VT_BSTR), S_OK);
  // The converted value is a fresh string, not the referenced one.
  EXPECT_NE(copy.bstrVal, held);
  EXPECT_EQ(BstrView(copy.bstrVal), u"by reference");
  // Clearing a reference leaves held alive; it is freed explicitly at the end.
  EXPECT_EQ(VariantClear(&ref), S_OK);  // a reference owns nothing
  EXPECT_EQ(BstrView(held), u"by reference");

  VARIANT second;
  VariantInit(&second);
  // The copy duplicates the string, so clearing copy leaves second intact.
  ASSERT_EQ(VariantCopy(&second, &copy), S_OK);
  EXPECT_NE(second.bstrVal, copy.bstrVal);
  VariantClear(&copy);
  EXPECT_EQ(BstrView(second.bstrVal), u"by reference");
  // In place: the old string is freed, the new value replaces it.
  ASSERT_EQ(VariantChangeType(&second, &second, 0, VT_BOOL), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(second.vt, VT_BSTR);
  VariantClear(&second);
  SysFreeString(held);

  VARIANT odd;
  VariantInit(&odd);
  odd.vt = 0x0040;  // not in the subset
  // An unsupported type is refused, not cleared.
  EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
}

}  // namespace
}  // namespace scoop::com
