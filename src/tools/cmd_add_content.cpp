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
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) throw Exception("Cannot open file " + path);
  return std::move(*bytes);
}

// Code page of a character set name as pages declare them.
int CodePageOf(const std::string& charset) {
  const std::string name = LowerCase(charset);
  if (name == "utf-8" || name == "utf8") return 65001;
  if (name == "gb2312" || name == "gbk" || name == "cp936") return 936;
  for (const char* prefix : {"windows-", "cp"}) {
    if (StartsWith(name, prefix)) return std::atoi(name.c_str() + std::string(prefix).size());
  }
  if (name == "iso-8859-1" || name == "latin1") return 1252;
  throw Exception("Unknown character set " + charset);
}

// The file's text as the browser hands it over: UTF-16.
com::Bstr WideFile(const std::string& path, int code_page) {
  std::string bytes = path.empty() ? std::string() : ReadFile(path);
  std::u16string wide = Utf8ToWide(ConvertCodePage(bytes, code_page, 65001));
  return com::Bstr(wide);
}

int RunAddContent(const std::vector<std::string>& args) {
  std::string html_file, info_file, links_file, title, charset = "utf-8";
  bool headless = false;
  std::vector<std::string> select, set_title, mode, tabs;
  std::string ending = "click=cancelbtn";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw Exception(a + " needs a value\nusage: scoop " + kUsage);
      return args[++i];
    };
    if (a == "--html")
      html_file = value();
    else if (a == "--info")
      info_file = value();
    else if (a == "--links")
      links_file = value();
    else if (a == "--title")
      title = value();
    else if (a == "--charset")
      charset = value();
    else if (a == "--headless")
      headless = true;
    else if (a == "--select") {
      std::string v = value();
      bool number = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
      select = {(number ? "select=" : "path=") + v};
    } else if (a == "--set-title")
      set_title = {"title=" + value()};
    else if (a == "--mode") {
      std::string v = value();
      if (v != "all" && v != "html" && v != "text")
        throw Exception("--mode takes all, html or text");
      mode = {"radio=" + v + "mode"};
    } else if (a == "--tab")
      tabs.push_back("tab=" + value());
    else if (a == "--import")
      ending = "click=closebtn";
    else if (a == "--cancel")
      ending = "click=cancelbtn";
    else
      throw Exception("unknown option " + a + "\nusage: scoop " + kUsage);
  }
  if (html_file.empty()) throw Exception(std::string("usage: scoop ") + kUsage);

  int code_page = CodePageOf(charset);
  com::Bstr html = WideFile(html_file, code_page);
  com::Bstr info = WideFile(info_file, code_page);
  com::Bstr links = WideFile(links_file, code_page);
  com::Bstr wide_title(Utf8ToWide(ConvertCodePage(title, AnsiCodePage(), 65001)));

  const bool scripted = headless || !DisplayAvailable();
  if (scripted) {
    std::string script;
    for (const auto* part : {&select, &set_title, &mode, &tabs}) {
      for (const auto& step : *part) script += step + ";";
    }
    script += ending;
    SetEnvironmentVariableA("SCOOP_HEADLESS", "1");
    SetEnvironmentVariableA("SCOOP_SCRIPT", script);
  }

  collector::DialogOutcomeFile outcome_file;
  com::CoInitialize(nullptr);
  com::HRESULT hr;
  {
    auto scoop = server::CreateIEScoopOrThrow();
    hr = scoop->AddContent(html.Get(), info.Get(), links.Get(), wide_title.Get());
  }
  if (com::FAILED(hr)) {
    std::fprintf(stderr, "AddContent failed: 0x%08X %s\n", static_cast<unsigned>(hr),
                 AnsiToUtf8(server::TakeErrorDescription()).c_str());
    com::CoUninitialize();
    return 1;
  }
  com::CoUninitialize();
  if (scripted && ending == "click=closebtn") {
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
