// scoop host: a stand-in for the note application's main window. It listens as window class
// "Tervaclume" and prints every notification the collector sends: its size and its four values
// (folder, title, mode, content), every value with its control bytes escaped, so nothing is
// hidden and nothing a sender puts in a value can drive the terminal.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "collector/host_message.h"
#include "platform/window_messages.h"
#include "tools/command.h"

namespace scoop::tools {
namespace {

using collector::kHostWindowClass;
constexpr std::string_view kLineBreak = "\r\n";

// C-style escapes for CR, LF, tab, backslash, quotes and other control bytes.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out;
}

void PrintNotification(int number, const std::string& data) {
  // The text ends at its zero byte; cbData counts that byte too.
  size_t zero = data.find('\0');
  std::string_view text(data.data(), zero == std::string::npos ? data.size() : zero);
  std::printf("notification %d: cbData %zu, text %zu bytes%s\n", number, data.size(), text.size(),
              zero == data.size() - 1 ? "" : " (not ended by exactly one zero byte)");
  std::string_view rest = text;
  static const char* const kLabels[] = {"folder", "title", "mode"};
  for (const char* label : kLabels) {
    size_t end = rest.find(kLineBreak);
    if (end == std::string_view::npos) {
      std::printf("  malformed: \"%s\"\n", Escaped(text).c_str());
      std::fflush(stdout);
      return;
    }
    std::printf("  %s: %s\n", label, Escaped(rest.substr(0, end)).c_str());
    rest.remove_prefix(end + kLineBreak.size());
  }
  if (rest.size() >= kLineBreak.size() && rest.substr(rest.size() - 2) == kLineBreak) {
    rest.remove_suffix(kLineBreak.size());
  }
  std::printf("  content: \"%s\"\n", Escaped(rest).c_str());
  std::fflush(stdout);
}

int RunHost(const std::vector<std::string>& args) {
  long count = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--count" && i + 1 < args.size()) {
      char* end = nullptr;
      count = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || count < 1) {
        std::fprintf(stderr, "scoop host: --count needs a positive number\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "usage: scoop host [--count N]\n");
      return 2;
    }
  }
  platform::WindowClassListener listener(kHostWindowClass);
  std::printf("host: ready as window class %s\n", kHostWindowClass);
  std::fflush(stdout);
  int handled = 0;
  while (count < 0 || handled < count) {
    listener.ProcessMessage([&](const platform::WindowMessage& message) -> platform::LRESULT {
      if (message.message != platform::WM_COPYDATA) {
        std::printf("message 0x%X ignored\n", message.message);
        std::fflush(stdout);
        return 0;
      }
      PrintNotification(++handled, message.data);
      return 1;
    });
  }
  return 0;
}

const CommandRegistration kHost{"host", "host [--count N]", RunHost};

}  // namespace
}  // namespace scoop::tools
