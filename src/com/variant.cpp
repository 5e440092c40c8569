/*
 * Clears, copies and converts VARIANT values limited to a subset of types. InSubset is the first
 * check in each public function. Dereference turns a by-reference value into a by-value view that
 * owns nothing, and ToInteger and ToBstr perform the conversions VariantChangeType builds on. A
 * by-value BSTR or interface pointer is owned by its VARIANT: VariantClear frees or releases it,
 * and VariantCopy duplicates the string or adds a reference. By-reference values own nothing.
 * Results are built in a local VARIANT and written to dest only after dest is cleared, so a failed
 * call leaves dest unchanged.
 */
#include "com/variant.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "com/dispatch.h"

namespace scoop::com {

namespace {

// The first test limits the base type; the second decides which base types may appear by value or
// by reference.
bool InSubset(VARTYPE vt) {
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      break;
    default:
      return false;
  }
  // A VARIANT holds another VARIANT only by reference; null and empty only by value.
  VARTYPE base = vt & VT_TYPEMASK;
  if (vt & VT_BYREF) return base != VT_EMPTY && base != VT_NULL;
  // By value, any flag bit outside the type mask is rejected, and a plain VT_VARIANT is not
  // allowed.
  return (vt & ~VT_TYPEMASK) == 0 && base != VT_VARIANT;
}

// The value a (possibly referencing) VARIANT stands for, copied without ownership.
bool Dereference(const VARIANT& in, VARIANT* out) {
  *out = in;
  // A by-value input is returned as a bit copy that shares any BSTR or interface pointer with in.
  if (!(in.vt & VT_BYREF)) return true;
  // A null reference cannot be followed, and the caller reports it as a type mismatch.
  if (in.byref == nullptr) return false;
  VARTYPE base = in.vt & VT_TYPEMASK;
  out->vt = base;
  switch (base) {
    case VT_I2:
      out->iVal = *in.piVal;
      return true;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
      out->lVal = *in.plVal;
      return true;
    case VT_UI4:
    case VT_UINT:
      out->ulVal = *reinterpret_cast<uint32_t*>(in.byref);
      return true;
    case VT_BOOL:
      out->boolVal = *in.pboolVal;
      return true;
    case VT_BSTR:
      out->bstrVal = *in.pbstrVal;
      return true;
    case VT_UNKNOWN:
      out->punkVal = *in.ppunkVal;
      return true;
    case VT_DISPATCH:
      out->pdispVal = *in.ppdispVal;
      return true;
    case VT_VARIANT:
      // A referenced VARIANT that is itself by reference is followed again, so a chain of
      // references resolves to the final value.
      if (in.pvarVal->vt & VT_BYREF) return Dereference(*in.pvarVal, out);
      *out = *in.pvarVal;
      return true;
    default:
      return false;
  }
}

// VT_BOOL maps true to -1, the numeric value of VARIANT_TRUE.
HRESULT ToInteger(const VARIANT& v, int64_t* out) {
  switch (v.vt) {
    case VT_EMPTY:
      *out = 0;
      return S_OK;
    case VT_I2:
      *out = v.iVal;
      return S_OK;
    case VT_I4:
    case VT_INT:
      *out = v.lVal;
      return S_OK;
    case VT_UI4:
    case VT_UINT:
      *out = v.ulVal;
      return S_OK;
    case VT_BOOL:
      *out = v.boolVal ? -1 : 0;
      return S_OK;
    case VT_BSTR: {
      std::string text;
      // Only ASCII strings convert. Surrounding spaces and one leading '+' are allowed, so " +42 "
      // gives 42, while "4 2" or "4.2" is a mismatch.
      for (char16_t c : BstrView(v.bstrVal)) {
        if (c > 127) return DISP_E_TYPEMISMATCH;
        text += static_cast<char>(c);
      }
      size_t start = text.find_first_not_of(' ');
      size_t end = text.find_last_not_of(' ');
      // An empty or all-space string has nothing to parse and is a mismatch.
      if (start == std::string::npos) return DISP_E_TYPEMISMATCH;
      const char* first = text.data() + start;
      const char* last = text.data() + end + 1;
      if (*first == '+') ++first;
      auto [ptr, ec] = std::from_chars(first, last, *out);
      // A number beyond 64 bits is an overflow, not a mismatch.
      if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
      if (ec != std::errc() || ptr != last) return DISP_E_TYPEMISMATCH;
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Empty converts to an empty BSTR, booleans to "True" or "False", and integers to decimal text.
// The ASCII text is widened character by character.
HRESULT ToBstr(const VARIANT& v, BSTR* out) {
  std::string text;
  switch (v.vt) {
    case VT_EMPTY:
      break;
    case VT_BSTR:
      *out = SysAllocStringLen(v.bstrVal, SysStringLen(v.bstrVal));
      // A null source BSTR copies as null and counts as success; otherwise a null result means
      // allocation failed.
      return *out || v.bstrVal == nullptr ? S_OK : E_OUTOFMEMORY;
    case VT_BOOL:
      text = v.boolVal ? "True" : "False";
      break;
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT: {
      int64_t n = 0;
      // The result is ignored because every type routed here converts without error.
      ToInteger(v, &n);
      text = std::to_string(n);
      break;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
  std::u16string wide(text.begin(), text.end());
  *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

void VariantInit(VARIANT* value) {
  std::memset(value, 0, sizeof *value);
  value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  if (!InSubset(value->vt)) return DISP_E_BADVARTYPE;
  // By-reference values own nothing, so only by-value strings and interfaces are freed or
  // released.
  if (!(value->vt & VT_BYREF)) {
    switch (value->vt) {
      case VT_BSTR:
        SysFreeString(value->bstrVal);
        break;
      case VT_UNKNOWN:
        if (value->punkVal) value->punkVal->Release();
        break;
      case VT_DISPATCH:
        if (value->pdispVal) value->pdispVal->Release();
        break;
      default:
        break;
    }
  }
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
  if (dest == nullptr || source == nullptr) return E_INVALIDARG;
  if (!InSubset(source->vt)) return DISP_E_BADVARTYPE;
  // Copying onto itself returns early, since clearing dest would free what is about to be copied.
  if (dest == source) return S_OK;
  VARIANT copy = *source;
  if (!(copy.vt & VT_BYREF)) {
    // The copy gets its own string or reference before dest is cleared, so a source sharing dest's
    // contents is not lost.
    if (copy.vt == VT_BSTR && copy.bstrVal != nullptr) {
      copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
      if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    } else if (copy.vt == VT_UNKNOWN && copy.punkVal) {
      copy.punkVal->AddRef();
    } else if (copy.vt == VT_DISPATCH && copy.pdispVal) {
      copy.pdispVal->AddRef();
    }
  }
  // If dest holds an unsupported type it is left as is, and the new copy is released instead.
  if (HRESULT hr = VariantClear(dest); FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, WORD flags, VARTYPE vt) {
  if (dest == nullptr || source == nullptr) return E_INVALIDARG;
  // The target must be a by-value subset type. The source may be by reference, and is dereferenced
  // before conversion.
  if (!InSubset(source->vt) || (vt & VT_BYREF) || !InSubset(vt)) return DISP_E_BADVARTYPE;
  VARIANT value;
  if (!Dereference(*source, &value)) return DISP_E_TYPEMISMATCH;
  VARIANT result;
  VariantInit(&result);
  if (value.vt == vt) {
    // The same type is copied, so result owns a fresh string or an added reference.
    if (HRESULT hr = VariantCopy(&result, &value); FAILED(hr)) return hr;
  } else {
    result.vt = vt;
    int64_t n = 0;
    HRESULT hr = S_OK;
    switch (vt) {
      case VT_BSTR:
        hr = ToBstr(value, &result.bstrVal);
        break;
      case VT_I2:
        hr = ToInteger(value, &n);
        // Range checks use the 64-bit value, so converting the text "70000" to VT_I2 reports
        // overflow.
        if (SUCCEEDED(hr) && (n < INT16_MIN || n > INT16_MAX)) hr = DISP_E_OVERFLOW;
        result.iVal = static_cast<int16_t>(n);
        break;
      case VT_I4:
      case VT_INT:
        hr = ToInteger(value, &n);
        if (SUCCEEDED(hr) && (n < INT32_MIN || n > INT32_MAX)) hr = DISP_E_OVERFLOW;
        result.lVal = static_cast<int32_t>(n);
        break;
      case VT_UI4:
      case VT_UINT:
        hr = ToInteger(value, &n);
        if (SUCCEEDED(hr) && (n < 0 || n > UINT32_MAX)) hr = DISP_E_OVERFLOW;
        result.ulVal = static_cast<uint32_t>(n);
        break;
      case VT_BOOL:
        hr = ToInteger(value, &n);
        // Any nonzero value gives VARIANT_TRUE, so "0" gives false and "-5" gives true.
        result.boolVal = n ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case VT_UNKNOWN:
        // Only a dispatch pointer converts to IUnknown, by reusing the same pointer with one
        // reference added.
        if (value.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        result.punkVal = value.pdispVal;
        if (result.punkVal) result.punkVal->AddRef();
        break;
      default:
        return DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr)) return hr;
  }
  // In-place conversion: result already holds its own string or reference, so clearing dest does
  // not touch it. The clear is not checked, since source already passed InSubset.
  if (dest == source) {
    VariantClear(dest);
  } else if (HRESULT hr = VariantClear(dest); FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

}  // namespace scoop::com
