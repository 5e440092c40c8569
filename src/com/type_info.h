// Type libraries and type information: what an automation object's interfaces and classes look
// like, read from a type library, and the standard late-bound dispatch built on it.
//
// Supported: libraries with dispatch-capable interfaces (methods and properties whose
// parameters are strings, integers, booleans or object pointers) and creatable classes, in the
// form this system's own libraries use. The structures and slot orders are the platform's;
// members this runtime has no use for answer E_NOTIMPL.
//
// Memory: GetTypeAttr, GetFuncDesc and GetLibAttr hand out blocks that the caller gives back with
// the matching Release* call. Type information objects share their library's reference count:
// holding any of them keeps the whole library alive.
#pragma once

#include <string>
#include <string_view>

#include "com/dispatch.h"

namespace scoop::com {

class ITypeLib;
class ITypeComp;  // not provided by this runtime

enum TYPEKIND : int32_t {
  TKIND_ENUM,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
};
enum SYSKIND : int32_t { SYS_WIN16, SYS_WIN32, SYS_MAC, SYS_WIN64 };
enum FUNCKIND : int32_t {
  FUNC_VIRTUAL,
  FUNC_PUREVIRTUAL,
  FUNC_NONVIRTUAL,
  FUNC_STATIC,
  FUNC_DISPATCH,
};
enum INVOKEKIND : int32_t {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};
enum CALLCONV : int32_t { CC_CDECL = 1, CC_STDCALL = 4 };

// Type flags (TYPEATTR::wTypeFlags).
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;
// Flags of a class's implemented interfaces.
inline constexpr int32_t IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr int32_t IMPLTYPEFLAG_FSOURCE = 0x2;
// Parameter flags.
inline constexpr WORD PARAMFLAG_FIN = 0x1;
inline constexpr WORD PARAMFLAG_FOUT = 0x2;
inline constexpr WORD PARAMFLAG_FRETVAL = 0x8;
inline constexpr WORD PARAMFLAG_FOPT = 0x10;
// Library flags.
inline constexpr WORD LIBFLAG_FHASDISKIMAGE = 0x8;

struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
};
struct PARAMDESC {
  void* pparamdescex;
  WORD wParamFlags;
};
struct IDLDESC {
  uintptr_t dwReserved;
  WORD wIDLFlags;
};
struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};
struct FUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  int16_t cParams;
  int16_t cParamsOpt;
  int16_t oVft;  // byte offset of the method in the interface's table
  int16_t cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
};
struct TYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  OLECHAR* lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
};
struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

class ITypeInfo : public IUnknown {
 public:
  virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;              // 3
  virtual HRESULT GetTypeComp(ITypeComp** comp) = 0;             // 4
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) = 0;  // 5
  virtual HRESULT GetVarDesc(UINT index, void** desc) = 0;       // 6
  virtual HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max_names,
                           UINT* count) = 0;                                         // 7
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;               // 8
  virtual HRESULT GetImplTypeFlags(UINT index, int32_t* flags) = 0;                  // 9
  virtual HRESULT GetIDsOfNames(OLECHAR** names, UINT count, MEMBERID* memids) = 0;  // 10
  virtual HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excep_info, UINT* arg_error) = 0;  // 11
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc_string,
                                   DWORD* help_context, BSTR* help_file) = 0;  // 12
  virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND kind, BSTR* dll, BSTR* name,
                              WORD* ordinal) = 0;                                        // 13
  virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** type_info) = 0;               // 14
  virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND kind, void** address) = 0;  // 15
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;        // 16
  virtual HRESULT GetMops(MEMBERID memid, BSTR* mops) = 0;                               // 17
  virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;                 // 18
  virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;                                      // 19
  virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;                                      // 20
  virtual void ReleaseVarDesc(void* desc) = 0;                                           // 21
};

class ITypeLib : public IUnknown {
 public:
  virtual UINT GetTypeInfoCount() = 0;                                         // 3
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** type_info) = 0;          // 4
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;             // 5
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** type_info) = 0;  // 6
  virtual HRESULT GetLibAttr(TLIBATTR** attr) = 0;                             // 7
  virtual HRESULT GetTypeComp(ITypeComp** comp) = 0;                           // 8
  virtual HRESULT GetDocumentation(int32_t index, BSTR* name, BSTR* doc_string, DWORD* help_context,
                                   BSTR* help_file) = 0;               // 9
  virtual HRESULT IsName(OLECHAR* name, ULONG hash, BOOL* found) = 0;  // 10
  virtual HRESULT FindName(OLECHAR* name, ULONG hash, ITypeInfo** type_infos, MEMBERID* memids,
                           uint16_t* found) = 0;     // 11
  virtual void ReleaseTLibAttr(TLIBATTR* attr) = 0;  // 12
};

extern "C" {
// Loads a type library from a file: a shared library carrying one as its "TYPELIB" resource 1,
// or a type library source file. The path may be in the platform's form or a host path.
SCOOP_COM_API HRESULT LoadTypeLib(const OLECHAR* file, ITypeLib** lib);
// Records the library in the registry: TypeLib\{LIBID}\<major>.<minor> with its help string,
// "<lcid>\win32" (the path), "FLAGS" and "HELPDIR", and Interface\{IID} for each dual or
// dispatch interface.
SCOOP_COM_API HRESULT RegisterTypeLib(ITypeLib* lib, const OLECHAR* full_path,
                                      const OLECHAR* help_dir);
// Removes what RegisterTypeLib wrote for that library version.
SCOOP_COM_API HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid,
                                        SYSKIND syskind);
// Names to identifiers through type information: the first name is a member, the others its
// parameters. Unknown names get DISPID_UNKNOWN and the result DISP_E_UNKNOWNNAME.
SCOOP_COM_API HRESULT DispGetIDsOfNames(ITypeInfo* type_info, OLECHAR** names, UINT count,
                                        DISPID* dispids);
// The standard dispatch: calls the member of the interface table at instance that type_info
// describes, converting the arguments to the declared types. Unknown member or wrong kind of
// call -> DISP_E_MEMBERNOTFOUND; wrong argument count -> DISP_E_BADPARAMCOUNT; an argument that
// does not convert -> DISP_E_TYPEMISMATCH with its position in *arg_error; a failed call ->
// DISP_E_EXCEPTION with excep_info filled from the thread's error record (the status in
// scode), or the failure itself when no excep_info is given.
SCOOP_COM_API HRESULT DispInvoke(void* instance, ITypeInfo* type_info, DISPID dispid, WORD flags,
                                 DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep_info,
                                 UINT* arg_error);
}

// Builds a type library from source text; on failure returns TYPE_E_UNSUPFORMAT and, when
// error is given, says where the text is wrong.
SCOOP_COM_API HRESULT LoadTypeLibFromText(std::string_view text, ITypeLib** lib,
                                          std::string* error = nullptr);

}  // namespace scoop::com
