// The system registry: HKEY_CLASSES_ROOT only, with the platform's calling contract.
//
// The keys live in one text hive in the REGEDIT4 ".reg" format, at $SCOOP_REGISTRY, else
// $XDG_CONFIG_HOME/scoop/registry.reg, else ~/.config/scoop/registry.reg. Key names compare
// without regard to ASCII letter case; keys and values keep the order in which they were
// created. Only string values (REG_SZ) are created here; other values found in the hive are
// kept as they stand.
//
// Every change takes an exclusive lock (flock on "<hive>.lock"), reads the hive again, applies
// the change, writes the whole hive to a temporary file beside it, forces it to disk and
// renames it over the hive. A crash therefore never leaves a half-written hive, and two
// processes changing the hive at once never lose each other's keys. Readers take no lock: they
// always see one complete version.
//
// A hive that is not a REGEDIT4 file of HKEY_CLASSES_ROOT, or that cannot be parsed, makes
// every call fail with ERROR_BADDB and is never written; RegistryErrorMessage tells where it is
// damaged. A missing hive is an empty one.
//
// No function here throws. Handles returned through HKEY* must be closed with RegCloseKey.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace scoop::platform {

struct RegistryKey;  // an open key: its path below the root
using HKEY = RegistryKey*;
using LONG = int32_t;
using DWORD = uint32_t;
using REGSAM = uint32_t;

// The one predefined root key.
extern const HKEY HKEY_CLASSES_ROOT;

// Results.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;  // no such key or value
inline constexpr LONG ERROR_ACCESS_DENIED = 5;   // deleting a key that has subkeys
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;  // the caller's buffer is too small
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADDB = 1009;  // the hive is damaged or foreign
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_KEY_DELETED = 1018;  // the open key was deleted meanwhile
inline constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;

// Value types.
inline constexpr DWORD REG_SZ = 1;

// Access rights and options; accepted and not enforced (the hive is the user's own file).
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Creates sub_key below key (with any missing keys on the way) or opens it when it exists.
// disposition, when given, receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
LONG RegCreateKeyExA(HKEY key, const char* sub_key, DWORD reserved, const char* key_class,
                     DWORD options, REGSAM sam, void* security, HKEY* result, DWORD* disposition);
// Opens an existing key without creating anything; ERROR_FILE_NOT_FOUND when it is missing.
// A null or empty sub_key opens key itself again.
LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD options, REGSAM sam, HKEY* result);
// Reads a value (null or empty name: the key's default value). A string comes back with its
// terminating NUL, which *size counts. With data null only the type and size are reported;
// a buffer smaller than *size gives ERROR_MORE_DATA and the size needed in *size.
LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved, DWORD* type, uint8_t* data,
                      DWORD* size);
// Sets a REG_SZ value. The data may include its terminating NUL. Text containing CR, LF or a
// NUL before its end cannot be kept in the hive and gives ERROR_INVALID_PARAMETER.
LONG RegSetValueExA(HKEY key, const char* value_name, DWORD reserved, DWORD type,
                    const uint8_t* data, DWORD size);
// Deletes sub_key, which must have no subkeys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKeyA(HKEY key, const char* sub_key);
// Deletes sub_key with all its subkeys.
LONG RegDeleteTreeA(HKEY key, const char* sub_key);
// Names the index-th direct subkey of key; ERROR_NO_MORE_ITEMS past the last.
LONG RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD name_size);
LONG RegCloseKey(HKEY key);

// A readable text for a result, with the details of the last damaged hive seen on this thread.
std::string RegistryErrorMessage(LONG code);

// Host path of the hive file.
std::string RegistryHivePath();

// Serialises several changes, such as one registration, against every other change of the
// hive and makes them one: it holds the hive's lock until it ends, so other processes' changes
// wait, while this process's changes go on (through any copy of this code in the process).
// Commit keeps the changes; ending without Commit puts the hive back exactly as it was when the
// transaction began. Transactions do not nest.
class RegistryTransaction {
 public:
  // Waits for the hive's lock and remembers the hive; Status tells whether that worked.
  RegistryTransaction();
  RegistryTransaction(const RegistryTransaction&) = delete;
  RegistryTransaction& operator=(const RegistryTransaction&) = delete;
  ~RegistryTransaction();

  LONG Status() const { return status_; }
  // Keeps the changes and ends the transaction.
  LONG Commit() {
    if (!lock_) return status_ != ERROR_SUCCESS ? status_ : ERROR_INVALID_HANDLE;
    End();
    return ERROR_SUCCESS;
  }

 private:
  struct HiveLock;  // the hive's lock, as this platform takes it; none once ended
  void End();
  std::string path_;
  std::unique_ptr<HiveLock> lock_;
  LONG status_ = ERROR_SUCCESS;
  std::optional<std::string> before_;  // the hive file's bytes; none when it did not exist
};

// Convenience for lookups: the string value of key_path (below HKEY_CLASSES_ROOT), without
// creating anything; nullopt when the key or the value is missing or the hive is unreadable.
std::optional<std::string> RegistryReadString(std::string_view key_path,
                                              std::string_view value_name = {});

// Convenience for registration: creates or opens key_path below HKEY_CLASSES_ROOT (access to
// read, set values and create subkeys; empty class; non-volatile) and sets its string value
// value_name (empty: the key's unnamed value) to data, stored with its terminating NUL. False
// when the key cannot be created or the value cannot be set.
bool RegistryWriteString(std::string_view key_path, std::string_view value_name,
                         std::string_view data);

}  // namespace scoop::platform
