// The registry hive reader over arbitrary hive files. Every call either works or fails with a
// result code; a hive that any call finds damaged must stay byte for byte as it was. When a
// value can be set, the hive written must read back with that value and with every key and
// value it held before.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/registry.h"

namespace scoop::fuzz {
using namespace scoop::platform;
namespace {

constexpr char kServerKey[] = "CLSID\\{6C1F9D9E-8C3A-4D7B-9E21-4B7A0C3D5E11}\\InprocServer32";
constexpr char kNewKey[] = "Fuzz\\Added";
constexpr char kNewValue[] = "added \"value\" \\ here";

// The root's subkeys as RegEnumKeyA names them; empty when the hive cannot be read.
std::vector<std::string> RootKeys(LONG* status) {
  std::vector<std::string> names;
  char name[512];
  for (DWORD i = 0;; ++i) {
    *status = RegEnumKeyA(HKEY_CLASSES_ROOT, i, name, sizeof name);
    if (*status == ERROR_NO_MORE_ITEMS) {
      *status = ERROR_SUCCESS;
      return names;
    }
    if (*status != ERROR_SUCCESS) return {};
    names.push_back(name);
  }
}

// The default value of key_path with its query's status.
std::string DefaultValue(const char* key_path, LONG* status) {
  HKEY key = nullptr;
  *status = RegOpenKeyExA(HKEY_CLASSES_ROOT, key_path, 0, KEY_READ, &key);
  if (*status != ERROR_SUCCESS) return {};
  DWORD type = 0, size = 0;
  *status = RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size);
  std::string value;
  if (*status == ERROR_SUCCESS) {
    std::vector<uint8_t> buffer(size + 1);
    DWORD got = size;
    *status = RegQueryValueExA(key, nullptr, nullptr, &type, buffer.data(), &got);
    if (*status == ERROR_SUCCESS) {
      FUZZ_CHECK(got <= size);
      value.assign(reinterpret_cast<const char*>(buffer.data()), got);
    }
  }
  RegCloseKey(key);
  return value;
}

LONG SetNewValue() {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExA(HKEY_CLASSES_ROOT, kNewKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const uint8_t*>(kNewValue),
                          sizeof kNewValue);
  RegCloseKey(key);
  return status;
}

}  // namespace
}  // namespace scoop::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scoop;
  using namespace scoop::fuzz;
  static const fs::path dir = ScratchDir() / "registry";
  static const fs::path hive = dir / "registry.reg";
  static const bool ready = [] {
    fs::create_directories(dir);
    ::setenv("SCOOP_REGISTRY", hive.c_str(), 1);
    return true;
  }();
  (void)ready;
  const std::string original(reinterpret_cast<const char*>(data), size);
  WriteFileBytes(hive, original);

  LONG enum_status = 0, query_status = 0;
  const std::vector<std::string> keys = RootKeys(&enum_status);
  const std::string server = DefaultValue(kServerKey, &query_status);
  const LONG set_status = SetNewValue();
  const bool damaged =
      enum_status == ERROR_BADDB || query_status == ERROR_BADDB || set_status == ERROR_BADDB;
  FUZZ_CHECK(damaged == (enum_status == ERROR_BADDB));  // every call sees the same hive
  if (set_status != ERROR_SUCCESS) {
    FUZZ_CHECK(ReadFileBytes(hive) == original);
  }
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    FUZZ_CHECK(name == "registry.reg" || name == "registry.reg.lock");
  }
  if (set_status != ERROR_SUCCESS) return 0;

  LONG status = 0;
  FUZZ_CHECK(DefaultValue(kNewKey, &status) == std::string(kNewValue) + '\0');
  FUZZ_CHECK(status == ERROR_SUCCESS);
  const std::string server_after = DefaultValue(kServerKey, &status);
  FUZZ_CHECK(status == query_status && server_after == server);
  const std::vector<std::string> keys_after = RootKeys(&status);
  FUZZ_CHECK(status == ERROR_SUCCESS);
  for (const auto& k : keys) {
    bool kept = false;
    for (const auto& a : keys_after) kept = kept || a == k;
    FUZZ_CHECK(kept);
  }
  return 0;
}
