// Type library source: the interface-definition text a type library is built from, and the
// model it is read into.
//
// Accepted form (a subset of the interface definition language):
//
//   [uuid(...), version(1.0), helpstring("..."), lcid(0x0409)]
//   library Name {
//     importlib("stdole2.tlb");
//     interface IName;                       // forward declarations are allowed
//     [uuid(...), version(1.0), helpstring("..."), dual, oleautomation]
//     interface IName : IDispatch {
//       [id(4), helpstring("...")] HRESULT Method([in] BSTR a, [in] long b);
//     };
//     [uuid(...), version(1.0), helpstring("...")]
//     coclass Name { [default] interface IName; };
//   };
//
// "//" and "/* */" comments are skipped; "import" statements outside the library are ignored.
// Parameter types: BSTR, long, int, short, VARIANT_BOOL, IDispatch*, IUnknown*, VARIANT*, and
// pointers to these for [out] parameters. The library is built for the 32-bit Windows target,
// so its system kind is SYS_WIN32.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "com/type_info.h"

namespace scoop::com {

// Reference numbers of types: an index into the library's own types, or one of the standard
// library's types with this bit set.
inline constexpr HREFTYPE kImportedType = 0x80000000;
inline constexpr HREFTYPE kStdoleIUnknown = kImportedType | 0;
inline constexpr HREFTYPE kStdoleIDispatch = kImportedType | 1;

struct ParamData {
  std::string name;
  VARTYPE vt = VT_EMPTY;
  WORD flags = 0;  // PARAMFLAG_*
};

struct FuncData {
  std::string name;
  MEMBERID memid = 0;
  INVOKEKIND invkind = INVOKE_FUNC;
  std::vector<ParamData> params;
  VARTYPE result_vt = VT_HRESULT;
  std::string help_string;  // UTF-8
  int slot = 0;             // index in the interface table
};

struct ImplData {
  std::string name;
  int32_t flags = 0;  // IMPLTYPEFLAG_*
  HREFTYPE href = 0;
};

struct TypeData {
  TYPEKIND kind = TKIND_INTERFACE;
  std::string name;
  std::string help_string;  // UTF-8
  GUID guid{};
  WORD major = 0;
  WORD minor = 0;
  WORD flags = 0;      // TYPEFLAG_*
  int base_slots = 0;  // table slots inherited from the base interface
  std::vector<FuncData> funcs;
  std::vector<ImplData> impls;  // the base interface, or a class's interfaces
};

struct TypeLibData {
  std::string name;
  std::string help_string;  // UTF-8
  std::string help_file;
  GUID libid{};
  WORD major = 0;
  WORD minor = 0;
  LCID lcid = 0;
  SYSKIND syskind = SYS_WIN32;
  std::vector<std::string> imports;  // as written in importlib()
  std::vector<TypeData> types;
};

// Reads source text into lib. On failure returns false with "line N: why" in *error.
bool ParseTypeLibrarySource(std::string_view text, TypeLibData* lib, std::string* error);

}  // namespace scoop::com
