/*
 * Turns an error that left an automation method into its HRESULT and the thread's error record.
 */
#include "server/automation_object.h"

namespace scoop::server {

com::HRESULT SafeCallException(const AutomationFactory& factory, const std::exception& error) {
  com::HRESULT hr = com::E_UNEXPECTED;
  int help_context = 0;
  // A success code carried by an EOleSysError is not passed on, so the result stays E_UNEXPECTED.
  if (const auto* ole = dynamic_cast<const platform::EOleSysError*>(&error);
      ole != nullptr && com::FAILED(ole->ErrorCode())) {
    hr = ole->ErrorCode();
  }
  // Any platform::Exception gives its help context, else the record gets 0.
  if (const auto* ours = dynamic_cast<const platform::Exception*>(&error)) {
    help_context = ours->HelpContext();
  }
  com::ComPtr<com::ICreateErrorInfo> create;
  // Without a creation object no record is set, and the status found above is dropped.
  if (com::FAILED(com::CreateErrorInfo(create.Put()))) return com::E_UNEXPECTED;
  std::u16string source = platform::AnsiToWide(factory.ProgId());
  std::u16string description = platform::AnsiToWide(error.what());
  create->SetGUID(factory.ErrorIid());
  create->SetSource(source.c_str());
  create->SetDescription(description.c_str());
  create->SetHelpContext(static_cast<com::DWORD>(help_context));
  com::ComPtr<com::IErrorInfo> record;
  if (com::FAILED(create->QueryInterface(com::IID_IErrorInfo, record.PutVoid()))) {
    return com::E_UNEXPECTED;
  }
  com::SetErrorInfo(0, record.Get());
  return hr;
}

}  // namespace scoop::server
