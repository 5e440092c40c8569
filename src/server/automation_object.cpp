#include "server/automation_object.h"

namespace scoop::server {

com::HRESULT SafeCallException(const AutomationFactory& factory, const std::exception& error) {
  com::HRESULT hr = com::E_UNEXPECTED;
  int help_context = 0;
  if (const auto* ole = dynamic_cast<const EOleSysError*>(&error);
      ole != nullptr && com::FAILED(ole->ErrorCode())) {
    hr = ole->ErrorCode();
  }
  if (const auto* ours = dynamic_cast<const Exception*>(&error)) {
    help_context = ours->HelpContext();
  }
  com::ICreateErrorInfo* create = nullptr;
  if (com::FAILED(com::CreateErrorInfo(&create))) return com::E_UNEXPECTED;
  std::u16string source = AnsiToWide(factory.ProgId());
  std::u16string description = AnsiToWide(error.what());
  create->SetGUID(factory.ErrorIid());
  create->SetSource(source.c_str());
  create->SetDescription(description.c_str());
  create->SetHelpContext(static_cast<com::DWORD>(help_context));
  com::IErrorInfo* record = nullptr;
  com::HRESULT got = create->QueryInterface(com::IID_IErrorInfo, reinterpret_cast<void**>(&record));
  create->Release();
  if (com::FAILED(got)) return com::E_UNEXPECTED;
  com::SetErrorInfo(0, record);
  record->Release();
  return hr;
}

}  // namespace scoop::server
