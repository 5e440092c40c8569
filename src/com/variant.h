// VARIANT: the tagged value of late-bound calls, in the subset this system passes: empty, null,
// 16- and 32-bit integers, booleans, status codes, strings, object pointers, and references to
// these (VT_BYREF). A VARIANT owns what it holds (a BSTR, a reference on an object) unless it is
// a reference; VariantClear frees it.
#pragma once

#include "com/bstr.h"
#include "com/unknown.h"

namespace scoop::com {

class IDispatch;

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_UI4 = 19,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    int32_t lVal;
    int16_t iVal;
    uint32_t ulVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    int32_t* plVal;
    int16_t* piVal;
    VARIANT_BOOL* pboolVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    void* byref;
    struct {
      void* pvRecord;
      void* pRecInfo;
    } brecVal;  // keeps the platform's size
  };
};
using VARIANTARG = VARIANT;

extern "C" {
SCOOP_COM_API void VariantInit(VARIANT* value);
// Frees what value owns and leaves it empty. DISP_E_BADVARTYPE for a type outside the subset.
SCOOP_COM_API HRESULT VariantClear(VARIANT* value);
// Clears dest, then makes it an owning copy of source.
SCOOP_COM_API HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
// Converts source (following references) to type vt into dest, which may be source itself.
// Strings convert to and from numbers in decimal, booleans to "True"/"False". Results:
// DISP_E_TYPEMISMATCH when there is no conversion, DISP_E_OVERFLOW when the number does not fit.
SCOOP_COM_API HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, WORD flags,
                                        VARTYPE vt);
}

}  // namespace scoop::com
