// scoop add-link [--late-bound] URL INFO: plays the browser's part. Creates IEScoop.IEScoop by
// its ProgID through the registry and calls AddLink, either through the interface table or,
// with --late-bound, by name through GetIDsOfNames and Invoke.
#include <cstdio>
#include <string>
#include <vector>

#include "com/activation.h"
#include "com/error_info.h"
#include "platform/code_page.h"
#include "platform/errors.h"
#include "server/ie_scoop_client.h"
#include "tools/command.h"

namespace scoop::tools {
namespace {

// The failure of a call, with the text of the thread's error record when there is one.
std::string Describe(com::HRESULT hr) {
  // The thread's error record is taken first; the system's text for the status is used only when
  // the record yields no text.
  std::string text = server::TakeErrorDescription();
  if (text.empty()) text = com::OleErrorMessage(hr);
  char code[16];
  // Always ten characters, so 16 bytes suffice; E_FAIL prints as 0x80004005.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return text + " (" + code + ")";
}

// Calls AddLink by name, as a script would: it looks up the DISPID, then calls Invoke with both
// strings as BSTR VARIANTs. It prints any failure and returns 1, else 0.
int LateBound(server::IIEScoop* scoop, const std::string& url, const std::string& info) {
  com::OLECHAR* names[] = {const_cast<com::OLECHAR*>(u"AddLink")};
  com::DISPID id = 0;
  com::HRESULT hr = scoop->GetIDsOfNames(com::GUID_NULL, names, 1, 0, &id);
  if (com::FAILED(hr)) {
    std::fprintf(stderr, "scoop: AddLink: %s\n", Describe(hr).c_str());
    return 1;
  }
  com::VARIANT args[2];  // last argument first
  for (auto& arg : args) {
    com::VariantInit(&arg);
    arg.vt = com::VT_BSTR;
  }
  // Info, the second parameter of AddLink, goes in slot 0 and url in slot 1; Detach hands each
  // string to its VARIANT, and VariantClear frees it later.
  args[0].bstrVal = com::AnsiToBstr(info).Detach();
  args[1].bstrVal = com::AnsiToBstr(url).Detach();
  // Two positional arguments and no named ones.
  com::DISPPARAMS params{args, nullptr, 2, 0};
  com::EXCEPINFO excep{};
  com::UINT arg_error = 0;
  // No return value is wanted, so the result pointer is null; excep is filled only when the call
  // raises an exception.
  hr = scoop->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_METHOD, &params, nullptr, &excep,
                     &arg_error);
  // Cleared before any return, so both BSTRs are freed on every path.
  for (auto& arg : args) com::VariantClear(&arg);
  // With DISP_E_EXCEPTION the message comes back in excep rather than in the error record, so it
  // is printed from there and the three strings the callee allocated are freed.
  if (hr == com::DISP_E_EXCEPTION) {
    std::fprintf(stderr, "scoop: AddLink: %s: %s\n", com::BstrToAnsi(excep.bstrSource).c_str(),
                 com::BstrToAnsi(excep.bstrDescription).c_str());
    com::SysFreeString(excep.bstrSource);
    com::SysFreeString(excep.bstrDescription);
    com::SysFreeString(excep.bstrHelpFile);
    return 1;
  }
  if (com::FAILED(hr)) {
    std::fprintf(stderr, "scoop: AddLink: %s\n", Describe(hr).c_str());
    return 1;
  }
  return 0;
}

// --late-bound may appear anywhere; the remaining arguments must be exactly URL and INFO,
// otherwise usage is printed and the status is 2.
int RunAddLink(const std::vector<std::string>& args) {
  bool late_bound = false;
  std::vector<std::string> rest;
  for (const auto& arg : args) {
    if (arg == "--late-bound") {
      late_bound = true;
    } else {
      rest.push_back(arg);
    }
  }
  if (rest.size() != 2) {
    std::fprintf(stderr, "usage: scoop add-link [--late-bound] URL INFO\n");
    return 2;
  }
  com::CoInitialize(nullptr);
  int status = 0;
  {
    // Held in an inner scope so the object is released before CoFreeUnusedLibraries, letting the
    // server's DllCanUnloadNow answer S_OK.
    com::ComPtr<server::IIEScoop> scoop = server::CreateIEScoopOrThrow();
    if (late_bound) {
      status = LateBound(scoop.Get(), rest[0], rest[1]);
    } else {
      com::Bstr url = com::AnsiToBstr(rest[0]);
      com::Bstr info = com::AnsiToBstr(rest[1]);
      com::HRESULT hr = scoop->AddLink(url.Get(), info.Get());
      if (com::FAILED(hr)) {
        std::fprintf(stderr, "scoop: AddLink: %s\n", Describe(hr).c_str());
        status = 1;
      }
    }
  }
  // Lets the runtime unload server libraries that now report they can be unloaded, before the
  // thread leaves the runtime.
  com::CoFreeUnusedLibraries();
  com::CoUninitialize();
  return status;
}

const CommandRegistration kAddLink{"add-link", "add-link [--late-bound] URL INFO", RunAddLink};

}  // namespace
}  // namespace scoop::tools
