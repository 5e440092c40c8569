// Registry conveniences built on the registry functions alone, the same on every platform.
#include <string>

#include "platform/registry.h"

namespace scoop::platform {

// Stores data as a string value named value_name under key_path below HKEY_CLASSES_ROOT, creating
// the key when it is missing; returns false when the key cannot be opened or made, or the value
// cannot be set.
bool RegistryWriteString(std::string_view key_path, std::string_view value_name,
                         std::string_view data) {
  const std::string path(key_path), name(value_name), text(data);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, "", REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // An empty name selects the key's default value; the size counts the closing zero, so "abc"
  // stores 4 bytes.
  const LONG status = RegSetValueExA(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                     reinterpret_cast<const uint8_t*>(text.c_str()),
                                     static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

}  // namespace scoop::platform
