// The registry on Windows: the platform's own (advapi32). The layer's handles are the
// platform's key handles; its root is the predefined HKEY_CLASSES_ROOT.
#include <vector>

#include "platform/registry.h"
#include "platform/support_win32.h"

namespace scoop::platform {

namespace {

::HKEY Native(HKEY key) { return reinterpret_cast<::HKEY>(key); }

}  // namespace

// The 32-bit constant is sign-extended through intptr_t before becoming a pointer, so on 64-bit
// builds the handle has the same bits as the platform's predefined root and advapi32 recognises
// it.
const HKEY HKEY_CLASSES_ROOT =
    reinterpret_cast<HKEY>(static_cast<uintptr_t>(static_cast<intptr_t>(int32_t(0x80000000))));

LONG RegCreateKeyExA(HKEY key, const char* sub_key, DWORD reserved, const char* key_class,
                     DWORD options, REGSAM sam, void* security, HKEY* result, DWORD* disposition) {
  ::HKEY opened = nullptr;
  ::DWORD how = 0;
  // The platform call always gets local outputs; they are copied out only to the pointers the
  // caller actually gave.
  LONG status =
      ::RegCreateKeyExA(Native(key), sub_key, reserved, const_cast<char*>(key_class), options, sam,
                        static_cast<SECURITY_ATTRIBUTES*>(security), &opened, &how);
  if (result != nullptr) *result = reinterpret_cast<HKEY>(opened);
  if (disposition != nullptr) *disposition = how;
  return status;
}

LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD options, REGSAM sam, HKEY* result) {
  ::HKEY opened = nullptr;
  LONG status = ::RegOpenKeyExA(Native(key), sub_key, options, sam, &opened);
  if (result != nullptr) *result = reinterpret_cast<HKEY>(opened);
  return status;
}

// Works like the platform call, except that the reserved argument is ignored and null is passed
// instead.
LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved, DWORD* type, uint8_t* data,
                      DWORD* size) {
  ::DWORD kind = 0;
  ::DWORD bytes = size ? *size : 0;
  // The native size pointer is passed only when the caller gave one, so a null size still lets
  // type be queried. bytes carries the buffer size in and the needed size out.
  LONG status =
      ::RegQueryValueExA(Native(key), value_name, nullptr, &kind, data, size ? &bytes : nullptr);
  if (type != nullptr) *type = kind;
  // On ERROR_MORE_DATA, or when data is null, this hands back the size the platform says is
  // needed.
  if (size != nullptr) *size = bytes;
  return status;
}

LONG RegSetValueExA(HKEY key, const char* value_name, DWORD reserved, DWORD type,
                    const uint8_t* data, DWORD size) {
  return ::RegSetValueExA(Native(key), value_name, reserved, type, data, size);
}

LONG RegDeleteKeyA(HKEY key, const char* sub_key) { return ::RegDeleteKeyA(Native(key), sub_key); }

LONG RegDeleteTreeA(HKEY key, const char* sub_key) {
  return ::RegDeleteTreeA(Native(key), sub_key);
}

LONG RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD name_size) {
  return ::RegEnumKeyA(Native(key), index, name, name_size);
}

LONG RegCloseKey(HKEY key) { return ::RegCloseKey(Native(key)); }

std::string RegistryErrorMessage(LONG code) {
  char* text = nullptr;
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<::DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length && text ? std::string(text, length) : std::string();
  if (text) ::LocalFree(text);
  // System messages end in a full stop and a line break, so "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  // An unknown code such as 1009 with no system text still gives "registry error 1009".
  if (message.empty()) message = "registry error " + std::to_string(code);
  return message;
}

// The platform keeps its hives itself; there is no file of ours to name.
std::string RegistryHivePath() { return "HKEY_CLASSES_ROOT"; }

// The platform's registry has no transactions that registration could use here: the
// transaction serialises registrations through a named mutex of the session, and changes are
// kept as they are made.
struct RegistryTransaction::HiveLock {
  HANDLE mutex;
};

RegistryTransaction::RegistryTransaction() : path_(RegistryHivePath()) {
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"Local\\ScoopRegistration");
  if (mutex == nullptr) {
    status_ = ERROR_CANTWRITE;
    return;
  }
  ::DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
  // WAIT_ABANDONED means a holder exited without releasing, and this thread now owns the mutex, so
  // it counts as success.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    ::CloseHandle(mutex);
    status_ = ERROR_CANTWRITE;
    return;
  }
  // Whether lock_ is set is what Commit and End test to know the transaction still holds the
  // mutex.
  lock_ = std::make_unique<HiveLock>(HiveLock{mutex});
}

RegistryTransaction::~RegistryTransaction() { End(); }

void RegistryTransaction::End() {
  if (!lock_) return;
  ::ReleaseMutex(lock_->mutex);
  ::CloseHandle(lock_->mutex);
  // Clearing lock_ makes End run only once, so a Commit followed by the destructor does not
  // release twice.
  lock_.reset();
}

std::optional<std::string> RegistryReadString(std::string_view key_path,
                                              std::string_view value_name) {
  std::string path(key_path), name(value_name);
  ::HKEY key = nullptr;
  if (::RegOpenKeyExA(Native(HKEY_CLASSES_ROOT), path.c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::string> result;
  ::DWORD type = 0;
  ::DWORD size = 0;
  // The first query only measures. Any type other than REG_SZ gives nullopt.
  if (::RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    // The extra zeroed byte guarantees a terminator even for a stored string that lacks its own.
    std::vector<BYTE> data(size + 1, 0);
    if (::RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size) ==
        ERROR_SUCCESS) {
      // size now holds the byte count from the second query. Trailing NULs are trimmed, so "abc\0"
      // (size 4) yields "abc".
      std::string text(reinterpret_cast<const char*>(data.data()), size);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      result = text;
    }
  }
  ::RegCloseKey(key);
  return result;
}

}  // namespace scoop::platform
