// scoop add-content: plays the browser's part. Reads the page's files, creates IEScoop.IEScoop
// by its ProgID through the registry, and calls AddContent with the four strings.
//
// With --headless (or without a display) the dialog runs without windows and a scripted user
// takes the remaining flags, in this order once the dialog has opened: --select, --set-title,
// --mode, --tab (may repeat), then --import or --cancel (the default). The script reaches the
// library through the environment (SCOOP_HEADLESS, SCOOP_SCRIPT), as the library runs in this
// process but keeps its own state.
//
// The dialog reports what it did through the file SCOOP_OUTCOME names (collector/
// dialog_outcome.h): with --import the command fails (status 1, the dialog's errors on stderr)
// when the page was not stored.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "collector/dialog_outcome.h"
#include "com/activation.h"
#include "com/bstr.h"
#include "com/error_info.h"
#include "platform/code_page.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/whole_file.h"
#include "server/ie_scoop_client.h"
#include "tools/command.h"

namespace scoop::tools {
namespace {

constexpr char kUsage[] =
    "add-content --html FILE [--info FILE] [--links FILE] [--title TEXT] [--charset CS]\n"
    "              [--headless [--select INDEX|CAPTION/CAPTION/...] [--set-title TEXT]\n"
    "               [--mode all|html|text] [--tab N]... [--import|--cancel]]";

std::string ReadFile(const std::string& path) {
  std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) throw platform::Exception("Cannot open file " + path);
  return std::move(*bytes);
}

// Code page of a character set name as pages declare them.
int CodePageOf(const std::string& charset) {
  const std::string name = platform::LowerCase(charset);
  if (name == "utf-8" || name == "utf8") return 65001;
  if (name == "gb2312" || name == "gbk" || name == "cp936") return 936;
  for (const char* prefix : {"windows-", "cp"}) {
    if (platform::StartsWith(name, prefix))
      return std::atoi(name.c_str() + std::string(prefix).size());
  }
  if (name == "iso-8859-1" || name == "latin1") return 1252;
  throw platform::Exception("Unknown character set " + charset);
}

// The file's text as the browser hands it over: UTF-16.
com::Bstr WideFile(const std::string& path, int code_page) {
  std::string bytes = path.empty() ? std::string() : ReadFile(path);
  std::u16string wide = platform::Utf8ToWide(platform::ConvertCodePage(bytes, code_page, 65001));
  return com::Bstr(wide);
}

// What the command line asks for. The script steps are kept per kind, each kind at most once
// (tabs excepted), and run in the order the file's header gives.
struct AddContentOptions {
  std::string html_file, info_file, links_file, title, charset = "utf-8";
  bool headless = false;
  std::vector<std::string> select, set_title, mode, tabs;
  std::string ending = "click=cancelbtn";

  bool Imports() const { return ending == "click=closebtn"; }
};

AddContentOptions ParseOptions(const std::vector<std::string>& args) {
  AddContentOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size())
        throw platform::Exception(a + " needs a value\nusage: scoop " + kUsage);
      return args[++i];
    };
    if (a == "--html")
      o.html_file = value();
    else if (a == "--info")
      o.info_file = value();
    else if (a == "--links")
      o.links_file = value();
    else if (a == "--title")
      o.title = value();
    else if (a == "--charset")
      o.charset = value();
    else if (a == "--headless")
      o.headless = true;
    else if (a == "--select") {
      std::string v = value();
      bool number = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
      o.select = {(number ? "select=" : "path=") + v};
    } else if (a == "--set-title")
      o.set_title = {"title=" + value()};
    else if (a == "--mode") {
      std::string v = value();
      if (v != "all" && v != "html" && v != "text")
        throw platform::Exception("--mode takes all, html or text");
      o.mode = {"radio=" + v + "mode"};
    } else if (a == "--tab")
      o.tabs.push_back("tab=" + value());
    else if (a == "--import")
      o.ending = "click=closebtn";
    else if (a == "--cancel")
      o.ending = "click=cancelbtn";
    else
      throw platform::Exception("unknown option " + a + "\nusage: scoop " + kUsage);
  }
  if (o.html_file.empty()) throw platform::Exception(std::string("usage: scoop ") + kUsage);
  return o;
}

// Hands the scripted user's steps to the library, which runs in this process but keeps its own
// state, through the environment.
void SetUserScript(const AddContentOptions& o) {
  std::string script;
  for (const auto* part : {&o.select, &o.set_title, &o.mode, &o.tabs}) {
    for (const auto& step : *part) script += step + ";";
  }
  script += o.ending;
  platform::SetEnvironmentVariableA("SCOOP_HEADLESS", "1");
  platform::SetEnvironmentVariableA("SCOOP_SCRIPT", script);
}

// The four strings AddContent takes, as the browser hands them over (UTF-16).
struct PageStrings {
  com::Bstr html, info, links, title;
};

PageStrings ReadPage(const AddContentOptions& o) {
  int code_page = CodePageOf(o.charset);
  PageStrings page;
  page.html = WideFile(o.html_file, code_page);
  page.info = WideFile(o.info_file, code_page);
  page.links = WideFile(o.links_file, code_page);
  page.title = com::Bstr(
      platform::Utf8ToWide(platform::ConvertCodePage(o.title, platform::AnsiCodePage(), 65001)));
  return page;
}

// Creates the object and calls AddContent as the browser would; a failure is reported on
// stderr with the error record's description.
bool CallAddContent(const PageStrings& page) {
  com::CoInitialize(nullptr);
  com::HRESULT hr;
  {
    auto scoop = server::CreateIEScoopOrThrow();
    hr = scoop->AddContent(page.html.Get(), page.info.Get(), page.links.Get(), page.title.Get());
  }
  if (com::FAILED(hr)) {
    std::fprintf(stderr, "AddContent failed: 0x%08X %s\n", static_cast<unsigned>(hr),
                 platform::AnsiToUtf8(server::TakeErrorDescription()).c_str());
  }
  com::CoUninitialize();
  return com::SUCCEEDED(hr);
}

int RunAddContent(const std::vector<std::string>& args) {
  const AddContentOptions options = ParseOptions(args);
  const PageStrings page = ReadPage(options);
  const bool scripted = options.headless || !platform::DisplayAvailable();
  if (scripted) SetUserScript(options);
  collector::DialogOutcomeFile outcome_file;
  if (!CallAddContent(page)) return 1;
  if (scripted && options.Imports()) {
    const collector::DialogOutcome outcome = outcome_file.Read();
    if (!outcome.stored) {
      std::fprintf(stderr, "scoop: the page was not stored%s\n", outcome.errors.empty() ? "" : ":");
      for (const auto& error : outcome.errors) std::fprintf(stderr, "  %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}

const CommandRegistration kAddContent{"add-content", kUsage, RunAddContent};

}  // namespace
}  // namespace scoop::tools
