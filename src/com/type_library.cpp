/*
 * Implements the type library objects and the late-bound dispatch declared in type_info.h.
 * LoadTypeLib reads a file, takes the embedded resource from a shared library or uses the bytes
 * directly, and LoadTypeLibFromText parses them into a TypeLibData that TypeLibrary::Create wraps
 * with one TypeDescription per type. Invoke finds the function the call means, lets TableCall
 * convert the arguments into machine words, and calls the object's interface table slot through
 * CallSlot. A failed call's status and the thread's error record go into EXCEPINFO. Descriptions
 * forward reference counting to their library, and references carrying kImportedType reach a
 * built-in, never-freed stdole library.
 */
#include "com/type_library.h"

#include <cstring>
#include <new>
#include <utility>

#include "com/error_info.h"
#include "com/module_resource.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace scoop::com {

namespace {

// The resource a library file carries its type library in.
constexpr char kTypeLibResource[] = "TYPELIB";
constexpr uint32_t kTypeLibResourceId = 1;
// Most arguments a method called through Invoke may take (a result slot included).
constexpr size_t kMaxCallArguments = 12;

// Converts UTF-8 to UTF-16 and allocates a BSTR of exactly that many characters; the caller owns
// the result.
BSTR Utf8Bstr(std::string_view text) {
  std::u16string wide = platform::Utf8ToWide(text);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// Stores a text in an optional BSTR out-parameter.
void Give(BSTR* out, std::string_view text, bool null_when_empty = false) {
  // With null_when_empty, an empty text yields a null BSTR instead of an allocated empty one. Doc
  // strings and help files use this, so a missing help string comes back null while a name is
  // always allocated.
  if (out) *out = (null_when_empty && text.empty()) ? nullptr : Utf8Bstr(text);
}

// The comparison is case-insensitive and done in UTF-8. A null name never matches, so a null entry
// in a caller's name array is reported as unknown rather than read.
bool SameName(const OLECHAR* name, std::string_view ours) {
  return name != nullptr && platform::EqualsIgnoreCase(platform::WideToUtf8(name), ours);
}

// Calls table slot fn of self with the arguments as machine words: every argument this
// runtime passes (pointers, 32-bit and 16-bit integers) travels in one integer register or
// stack word, so one signature per argument count serves every method.
template <size_t... I>
HRESULT CallWith(void* fn, void* self, const uintptr_t* args, std::index_sequence<I...>) {
  using Method = HRESULT (*)(void*, decltype((void)I, uintptr_t{})...);
  return reinterpret_cast<Method>(fn)(self, args[I]...);
}

template <size_t... N>
HRESULT CallSlot(void* fn, void* self, const uintptr_t* args, size_t count,
                 std::index_sequence<N...>) {
  // The fold runs over every N from 0 to kMaxCallArguments, and || stops at the first N equal to
  // count, so exactly one CallWith instantiation runs. For count 2 that is the two-word call. A
  // count above the largest N leaves E_INVALIDARG.
  HRESULT hr = E_INVALIDARG;
  ((count == N ? (hr = CallWith(fn, self, args, std::make_index_sequence<N>()), true) : false) ||
   ...);
  return hr;
}

// The member a dispatch call means: the function with that identifier whose kind the call's
// flags allow (method, property get, put or put by reference); null when none.
const FuncData* FindInvoked(const TypeData& type, MEMBERID memid, WORD flags) {
  // Functions are scanned in declaration order and the first one whose identifier and kind both
  // match wins. A property's get and put can share one identifier and are told apart by the flags.
  // A call with several flag bits matches whichever allowed kind is declared first.
  for (const auto& candidate : type.funcs) {
    if (candidate.memid != memid) continue;
    bool wanted = ((flags & DISPATCH_METHOD) && candidate.invkind == INVOKE_FUNC) ||
                  ((flags & DISPATCH_PROPERTYGET) && candidate.invkind == INVOKE_PROPERTYGET) ||
                  ((flags & DISPATCH_PROPERTYPUT) && candidate.invkind == INVOKE_PROPERTYPUT) ||
                  ((flags & DISPATCH_PROPERTYPUTREF) && candidate.invkind == INVOKE_PROPERTYPUTREF);
    if (wanted) return &candidate;
  }
  return nullptr;
}

// Named arguments: only the value of a property assignment may be named.
bool NamedArgumentsAllowed(const FuncData& func, const DISPPARAMS& params) {
  constexpr DISPID kPropertyPut = -3;
  bool put = func.invkind == INVOKE_PROPERTYPUT || func.invkind == INVOKE_PROPERTYPUTREF;
  // Having no named arguments is always allowed. Otherwise there must be exactly one, on a put or
  // put-by-reference, and it must be the assignment's value.
  if (params.cNamedArgs == 0) return true;
  return params.cNamedArgs == 1 && put && params.rgdispidNamedArgs != nullptr &&
         params.rgdispidNamedArgs[0] == kPropertyPut;
}

// One call of a method through the interface's table, made from a dispatch call: the
// arguments converted to the declared types and passed as machine words (see CallSlot), and a
// slot for the method's result parameter, if it has one. Owns what the conversions made until
// it goes away.
class TableCall {
 public:
  // Inputs keep declaration order and exclude the result parameter, which the caller never
  // supplies.
  explicit TableCall(const FuncData& func) : func_(func) {
    for (const auto& param : func.params) {
      if (param.flags & PARAMFLAG_FRETVAL) {
        retval_ = &param;
      } else {
        inputs_.push_back(&param);
      }
    }
    // converted_[i] lines up with inputs_[i] and words_[i]. Every VARIANT is initialized here so
    // the destructor's VariantClear is valid even for slots a failed conversion never reached.
    converted_.resize(inputs_.size());
    for (auto& v : converted_) VariantInit(&v);
    VariantInit(&out_);
  }
  TableCall(const TableCall&) = delete;
  TableCall& operator=(const TableCall&) = delete;
  // Clearing happens only after the call, because words_ holds borrowed BSTR and object pointers
  // into these VARIANTs.
  ~TableCall() {
    for (auto& v : converted_) VariantClear(&v);
  }

  // Whether a call with count arguments matches the method and fits the words CallSlot passes.
  bool Fits(UINT count) const {
    // Optional parameters are not supported: the count must equal the inputs exactly. The result
    // slot also needs a word: 11 inputs plus a result fit in 12, while 12 inputs plus a result do
    // not, and Invoke then answers DISP_E_BADPARAMCOUNT.
    return count == inputs_.size() && inputs_.size() + (retval_ ? 1 : 0) <= kMaxCallArguments;
  }

  // Converts the call's arguments (they come last first). A reference parameter takes the
  // caller's reference of exactly its type as it is. On failure *arg_error names the argument.
  HRESULT TakeArguments(const DISPPARAMS& params, UINT* arg_error) {
    for (size_t i = 0; i < inputs_.size(); ++i) {
      // rgvarg holds the arguments in reverse, so input i sits at cArgs-1-i. With cArgs 3, input 0
      // is rgvarg[2] and input 2 is rgvarg[0]. Fits has already made cArgs equal the input count,
      // so this never underflows. *arg_error receives the rgvarg index, not the declaration index.
      UINT position = params.cArgs - 1 - static_cast<UINT>(i);
      HRESULT hr = TakeArgument(i, params.rgvarg[position]);
      if (FAILED(hr)) {
        if (arg_error) *arg_error = position;
        return hr;
      }
    }
    return S_OK;
  }

  HRESULT Call(void* instance) {
    size_t count = inputs_.size();
    // The result parameter is passed last as the address of out_'s value union. lVal sits at the
    // union's start, so the method may write a long, a BSTR or a pointer there.
    if (retval_) words_[count++] = reinterpret_cast<uintptr_t>(&out_.lVal);
    // An object's first word is its interface table; func_.slot indexes it. The sequence covers
    // argument counts 0 through 12.
    void** table = *static_cast<void***>(instance);
    return CallSlot(table[func_.slot], instance, words_, count,
                    std::make_index_sequence<kMaxCallArguments + 1>());
  }

  // Hands the result parameter's value to result (which then owns it), or frees it when the
  // caller wants none; a method without one leaves result empty.
  void GiveResult(VARIANT* result) {
    if (retval_) {
      // The type tag is set only now, after the method has written the value. It is the declared
      // type without modifier bits, so a result declared VT_BSTR|VT_BYREF becomes VT_BSTR, and
      // VariantClear or the caller reads the value correctly.
      out_.vt = retval_->vt & VT_TYPEMASK;
      if (result) {
        *result = out_;
      } else {
        // Without a result VARIANT the value would otherwise be lost, so it is freed here.
        VariantClear(&out_);
      }
    } else if (result) {
      VariantInit(result);
    }
  }

 private:
  HRESULT TakeArgument(size_t i, const VARIANT& arg) {
    const VARTYPE want = inputs_[i]->vt;
    // A by-reference parameter is never converted. The caller's VARIANT must carry exactly the
    // same type, VT_BYREF bit included, and its pointer is passed through unchanged.
    if (want & VT_BYREF) {
      if (arg.vt != want) return DISP_E_TYPEMISMATCH;
      words_[i] = reinterpret_cast<uintptr_t>(arg.byref);
      return S_OK;
    }
    if (HRESULT hr = VariantChangeType(&converted_[i], &arg, 0, want); FAILED(hr)) {
      // Overflow is reported as itself so the caller can tell a value out of range from a value of
      // the wrong kind. Every other conversion failure becomes DISP_E_TYPEMISMATCH.
      return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    }
    const VARIANT& v = converted_[i];
    // The integer cases sign-extend through intptr_t, so -1 (also VT_BOOL true) fills the whole
    // word. The default case reads the union's pointer member for BSTRs and object pointers, which
    // stay owned by converted_[i].
    switch (want) {
      case VT_I2:
        words_[i] = static_cast<uintptr_t>(static_cast<intptr_t>(v.iVal));
        break;
      case VT_BOOL:
        words_[i] = static_cast<uintptr_t>(static_cast<intptr_t>(v.boolVal));
        break;
      case VT_I4:
        words_[i] = static_cast<uintptr_t>(static_cast<intptr_t>(v.lVal));
        break;
      default:  // strings and object pointers
        words_[i] = reinterpret_cast<uintptr_t>(v.byref);
        break;
    }
    return S_OK;
  }

  // The referenced FuncData lives in the library's data, which must outlive the call.
  const FuncData& func_;
  std::vector<const ParamData*> inputs_;
  const ParamData* retval_ = nullptr;
  std::vector<VARIANT> converted_;  // each owns what its conversion made
  // Input i goes in word i, and the result address, if any, follows the last input.
  uintptr_t words_[kMaxCallArguments] = {};
  VARIANT out_;
};

// Fills excep_info from the thread's error record after a failed call.
void FillException(HRESULT failure, EXCEPINFO* excep_info) {
  // Zeroing leaves the strings null and the help context 0 when no record is present. scode always
  // carries the call's own failure status.
  std::memset(excep_info, 0, sizeof *excep_info);
  excep_info->scode = failure;
  ComPtr<IErrorInfo> record;
  // Only a record actually returned (S_OK and non-null) supplies source, description and help.
  // Invoke clears the record before the call, so any record found here was set by the failed
  // method.
  if (GetErrorInfo(0, record.Put()) == S_OK && record) {
    record->GetSource(&excep_info->bstrSource);
    record->GetDescription(&excep_info->bstrDescription);
    record->GetHelpFile(&excep_info->bstrHelpFile);
    record->GetHelpContext(&excep_info->dwHelpContext);
  }
}

// Builds the minimal built-in library that imported references resolve into: IUnknown at index 0
// and IDispatch at index 1. IDispatch lists IUnknown as its base, and its base_slots of 3 counts
// the IUnknown slots ahead of its own.
TypeLibData StdoleData() {
  TypeLibData data;
  data.name = "stdole";
  data.help_string = "OLE Automation";
  data.libid = LIBID_STDOLE2;
  data.major = 2;
  data.syskind = SYS_WIN32;
  TypeData unknown;
  unknown.kind = TKIND_INTERFACE;
  unknown.name = "IUnknown";
  unknown.guid = IID_IUnknown;
  unknown.flags = TYPEFLAG_FHIDDEN;
  TypeData dispatch;
  dispatch.kind = TKIND_INTERFACE;
  dispatch.name = "IDispatch";
  dispatch.guid = IID_IDispatch;
  dispatch.base_slots = 3;
  dispatch.impls.push_back({"IUnknown", 0, 0});
  data.types = {unknown, dispatch};
  return data;
}

}  // namespace

// ---- TypeLibrary ----

TypeLibrary::TypeLibrary(TypeLibData data, bool permanent)
    : data_(std::move(data)), permanent_(permanent) {
  // Descriptions are created once, one per type at the same index, and owned by the library. The
  // pointers handed out therefore stay valid for the library's lifetime.
  for (UINT i = 0; i < data_.types.size(); ++i) {
    descriptions_.push_back(std::make_unique<TypeDescription>(this, i));
  }
  for (const auto& import : data_.imports) {
    // Only an import named stdole2.tlb, compared case-insensitively, lets Resolve follow imported
    // references.
    if (platform::EqualsIgnoreCase(import, "stdole2.tlb")) imports_stdole_ = true;
  }
}

TypeLibrary* TypeLibrary::Create(TypeLibData data) {
  // Returns null when out of memory, which LoadTypeLibFromText turns into E_OUTOFMEMORY. count_
  // starts at 1, which is the caller's reference.
  return new (std::nothrow) TypeLibrary(std::move(data), false);
}

TypeLibrary* TypeLibrary::Stdole() {
  // A function-local static is built once, even with concurrent first callers, and is never
  // deleted. Its permanent flag makes AddRef and Release no-ops.
  static TypeLibrary* stdole = new TypeLibrary(StdoleData(), true);
  return stdole;
}

TypeDescription* TypeLibrary::Resolve(HREFTYPE ref) {
  // A reference carrying kImportedType indexes stdole's types: kImportedType|1 is IDispatch. Such
  // references resolve only when this library imports stdole, and never from stdole itself. Any
  // other reference is a direct index into this library's own types.
  if (ref & kImportedType) {
    if (!imports_stdole_ || this == Stdole()) return nullptr;
    UINT index = ref & ~kImportedType;
    return index < Stdole()->descriptions_.size() ? Stdole()->Description(index) : nullptr;
  }
  return ref < descriptions_.size() ? Description(ref) : nullptr;
}

HRESULT TypeLibrary::QueryInterface(REFIID iid, void** object) {
  return QueryOneInterface<ITypeLib>(this, IID_ITypeLib, iid, object);
}

// The permanent library always reports 1. Other libraries count atomically, so references may be
// taken and dropped on any thread.
ULONG TypeLibrary::AddRef() { return permanent_ ? 1 : ++count_; }

ULONG TypeLibrary::Release() {
  if (permanent_) return 1;
  ULONG left = --count_;
  // Deleting the library also destroys every description, and with them every ITypeInfo pointer it
  // has handed out.
  if (left == 0) delete this;
  return left;
}

UINT TypeLibrary::GetTypeInfoCount() { return static_cast<UINT>(descriptions_.size()); }

HRESULT TypeLibrary::GetTypeInfo(UINT index, ITypeInfo** type_info) {
  if (type_info == nullptr) return E_INVALIDARG;
  *type_info = nullptr;
  if (index >= descriptions_.size()) return TYPE_E_ELEMENTNOTFOUND;
  *type_info = Description(index);
  // The reference handed out is counted on the library, because a description has no count of its
  // own.
  AddRef();
  return S_OK;
}

HRESULT TypeLibrary::GetTypeInfoType(UINT index, TYPEKIND* kind) {
  if (kind == nullptr) return E_INVALIDARG;
  if (index >= data_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
  *kind = data_.types[index].kind;
  return S_OK;
}

HRESULT TypeLibrary::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** type_info) {
  if (type_info == nullptr) return E_INVALIDARG;
  *type_info = nullptr;
  for (UINT i = 0; i < data_.types.size(); ++i) {
    // The first type with that GUID wins. GetTypeInfo then adds the caller's reference.
    if (data_.types[i].guid == guid) return GetTypeInfo(i, type_info);
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeLibrary::GetLibAttr(TLIBATTR** attr) {
  if (attr == nullptr) return E_INVALIDARG;
  *attr = new (std::nothrow)
      TLIBATTR{data_.libid, data_.lcid, data_.syskind, data_.major, data_.minor, 0};
  return *attr ? S_OK : E_OUTOFMEMORY;
}

HRESULT TypeLibrary::GetTypeComp(ITypeComp** comp) {
  if (comp) *comp = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeLibrary::GetDocumentation(int32_t index, BSTR* name, BSTR* doc_string,
                                      DWORD* help_context, BSTR* help_file) {
  // Index -1 describes the library itself. The help context is always 0.
  if (index == -1) {
    Give(name, data_.name);
    Give(doc_string, data_.help_string, true);
    if (help_context) *help_context = 0;
    Give(help_file, data_.help_file, true);
    return S_OK;
  }
  if (index < 0 || static_cast<size_t>(index) >= descriptions_.size()) {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // MEMBERID_NIL asks the type for its own name and help string.
  return Description(index)->GetDocumentation(MEMBERID_NIL, name, doc_string, help_context,
                                              help_file);
}

// The hash is ignored. Every type, function and parameter name is compared case-insensitively, and
// a match only sets the flag; the caller's buffer is not rewritten with the stored spelling.
HRESULT TypeLibrary::IsName(OLECHAR* name, ULONG hash, BOOL* found) {
  if (name == nullptr || found == nullptr) return E_INVALIDARG;
  *found = 0;
  for (const auto& type : data_.types) {
    if (SameName(name, type.name)) *found = 1;
    for (const auto& func : type.funcs) {
      if (SameName(name, func.name)) *found = 1;
      for (const auto& param : func.params) {
        if (SameName(name, param.name)) *found = 1;
      }
    }
  }
  return S_OK;
}

HRESULT TypeLibrary::FindName(OLECHAR* name, ULONG hash, ITypeInfo** type_infos, MEMBERID* memids,
                              uint16_t* found) {
  return E_NOTIMPL;
}

void TypeLibrary::ReleaseTLibAttr(TLIBATTR* attr) { delete attr; }

// ---- TypeDescription ----

const TypeData& TypeDescription::Data() const { return library_->Data().types[index_]; }

// Returns the first function with that identifier. When a property's get and put share one, the
// one declared first supplies names and help.
const FuncData* TypeDescription::FindFunc(MEMBERID memid) const {
  for (const auto& func : Data().funcs) {
    if (func.memid == memid) return &func;
  }
  return nullptr;
}

HRESULT TypeDescription::QueryInterface(REFIID iid, void** object) {
  return QueryOneInterface<ITypeInfo>(this, IID_ITypeInfo, iid, object);
}

// Counting on the library means a reference to any description keeps the whole library and all its
// descriptions alive.
ULONG TypeDescription::AddRef() { return library_->AddRef(); }
ULONG TypeDescription::Release() { return library_->Release(); }

HRESULT TypeDescription::GetTypeAttr(TYPEATTR** attr) {
  if (attr == nullptr) return E_INVALIDARG;
  auto* a = new (std::nothrow) TYPEATTR{};
  if (a == nullptr) return E_OUTOFMEMORY;
  const TypeData& type = Data();
  a->guid = type.guid;
  a->lcid = library_->Data().lcid;
  a->memidConstructor = MEMBERID_NIL;
  a->memidDestructor = MEMBERID_NIL;
  // Every instance is reported as one pointer: the interface table pointer.
  a->cbSizeInstance = sizeof(void*);
  a->typekind = type.kind;
  a->cFuncs = static_cast<WORD>(type.funcs.size());
  a->cImplTypes = static_cast<WORD>(type.impls.size());
  // The dispatch view reports the fixed 7 slots of an IDispatch table, since its members are
  // reached through Invoke. Other kinds report base slots plus one per function: base_slots 7 with
  // 2 functions is 9 slots, 72 bytes with 8-byte pointers. A class has no table and reports 0.
  int slots = IsDispatchView() ? 7 : type.base_slots + static_cast<int>(type.funcs.size());
  a->cbSizeVft = type.kind == TKIND_COCLASS ? 0 : static_cast<WORD>(slots * sizeof(void*));
  a->cbAlignment = alignof(void*);
  a->wTypeFlags = type.flags;
  a->wMajorVerNum = type.major;
  a->wMinorVerNum = type.minor;
  *attr = a;
  return S_OK;
}

HRESULT TypeDescription::GetTypeComp(ITypeComp** comp) {
  if (comp) *comp = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeDescription::GetFuncDesc(UINT index, FUNCDESC** desc) {
  if (desc == nullptr) return E_INVALIDARG;
  *desc = nullptr;
  if (index >= Data().funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
  const FuncData& func = Data().funcs[index];
  // The dispatch view hides the result parameter, takes its base type as the function's result,
  // and turns an HRESULT result into VT_VOID. For example, HRESULT Name([out,retval] BSTR*)
  // appears there as a BSTR result with no parameters. The table view keeps both the parameter and
  // the HRESULT.
  std::vector<const ParamData*> shown;
  VARTYPE result = func.result_vt;
  for (const auto& param : func.params) {
    if (IsDispatchView() && (param.flags & PARAMFLAG_FRETVAL)) {
      result = param.vt & VT_TYPEMASK;
    } else {
      shown.push_back(&param);
    }
  }
  if (IsDispatchView() && result == VT_HRESULT) result = VT_VOID;
  // One block: the description followed by its parameters, freed by ReleaseFuncDesc.
  size_t bytes = sizeof(FUNCDESC) + shown.size() * sizeof(ELEMDESC);
  // One block holds the description and its parameters, so ReleaseFuncDesc frees both with one
  // delete. The memset leaves every unset field zero or null, including cParamsOpt and lprgscode.
  void* block = ::operator new(bytes, std::nothrow);
  if (block == nullptr) return E_OUTOFMEMORY;
  std::memset(block, 0, bytes);
  auto* d = static_cast<FUNCDESC*>(block);
  auto* params = reinterpret_cast<ELEMDESC*>(static_cast<char*>(block) + sizeof(FUNCDESC));
  for (size_t i = 0; i < shown.size(); ++i) {
    params[i].tdesc.vt = shown[i]->vt;
    params[i].paramdesc.wParamFlags = shown[i]->flags;
  }
  d->memid = func.memid;
  d->lprgelemdescParam = shown.empty() ? nullptr : params;
  d->funckind = IsDispatchView() ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
  d->invkind = func.invkind;
  d->callconv = CC_STDCALL;
  d->cParams = static_cast<int16_t>(shown.size());
  // The byte offset is slot times pointer size: slot 7 gives 56 with 8-byte pointers.
  d->oVft = static_cast<int16_t>(func.slot * sizeof(void*));
  d->elemdescFunc.tdesc.vt = result;
  *desc = d;
  return S_OK;
}

HRESULT TypeDescription::GetVarDesc(UINT index, void** desc) {
  if (desc) *desc = nullptr;
  // No type here has variables, so every index is out of range.
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeDescription::GetNames(MEMBERID memid, BSTR* names, UINT max_names, UINT* count) {
  if (names == nullptr || count == nullptr) return E_INVALIDARG;
  *count = 0;
  const FuncData* func = FindFunc(memid);
  if (func == nullptr) return TYPE_E_ELEMENTNOTFOUND;
  if (max_names == 0) return S_OK;
  // The function's name comes first, then its parameters until max_names is reached; the dispatch
  // view skips the result parameter. With max_names 2 and three parameters, count is 2. Each BSTR
  // is the caller's to free.
  names[(*count)++] = Utf8Bstr(func->name);
  for (const auto& param : func->params) {
    if (*count >= max_names) break;
    if (IsDispatchView() && (param.flags & PARAMFLAG_FRETVAL)) continue;
    names[(*count)++] = Utf8Bstr(param.name);
  }
  return S_OK;
}

HRESULT TypeDescription::GetRefTypeOfImplType(UINT index, HREFTYPE* ref) {
  if (ref == nullptr) return E_INVALIDARG;
  if (index >= Data().impls.size()) return TYPE_E_ELEMENTNOTFOUND;
  *ref = Data().impls[index].href;
  return S_OK;
}

HRESULT TypeDescription::GetImplTypeFlags(UINT index, int32_t* flags) {
  if (flags == nullptr) return E_INVALIDARG;
  if (index >= Data().impls.size()) return TYPE_E_ELEMENTNOTFOUND;
  *flags = Data().kind == TKIND_COCLASS ? Data().impls[index].flags : 0;
  return S_OK;
}

HRESULT TypeDescription::GetIDsOfNames(OLECHAR** names, UINT count, MEMBERID* memids) {
  if (names == nullptr || memids == nullptr) return E_INVALIDARG;
  if (count == 0) return S_OK;
  // Every output starts as DISPID_UNKNOWN so names that do not match stay that way. An unknown
  // member leaves the whole array unknown.
  for (UINT i = 0; i < count; ++i) memids[i] = DISPID_UNKNOWN;
  const FuncData* func = nullptr;
  for (const auto& candidate : Data().funcs) {
    if (SameName(names[0], candidate.name)) {
      func = &candidate;
      break;
    }
  }
  if (func == nullptr) return DISP_E_UNKNOWNNAME;
  memids[0] = func->memid;
  HRESULT hr = S_OK;
  for (UINT i = 1; i < count; ++i) {
    for (size_t p = 0; p < func->params.size(); ++p) {
      // A parameter's identifier is its index in the declared list, result parameter included.
      // Names {"Move","y"} against parameters x,y give {Move's memid, 1}. If two parameters share
      // a name, the later index wins.
      if (SameName(names[i], func->params[p].name)) memids[i] = static_cast<MEMBERID>(p);
    }
    if (memids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TypeDescription::Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* excep_info, UINT* arg_error) {
  if (instance == nullptr || params == nullptr) return E_INVALIDARG;
  // The checks run in the order their errors are reported: the member, then named arguments, then
  // the count, then each argument's conversion. The method runs only if all of them pass.
  if (params->cArgs > 0 && params->rgvarg == nullptr) return E_INVALIDARG;
  const FuncData* func = FindInvoked(Data(), memid, flags);
  if (func == nullptr) return DISP_E_MEMBERNOTFOUND;
  if (!NamedArgumentsAllowed(*func, *params)) return DISP_E_NONAMEDARGS;
  TableCall call(*func);
  if (!call.Fits(params->cArgs)) return DISP_E_BADPARAMCOUNT;
  if (HRESULT hr = call.TakeArguments(*params, arg_error); FAILED(hr)) return hr;
  SetErrorInfo(0, nullptr);  // a stale record must not describe this call's failure
  if (HRESULT hr = call.Call(instance); FAILED(hr)) {
    // Without an EXCEPINFO the caller gets the method's own failure instead of DISP_E_EXCEPTION.
    if (excep_info == nullptr) return hr;
    FillException(hr, excep_info);
    return DISP_E_EXCEPTION;
  }
  // The result is handed over only after success; a failed call leaves *result untouched.
  call.GiveResult(result);
  return S_OK;
}

HRESULT TypeDescription::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc_string,
                                          DWORD* help_context, BSTR* help_file) {
  std::string_view found_name, found_doc;
  if (memid == MEMBERID_NIL) {
    found_name = Data().name;
    found_doc = Data().help_string;
  } else if (const FuncData* func = FindFunc(memid)) {
    found_name = func->name;
    found_doc = func->help_string;
  } else {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  Give(name, found_name);
  Give(doc_string, found_doc, true);
  if (help_context) *help_context = 0;
  Give(help_file, library_->Data().help_file, true);
  return S_OK;
}

HRESULT TypeDescription::GetDllEntry(MEMBERID memid, INVOKEKIND kind, BSTR* dll, BSTR* name,
                                     WORD* ordinal) {
  // No member is a module entry, so no memid has a DLL entry.
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeDescription::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** type_info) {
  if (type_info == nullptr) return E_INVALIDARG;
  *type_info = library_->Resolve(ref);
  if (*type_info == nullptr) return TYPE_E_ELEMENTNOTFOUND;
  (*type_info)->AddRef();
  return S_OK;
}

HRESULT TypeDescription::AddressOfMember(MEMBERID memid, INVOKEKIND kind, void** address) {
  return E_NOTIMPL;
}

HRESULT TypeDescription::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeDescription::GetMops(MEMBERID memid, BSTR* mops) {
  if (mops) *mops = nullptr;
  // Succeeds with a null string for every memid.
  return S_OK;
}

HRESULT TypeDescription::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  if (lib) {
    *lib = library_;
    // The library handed out carries its own reference. *index is this type's position in it.
    library_->AddRef();
  }
  if (index) *index = index_;
  return S_OK;
}

void TypeDescription::ReleaseTypeAttr(TYPEATTR* attr) { delete attr; }

void TypeDescription::ReleaseFuncDesc(FUNCDESC* desc) { ::operator delete(desc); }

// GetVarDesc never hands out a block, so there is nothing to free.
void TypeDescription::ReleaseVarDesc(void* desc) {}

// ---- Loading and dispatch ----

HRESULT LoadTypeLibFromText(std::string_view text, ITypeLib** lib, std::string* error) {
  // *lib is nulled first so every failure leaves it null. The parser's message reaches the caller
  // only on a parse failure.
  if (lib == nullptr) return E_INVALIDARG;
  *lib = nullptr;
  TypeLibData data;
  std::string why;
  if (!ParseTypeLibrarySource(text, &data, &why)) {
    if (error) *error = why;
    return TYPE_E_UNSUPFORMAT;
  }
  *lib = TypeLibrary::Create(std::move(data));
  return *lib ? S_OK : E_OUTOFMEMORY;
}

HRESULT LoadTypeLib(const OLECHAR* file, ITypeLib** lib) {
  if (lib == nullptr) return E_INVALIDARG;
  *lib = nullptr;
  if (file == nullptr || *file == 0) return E_INVALIDARG;
  const std::string path = platform::WideToAnsi(file);
  std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) return TYPE_E_CANTLOADLIBRARY;
  // A shared library carries its type library as a resource; any other file is the source.
  if (bytes->starts_with("\x7f"
                         "ELF")) {
    // The header test above splits its literal because a hex escape would otherwise swallow the
    // following E and F. An ELF file must carry the library as its "TYPELIB" resource 1; any other
    // file's bytes are parsed as source text.
    auto resource = ModuleResourceIn(*bytes, path, kTypeLibResource, kTypeLibResourceId);
    if (!resource) return TYPE_E_CANTLOADLIBRARY;
    return LoadTypeLibFromText(*resource, lib);
  }
  return LoadTypeLibFromText(*bytes, lib);
}

HRESULT DispGetIDsOfNames(ITypeInfo* type_info, OLECHAR** names, UINT count, DISPID* dispids) {
  if (type_info == nullptr) return E_INVALIDARG;
  // Just forwards to the type's GetIDsOfNames; only a null type_info is checked here.
  return type_info->GetIDsOfNames(names, count, dispids);
}

HRESULT DispInvoke(void* instance, ITypeInfo* type_info, DISPID dispid, WORD flags,
                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep_info, UINT* arg_error) {
  if (type_info == nullptr) return E_INVALIDARG;
  // Forwards to the type's Invoke, which checks the remaining arguments.
  return type_info->Invoke(instance, dispid, flags, params, result, excep_info, arg_error);
}

}  // namespace scoop::com
