/*
 * Keeps one error record per thread and builds the records that CreateErrorInfo hands out.
 * ErrorRecord implements both the writer's and the reader's interface over one atomic count that
 * starts at 1, so the creator's pointer is its only reference. A writer fills the record through
 * ICreateErrorInfo, queries IErrorInfo, and passes that to SetErrorInfo, which adds a reference
 * and stores it in the thread_local slot. GetErrorInfo moves that reference to the caller and
 * empties the slot, so each record set is fetched at most once. SystemErrorText is a fixed table
 * lookup that does not touch the records.
 */
#include "com/error_info.h"

#include <atomic>
#include <new>

namespace scoop::com {

namespace {

// One record: both the writer's and the reader's interface on one reference count.
class ErrorRecord final : public IErrorInfo, public ICreateErrorInfo {
 public:
  // Both IUnknown and IErrorInfo answer with the IErrorInfo base, so an IUnknown query through
  // either interface yields the same pointer. ICreateErrorInfo gets the other base's address.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IErrorInfo) {
      *object = static_cast<IErrorInfo*>(this);
    } else if (iid == IID_ICreateErrorInfo) {
      *object = static_cast<ICreateErrorInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // The count is atomic, so AddRef and Release on different threads do not lose updates. The
  // record deletes itself when the last reference goes.
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetGUID(GUID* guid) override {
    if (guid == nullptr) return E_INVALIDARG;
    *guid = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return Copy(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return Copy(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return Copy(help_file_, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = help_context_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID guid) override {
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(const OLECHAR* text) override { return Keep(text, &source_); }
  HRESULT SetDescription(const OLECHAR* text) override { return Keep(text, &description_); }
  HRESULT SetHelpFile(const OLECHAR* text) override { return Keep(text, &help_file_); }
  HRESULT SetHelpContext(DWORD context) override {
    help_context_ = context;
    return S_OK;
  }

 private:
  // An empty field comes back as a null BSTR with S_OK, which BSTR rules read as an empty string.
  // Only a failed allocation for a non-empty text gives E_OUTOFMEMORY.
  static HRESULT Copy(const std::u16string& text, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return text.empty() || *out ? S_OK : E_OUTOFMEMORY;
  }
  // A null text stores an empty string, so the matching getter later returns null. The text is
  // copied, so the caller keeps its own buffer.
  static HRESULT Keep(const OLECHAR* text, std::u16string* field) {
    *field = text ? text : u"";
    return S_OK;
  }

  // Starts at 1, so the object returned by CreateErrorInfo already carries the creator's reference
  // without an AddRef.
  std::atomic<ULONG> count_{1};
  GUID guid_{};
  std::u16string source_;
  std::u16string description_;
  std::u16string help_file_;
  DWORD help_context_ = 0;
};

// The current record of this thread; released when the thread ends.
struct ThreadRecord {
  IErrorInfo* record = nullptr;
  // Runs at thread exit and releases any record that was set but never fetched with GetErrorInfo.
  ~ThreadRecord() {
    if (record) record->Release();
  }
};
thread_local ThreadRecord current;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** record) {
  if (record == nullptr) return E_INVALIDARG;
  // nothrow new turns an allocation failure into E_OUTOFMEMORY with *record null, instead of an
  // exception crossing the C interface.
  auto* created = new (std::nothrow) ErrorRecord;
  *record = created;
  return created ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* record) {
  if (reserved != 0) return E_INVALIDARG;
  // The new record is referenced before the old one is released. Without this order, setting the
  // record that is already current could drop its count to zero in between.
  if (record) record->AddRef();
  IErrorInfo* old = current.record;
  current.record = record;
  if (old) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** record) {
  if (record == nullptr || reserved != 0) return E_INVALIDARG;
  *record = current.record;
  current.record = nullptr;
  return *record ? S_OK : S_FALSE;
}

std::string SystemErrorText(HRESULT hr) {
  struct Text {
    HRESULT hr;
    const char* text;
  };
  static const Text kTexts[] = {
      {S_OK, "The operation completed successfully"},
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_POINTER, "Invalid pointer"},
      {E_ABORT, "Operation aborted"},
      {E_FAIL, "Unspecified error"},
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation"},
      {E_INVALIDARG, "The parameter is incorrect"},
      {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
      {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {REGDB_E_READREGDB, "Could not read key from registry"},
      {REGDB_E_WRITEREGDB, "Could not write key to registry"},
      {CO_E_NOTINITIALIZED, "CoInitialize has not been called"},
      {CO_E_CLASSSTRING, "Invalid class string"},
      {CO_E_DLLNOTFOUND, "DLL for class not found"},
      {CO_E_ERRORINDLL, "Error in the DLL"},
      {DISP_E_UNKNOWNINTERFACE, "Unknown interface"},
      {DISP_E_MEMBERNOTFOUND, "Member not found"},
      {DISP_E_PARAMNOTFOUND, "Parameter not found"},
      {DISP_E_TYPEMISMATCH, "Type mismatch"},
      {DISP_E_UNKNOWNNAME, "Unknown name"},
      {DISP_E_NONAMEDARGS, "No named arguments"},
      {DISP_E_BADVARTYPE, "Bad variable type"},
      {DISP_E_EXCEPTION, "Exception occurred"},
      {DISP_E_OVERFLOW, "Out of present range"},
      {DISP_E_BADINDEX, "Invalid index"},
      {DISP_E_BADPARAMCOUNT, "Invalid number of parameters"},
      {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional"},
      {TYPE_E_ELEMENTNOTFOUND, "Element not found"},
      {TYPE_E_REGISTRYACCESS, "Error accessing the OLE registry"},
      {TYPE_E_LIBNOTREGISTERED, "Library not registered"},
      {TYPE_E_CANTLOADLIBRARY, "Error loading type library/DLL"},
      {TYPE_E_UNSUPFORMAT, "Old format or invalid type library"},
      {STG_E_FILENOTFOUND, "The system cannot find the file specified"},
  };
  // Linear search over the table. Any status not listed gives an empty string, which
  // OleErrorMessage turns into the hexadecimal form.
  for (const auto& entry : kTexts) {
    if (entry.hr == hr) return entry.text;
  }
  return {};
}

}  // namespace scoop::com
