// Error records: the description of a failed call that travels beside its HRESULT.
//
// A callee that fails builds a record through ICreateErrorInfo and makes it the calling thread's
// current record with SetErrorInfo; the caller takes it with GetErrorInfo, which hands over the
// record and leaves the thread without one. An object that sets records says so for an
// interface through ISupportErrorInfo.
#pragma once

#include <string>

#include "com/bstr.h"
#include "com/unknown.h"

namespace scoop::com {

class IErrorInfo : public IUnknown {
 public:
  virtual HRESULT GetGUID(GUID* guid) = 0;                  // 3
  virtual HRESULT GetSource(BSTR* source) = 0;              // 4
  virtual HRESULT GetDescription(BSTR* description) = 0;    // 5
  virtual HRESULT GetHelpFile(BSTR* help_file) = 0;         // 6
  virtual HRESULT GetHelpContext(DWORD* help_context) = 0;  // 7
};

class ICreateErrorInfo : public IUnknown {
 public:
  virtual HRESULT SetGUID(REFGUID guid) = 0;                       // 3
  virtual HRESULT SetSource(const OLECHAR* source) = 0;            // 4
  virtual HRESULT SetDescription(const OLECHAR* description) = 0;  // 5
  virtual HRESULT SetHelpFile(const OLECHAR* help_file) = 0;       // 6
  virtual HRESULT SetHelpContext(DWORD help_context) = 0;          // 7
};

class ISupportErrorInfo : public IUnknown {
 public:
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;  // 3
};

extern "C" {
// A new, empty record with one reference.
SCOOP_COM_API HRESULT CreateErrorInfo(ICreateErrorInfo** record);
// Makes record (may be null) the current record of this thread, adding a reference; any earlier
// record is released. reserved must be 0.
SCOOP_COM_API HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* record);
// Hands this thread's current record to the caller (S_OK) and clears it, or sets *record to
// null and returns S_FALSE when there is none.
SCOOP_COM_API HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** record);
}

// The system's text for a status ("" when it has none), and the text an OLE error shows:
// that text, else "OLE error %.8x".
SCOOP_COM_API std::string SystemErrorText(HRESULT hr);
SCOOP_COM_API std::string OleErrorMessage(HRESULT hr);

}  // namespace scoop::com
