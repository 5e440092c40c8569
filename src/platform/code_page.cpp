// What the code pages do alike on every platform, over code_page_system.h: which code pages are
// in use, and the byte-for-byte mapping between ANSI and OEM.
#include "platform/code_page.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/code_page_system.h"

namespace scoop::platform {

namespace {

// The ANSI code page SCOOP_ACP names, when it names one.
std::optional<int> CodePageFromEnvironment() {
  if (const char* acp = std::getenv("SCOOP_ACP"); acp && *acp) {
    int value = std::atoi(acp);
    if (value > 0) return value;
  }
  return std::nullopt;
}

// The OEM code page that goes with an ANSI code page.
int OemCodePageFor(int ansi) {
  switch (ansi) {
    case 1252:
      return 437;
    case 1251:
      return 866;
    default:
      return ansi;
  }
}

// Byte for byte between two single-byte code pages ("?" when a byte does not map), so the
// length never changes; identity when either page is multi-byte. The table of the last pair of
// pages is kept.
std::string MapBytes(std::string_view text, int from, int to) {
  if (from == to || code_page_system::IsMultiByte(from) || code_page_system::IsMultiByte(to)) {
    return std::string(text);
  }
  static std::mutex mutex;
  static int table_from = -1, table_to = -1;
  static std::array<char, 256> table;
  std::lock_guard lock(mutex);
  if (table_from != from || table_to != to) {
    for (int b = 0; b < 256; ++b) {
      table[b] = code_page_system::MapByte(static_cast<char>(b), from, to);
    }
    table_from = from;
    table_to = to;
  }
  std::string out(text);
  for (char& c : out) c = table[static_cast<unsigned char>(c)];
  return out;
}

}  // namespace

int AnsiCodePage() {
  return CodePageFromEnvironment().value_or(code_page_system::SystemAnsiCodePage());
}

int OemCodePage() {
  if (CodePageFromEnvironment()) return OemCodePageFor(AnsiCodePage());
  return code_page_system::SystemOemCodePage();
}

std::string AnsiToOem(std::string_view text) {
  return MapBytes(text, AnsiCodePage(), OemCodePage());
}

std::string OemToAnsi(std::string_view text) {
  return MapBytes(text, OemCodePage(), AnsiCodePage());
}

}  // namespace scoop::platform
