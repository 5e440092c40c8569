/*
 * Helps a client of the collector's object: it creates the object through the ProgID lookup and
 * the object runtime, and reads the description a failed call left.
 */
#include "server/ie_scoop_client.h"

#include "com/activation.h"
#include "com/bstr.h"
#include "com/error_info.h"
#include "platform/code_page.h"
#include "platform/errors.h"

namespace scoop::server {

com::HRESULT CreateIEScoop(IIEScoop** object) {
  if (object == nullptr) return com::E_POINTER;
  *object = nullptr;
  com::CLSID clsid{};
  std::u16string prog_id = platform::AnsiToWide(kIEScoopProgId);
  // A ProgID with no registration ends here with the lookup's code, before any creation is tried.
  if (com::HRESULT hr = com::CLSIDFromProgID(prog_id.c_str(), &clsid); com::FAILED(hr)) {
    return hr;
  }
  return com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, IID_IIEScoop,
                               reinterpret_cast<void**>(object));
}

com::ComPtr<IIEScoop> CreateIEScoopOrThrow() {
  com::ComPtr<IIEScoop> object;
  if (com::HRESULT hr = CreateIEScoop(object.Put()); com::FAILED(hr)) {
    throw platform::EOleSysError(
        std::string("Cannot create ") + kIEScoopProgId + ": " + com::OleErrorMessage(hr), hr);
  }
  return object;
}

std::string TakeErrorDescription() {
  std::string description;
  com::ComPtr<com::IErrorInfo> record;
  // GetErrorInfo gives S_FALSE when there is no record; it hands over the current record and
  // leaves none set.
  if (com::GetErrorInfo(0, record.Put()) == com::S_OK && record) {
    com::Bstr text;
    if (record->GetDescription(text.Put()) == com::S_OK) description = com::BstrToAnsi(text.Get());
  }
  return description;
}

}  // namespace scoop::server
