// The runtime's type library objects: one TypeLibrary per loaded library, answering ITypeLib,
// and one TypeDescription per type, answering ITypeInfo. The descriptions share the library's
// reference count, so a reference to any of them keeps all of them alive.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "com/type_library_source.h"

namespace scoop::com {

class TypeLibrary;

class TypeDescription final : public ITypeInfo {
 public:
  TypeDescription(TypeLibrary* library, UINT index) : library_(library), index_(index) {}

  const TypeData& Data() const;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeAttr(TYPEATTR** attr) override;
  HRESULT GetTypeComp(ITypeComp** comp) override;
  HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override;
  HRESULT GetVarDesc(UINT index, void** desc) override;
  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max_names, UINT* count) override;
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override;
  HRESULT GetImplTypeFlags(UINT index, int32_t* flags) override;
  HRESULT GetIDsOfNames(OLECHAR** names, UINT count, MEMBERID* memids) override;
  HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep_info, UINT* arg_error) override;
  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc_string, DWORD* help_context,
                           BSTR* help_file) override;
  HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND kind, BSTR* dll, BSTR* name,
                      WORD* ordinal) override;
  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** type_info) override;
  HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND kind, void** address) override;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT GetMops(MEMBERID memid, BSTR* mops) override;
  HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
  void ReleaseTypeAttr(TYPEATTR* attr) override;
  void ReleaseFuncDesc(FUNCDESC* desc) override;
  void ReleaseVarDesc(void* desc) override;

 private:
  // Whether the type is seen through its dispatch view (calls by Invoke, no retval params).
  bool IsDispatchView() const { return Data().kind == TKIND_DISPATCH; }
  const FuncData* FindFunc(MEMBERID memid) const;

  TypeLibrary* library_;
  UINT index_;
};

class TypeLibrary final : public ITypeLib {
 public:
  // A library of data with one reference for the caller.
  static TypeLibrary* Create(TypeLibData data);
  // The standard OLE library, which lives as long as the process.
  static TypeLibrary* Stdole();

  const TypeLibData& Data() const { return data_; }
  TypeDescription* Description(UINT index) { return descriptions_[index].get(); }
  // The type behind a reference number from one of this library's types; null when unknown.
  TypeDescription* Resolve(HREFTYPE ref);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  UINT GetTypeInfoCount() override;
  HRESULT GetTypeInfo(UINT index, ITypeInfo** type_info) override;
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override;
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** type_info) override;
  HRESULT GetLibAttr(TLIBATTR** attr) override;
  HRESULT GetTypeComp(ITypeComp** comp) override;
  HRESULT GetDocumentation(int32_t index, BSTR* name, BSTR* doc_string, DWORD* help_context,
                           BSTR* help_file) override;
  HRESULT IsName(OLECHAR* name, ULONG hash, BOOL* found) override;
  HRESULT FindName(OLECHAR* name, ULONG hash, ITypeInfo** type_infos, MEMBERID* memids,
                   uint16_t* found) override;
  void ReleaseTLibAttr(TLIBATTR* attr) override;

 private:
  TypeLibrary(TypeLibData data, bool permanent);

  TypeLibData data_;
  std::vector<std::unique_ptr<TypeDescription>> descriptions_;
  std::atomic<ULONG> count_{1};
  bool permanent_;
  bool imports_stdole_ = false;
};

}  // namespace scoop::com
