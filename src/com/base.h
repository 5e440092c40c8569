// Basic types of the object runtime: status codes, identifiers, and the export marker.
//
// HRESULT is the signed 32-bit status of every object call: S_OK 0, S_FALSE 1, failures
// negative. The names here are the platform's, so code written against them reads the same
// against the real platform headers.
#pragma once

#include <cstdint>

#include "platform/guid.h"

// Functions of the runtime library that clients and servers call. On Windows the runtime is the
// platform's own (ole32, oleaut32) plus a few helpers linked into each program.
#if defined(_WIN32)
#define SCOOP_COM_API
#else
#define SCOOP_COM_API __attribute__((visibility("default")))
#endif

namespace scoop::com {

using HRESULT = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LCID = uint32_t;
using DISPID = int32_t;
using MEMBERID = DISPID;
using HREFTYPE = uint32_t;
using SCODE = int32_t;
using BOOL = int32_t;

using GUID = scoop::platform::Guid;
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

constexpr HRESULT MakeHresult(uint32_t value) { return static_cast<HRESULT>(value); }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// General results.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHresult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057);
// Class activation.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154);
inline constexpr HRESULT REGDB_E_WRITEREGDB = MakeHresult(0x80040151);
inline constexpr HRESULT REGDB_E_READREGDB = MakeHresult(0x80040150);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHresult(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHresult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9);
inline constexpr HRESULT RPC_E_CHANGED_MODE = MakeHresult(0x80010106);
// Dispatch.
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHresult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHresult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHresult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHresult(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHresult(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHresult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHresult(0x8002000F);
// Type libraries.
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHresult(0x8002802B);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHresult(0x8002801C);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHresult(0x8002801D);
inline constexpr HRESULT TYPE_E_INVALIDSTATE = MakeHresult(0x80028029);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MakeHresult(0x80029C4A);
inline constexpr HRESULT TYPE_E_UNSUPFORMAT = MakeHresult(0x80028019);
inline constexpr HRESULT STG_E_FILENOTFOUND = MakeHresult(0x80030002);

// Dispatch identifiers with fixed meaning.
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

// The platform's own interfaces and classes have identifiers of the form
// {xxxxxxxx-0000-0000-C000-000000000046}; its error-record interfaces share the tail
// {xxxxxxxx-xxxx-101B-8E65-08002B2BD119}.
constexpr GUID StandardGuid(uint32_t data1) {
  return GUID{data1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}
constexpr GUID ErrorInfoGuid(uint32_t data1, uint16_t data2) {
  return GUID{data1, data2, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
}

// Interface identifiers of the platform's standard interfaces.
inline constexpr IID IID_IUnknown = StandardGuid(0x00000000);
inline constexpr IID IID_IClassFactory = StandardGuid(0x00000001);
inline constexpr IID IID_IDispatch = StandardGuid(0x00020400);
inline constexpr IID IID_ITypeInfo = StandardGuid(0x00020401);
inline constexpr IID IID_ITypeLib = StandardGuid(0x00020402);
inline constexpr IID IID_IErrorInfo = ErrorInfoGuid(0x1CF2B120, 0x547D);
inline constexpr IID IID_ICreateErrorInfo = ErrorInfoGuid(0x22F03340, 0x547D);
inline constexpr IID IID_ISupportErrorInfo = ErrorInfoGuid(0xDF0B3D60, 0x548F);
inline constexpr IID IID_IProvideClassInfo{
    0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr GUID GUID_NULL{};
// The standard OLE type library (STDOLE2.TLB) and the proxy class for dual interfaces.
inline constexpr GUID LIBID_STDOLE2 = StandardGuid(0x00020430);
inline constexpr CLSID CLSID_PSOAInterface = StandardGuid(0x00020424);

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }

}  // namespace scoop::com
