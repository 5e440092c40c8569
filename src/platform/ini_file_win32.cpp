// Initialization files on Windows: the platform's own reader.
#include <vector>

#include "platform/ini_file.h"
#include "platform/support_win32.h"

namespace scoop::platform {

std::string GetPrivateProfileStringA(std::string_view section, std::string_view key,
                                     std::string_view default_value, std::string_view file_name) {
  std::string section_text(section), key_text(key), default_text(default_value),
      file_text(file_name);
  std::vector<char> buffer(1024);
  for (;;) {
    ::DWORD length = ::GetPrivateProfileStringA(
        section_text.c_str(), key_text.c_str(), default_text.c_str(), buffer.data(),
        static_cast<::DWORD>(buffer.size()), file_text.c_str());
    // A value that fills the buffer may have been cut: read again with more room.
    if (length + 1 < buffer.size() || buffer.size() >= (1u << 20)) {
      return std::string(buffer.data(), length);
    }
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace scoop::platform
