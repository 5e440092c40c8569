// The hive file, as written here:
//
//   REGEDIT4
//   <empty line>
//   [HKEY_CLASSES_ROOT\CLSID]
//   <empty line>
//   [HKEY_CLASSES_ROOT\CLSID\{...}]
//   @="IEScoop Object"
//   "ThreadingModel"="Apartment"
//   <empty line>
//
// One section per key, in creation order, each naming its full path from the root; "@" is the
// default value; inside quotes "\" and the quote itself are escaped with "\". Strings are
// bytes in the ANSI code page. Lines end in CR LF as the format requires; LF alone is read too.
// Values of other types ("dword:...", "hex(...):..." with "\" continuation lines) are kept as
// raw text. Lines starting with ";" are comments and are not kept.
#include "platform/registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/whole_file.h"

struct scoop::platform::RegistryKey {
  std::string path;  // below the root, components separated by "\", "" for the root itself
};

namespace scoop::platform {

namespace {

// The header line every hive starts with.
constexpr char kHeader[] = "REGEDIT4";
// The only root key the hive holds, as named in section lines.
constexpr char kRootName[] = "HKEY_CLASSES_ROOT";

RegistryKey root_key{""};

// Details of the last ERROR_BADDB on this thread. A plain array: a thread-local object with a
// destructor would pin a library that contains this code in memory for the thread's lifetime.
thread_local char last_damage[1024];

struct HiveValue {
  std::string name;  // "" for the default value
  bool is_string = true;
  std::string data;  // the string, or the raw text after "=" for other types
};

struct HiveKey {
  std::string path;
  std::vector<HiveValue> values;
};

// Lower-case form of a key path, the form the index compares.
std::string IndexKey(std::string_view path) { return LowerCase(path); }

struct Hive {
  std::vector<HiveKey> keys;  // file order; every key's parent comes before it
  // Position in keys of each key path, by IndexKey: finding a key does not walk the hive, so
  // reading or changing a hive of many keys costs time in proportion to its size, not its square.
  std::unordered_map<std::string, int> index;

  int Find(std::string_view path) const {
    auto found = index.find(IndexKey(path));
    return found == index.end() ? -1 : found->second;
  }
  // Adds path and its missing ancestors; returns its index and whether it was new.
  int Ensure(const std::string& path, bool* created) {
    int found = Find(path);
    if (found >= 0) {
      if (created) *created = false;
      return found;
    }
    if (size_t slash = path.rfind('\\'); slash != std::string::npos) {
      Ensure(path.substr(0, slash), nullptr);
    }
    keys.push_back({path, {}});
    index.emplace(IndexKey(path), static_cast<int>(keys.size() - 1));
    if (created) *created = true;
    return static_cast<int>(keys.size() - 1);
  }
  // Removes path and every key below it.
  void Remove(std::string_view path) {
    std::vector<HiveKey> kept;
    for (auto& candidate : keys) {
      if (EqualsIgnoreCase(candidate.path, path) || IsBelow(candidate.path, path)) continue;
      kept.push_back(std::move(candidate));
    }
    keys = std::move(kept);
    index.clear();
    for (size_t i = 0; i < keys.size(); ++i)
      index.emplace(IndexKey(keys[i].path), static_cast<int>(i));
  }
  bool HasSubkeys(std::string_view path) const {
    for (const auto& key : keys) {
      if (IsBelow(key.path, path)) return true;
    }
    return false;
  }
  static bool IsBelow(std::string_view candidate, std::string_view parent) {
    if (parent.empty()) return !candidate.empty();
    return candidate.size() > parent.size() && candidate[parent.size()] == '\\' &&
           EqualsIgnoreCase(candidate.substr(0, parent.size()), parent);
  }
};

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// The platform's limits on key paths: a component holds at most 255 bytes, a path at most 512
// components, and here at most 16383 bytes in all. Besides keeping our hive readable by the
// platform's tools, they bound what reading a damaged hive costs: every key keeps its whole path,
// so one very deep key would otherwise take memory that grows with the square of its length.
constexpr size_t kMaxKeyComponent = 255;
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxKeyPath = 16383;

// Key paths from callers: "\"-separated, no empty components, no line breaks, within the limits.
bool ValidSubkey(std::string_view sub) {
  if (sub.empty()) return true;
  if (sub.size() > kMaxKeyPath) return false;
  if (sub.front() == '\\' || sub.back() == '\\') return false;
  if (sub.find("\\\\") != std::string_view::npos) return false;
  size_t depth = 1;
  size_t component = 0;
  for (char c : sub) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
    if (c == '\\') {
      ++depth;
      component = 0;
    } else if (++component > kMaxKeyComponent) {
      return false;
    }
  }
  return depth <= kMaxKeyDepth;
}

std::string Join(const std::string& base, std::string_view sub) {
  if (sub.empty()) return base;
  if (base.empty()) return std::string(sub);
  return base + "\\" + std::string(sub);
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string Serialize(const Hive& hive) {
  std::string out = std::string(kHeader) + "\r\n\r\n";
  for (const auto& key : hive.keys) {
    out += "[";
    out += kRootName;
    if (!key.path.empty()) out += "\\" + key.path;
    out += "]\r\n";
    for (const auto& value : key.values) {
      out += value.name.empty() ? std::string("@") : Quote(value.name);
      out += "=";
      out += value.is_string ? Quote(value.data) : value.data;
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

// Reads a quoted string starting at text[*at] == '"'; leaves *at after the closing quote.
bool ParseQuoted(std::string_view text, size_t* at, std::string* out) {
  if (*at >= text.size() || text[*at] != '"') return false;
  out->clear();
  for (size_t i = *at + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return false;
      c = text[++i];
    }
    *out += c;
  }
  return false;
}

// The hive's lines, without their line ends (CR LF or LF).
std::vector<std::string_view> SplitHiveLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A section line "[HKEY_CLASSES_ROOT\...]": makes its key the current one. False with the reason
// in *error for a line that names no valid key below the root.
bool ParseKeyLine(std::string_view line, Hive* hive, int* current, std::string* error) {
  if (line.back() != ']') {
    *error = "unterminated key name";
    return false;
  }
  std::string_view full = line.substr(1, line.size() - 2);
  std::string_view root(kRootName);
  if (full.size() < root.size() || !EqualsIgnoreCase(full.substr(0, root.size()), root) ||
      (full.size() > root.size() && full[root.size()] != '\\')) {
    *error = "key outside HKEY_CLASSES_ROOT";
    return false;
  }
  std::string_view sub = full.substr(std::min(full.size(), root.size() + 1));
  if (!ValidSubkey(sub)) {
    *error = "malformed key name";
    return false;
  }
  *current = hive->Ensure(std::string(sub), nullptr);
  return true;
}

// The data after "=" at line[at]: a quoted string, or the raw text of another type together with
// its "\" continuation lines, which advance *n.
bool ParseValueData(const std::vector<std::string_view>& lines, size_t* n, size_t at,
                    HiveValue* value, std::string* error) {
  std::string_view line = lines[*n];
  if (at < line.size() && line[at] == '"') {
    if (!ParseQuoted(line, &at, &value->data) || !Trim(line.substr(at)).empty()) {
      *error = "malformed string value";
      return false;
    }
    return true;
  }
  // Another type: keep its text, with continuation lines, exactly.
  value->is_string = false;
  value->data = std::string(line.substr(at));
  while (!value->data.empty() && value->data.back() == '\\' && *n + 1 < lines.size()) {
    value->data += "\r\n" + std::string(lines[++*n]);
  }
  if (value->data.empty()) {
    *error = "empty value";
    return false;
  }
  return true;
}

// A value line of the current key: '@' or a quoted name, "=", the data. A later value of the
// same name replaces an earlier one.
bool ParseValueLine(const std::vector<std::string_view>& lines, size_t* n, HiveKey* key,
                    std::string* error) {
  std::string_view line = lines[*n];
  HiveValue value;
  size_t at = 0;
  if (line.front() == '@') {
    at = 1;
  } else if (!ParseQuoted(line, &at, &value.name)) {
    *error = "malformed value name";
    return false;
  }
  if (at >= line.size() || line[at] != '=') {
    *error = "missing \"=\"";
    return false;
  }
  if (!ParseValueData(lines, n, at + 1, &value, error)) return false;
  bool replaced = false;
  for (auto& existing : key->values) {
    if (EqualsIgnoreCase(existing.name, value.name)) {
      existing = value;
      replaced = true;
    }
  }
  if (!replaced) key->values.push_back(std::move(value));
  return true;
}

// Parses a hive; on failure sets *error to where and why and returns false.
bool Parse(std::string_view text, Hive* hive, std::string* error) {
  const std::vector<std::string_view> lines = SplitHiveLines(text);
  size_t n = 0;
  while (n < lines.size() && lines[n].empty()) ++n;
  if (n >= lines.size() || lines[n] != kHeader) {
    *error = "it does not start with \"REGEDIT4\"";
    return false;
  }
  int current = -1;
  for (++n; n < lines.size(); ++n) {
    std::string_view line = lines[n];
    if (line.empty() || line.front() == ';') continue;
    const size_t first = n;
    std::string why;
    bool ok;
    if (line.front() == '[') {
      ok = ParseKeyLine(line, hive, &current, &why);
    } else if (current < 0) {
      ok = false;
      why = "value outside any key";
    } else {
      ok = ParseValueLine(lines, &n, &hive->keys[current], &why);
    }
    if (!ok) {
      *error = "line " + std::to_string(first + 1) + ": " + why;
      return false;
    }
  }
  return true;
}

// The hive file's bytes as they stand, with ERROR_SUCCESS in *status (nullopt when there is no
// file) or ERROR_CANTREAD.
std::optional<std::string> ReadHiveFile(const std::string& path, LONG* status) {
  ReadFailure failure;
  std::optional<std::string> bytes = ReadWholeFile(path, kAnySize, &failure);
  *status = bytes || failure == ReadFailure::kMissing ? ERROR_SUCCESS : ERROR_CANTREAD;
  return bytes;
}

// Reads the hive file as it stands: ERROR_SUCCESS (a missing file is an empty hive),
// ERROR_CANTREAD or ERROR_BADDB.
LONG ReadHive(const std::string& path, Hive* hive) {
  *hive = Hive{};
  LONG status = ERROR_SUCCESS;
  std::optional<std::string> file = ReadHiveFile(path, &status);
  if (status != ERROR_SUCCESS || !file) return status;
  std::string error;
  if (!Parse(*file, hive, &error)) {
    std::string text = "The registry hive " + path + " is damaged or not a registry file (" +
                       error + "); it was left unchanged";
    std::snprintf(last_damage, sizeof last_damage, "%s", text.c_str());
    return ERROR_BADDB;
  }
  return ERROR_SUCCESS;
}

// Creates the directories of path's parent, as "mkdir -p" does.
void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

// Prefix of the temporary file a change writes beside the hive where the file system cannot
// make files without a name.
constexpr char kHiveTempPrefix[] = "reg";

// Puts text in the hive's place in one rename: after a crash the hive is either the old or the
// new version.
LONG WriteHiveText(const std::string& path, const std::string& text) {
  try {
    ReplaceFileContent(path, text, kHiveTempPrefix, NewFileMode::kOwnerOnly);
    return ERROR_SUCCESS;
  } catch (const EStreamError&) {
    return ERROR_CANTWRITE;
  }
}

LONG WriteHive(const std::string& path, const Hive& hive) {
  return WriteHiveText(path, Serialize(hive));
}

// Takes the hive's lock, that of its lock file "<hive>.lock", waiting as FileLock::Take does.
File::LockResult TakeHiveLock(const std::string& path, int wait_ms, std::optional<FileLock>* lock) {
  MakeParents(path);
  return FileLock::Take(path + ".lock", wait_ms, lock, NewFileMode::kOwnerOnly);
}

// What a RegistryTransaction writes into the lock file while it holds it: this process, named
// so that a later process with the same number cannot be taken for it.
std::string OwnerToken() {
  std::string token = "owner " + std::to_string(::getpid());
  if (std::optional<std::string> stat = ReadWholeFile("/proc/self/stat")) {
    // The start time is the 22nd field, counted after the command name's closing ")".
    std::string_view text(*stat);
    size_t at = text.rfind(')');
    for (int field = 2; at != std::string_view::npos && field < 22; ++field) {
      at = text.find(' ', at + 1);
    }
    if (at != std::string_view::npos) {
      token += " " + std::string(text.substr(at + 1, text.find(' ', at + 1) - at - 1));
    }
  }
  return token + "\n";
}

// Whether the hive's lock belongs to a transaction of this process. A registration runs its
// changes through more than one copy of this code (the server library and the object runtime
// each carry one), so the lock file itself tells them that the lock is already theirs.
bool HeldByThisProcess(const std::string& path) {
  constexpr size_t kLongestToken = 128;
  std::optional<std::string> owner = ReadWholeFile(path + ".lock", kLongestToken);
  return owner && *owner == OwnerToken();
}

// Runs change on the current hive under the hive's lock and writes the result when change
// reports that it modified the hive. change returns a registry result; anything but
// ERROR_SUCCESS leaves the file alone. Inside a transaction of this process the lock is
// already held and is not taken again.
template <typename Change>
LONG Modify(Change change) {
  std::string path = RegistryHivePath();
  std::optional<FileLock> lock;
  File::LockResult taken = TakeHiveLock(path, 0, &lock);
  if (taken == File::LockResult::kBusy && !HeldByThisProcess(path)) {
    taken = TakeHiveLock(path, FileLock::kWaitForever, &lock);
  }
  if (taken != File::LockResult::kLocked && taken != File::LockResult::kBusy) {
    return ERROR_CANTWRITE;
  }
  Hive hive;
  LONG result = ReadHive(path, &hive);
  bool changed = false;
  if (result == ERROR_SUCCESS) result = change(hive, &changed);
  if (result == ERROR_SUCCESS && changed) result = WriteHive(path, hive);
  return result;  // leaving releases the lock when this call took it
}

bool ValidHandle(HKEY key) { return key != nullptr; }

}  // namespace

const HKEY HKEY_CLASSES_ROOT = &root_key;

std::string RegistryHivePath() {
  if (const char* path = std::getenv("SCOOP_REGISTRY"); path && *path) return path;
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    config = HomeDirectory() + "/.config";
  }
  return config + "/scoop/registry.reg";
}

LONG RegCreateKeyExA(HKEY key, const char* sub_key, DWORD reserved, const char* key_class,
                     DWORD options, REGSAM sam, void* security, HKEY* result, DWORD* disposition) {
  if (!ValidHandle(key) || result == nullptr) return ERROR_INVALID_HANDLE;
  *result = nullptr;
  std::string_view sub = sub_key ? sub_key : "";
  if (!ValidSubkey(sub)) return ERROR_INVALID_PARAMETER;
  std::string path = Join(key->path, sub);
  if (!ValidSubkey(path)) return ERROR_INVALID_PARAMETER;  // the whole path must fit too
  bool created = false;
  LONG status = Modify([&](Hive& hive, bool* changed) {
    if (!key->path.empty() && hive.Find(key->path) < 0) return ERROR_KEY_DELETED;
    if (path.empty()) return ERROR_SUCCESS;
    hive.Ensure(path, &created);
    *changed = created;
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = new RegistryKey{path};
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD options, REGSAM sam, HKEY* result) {
  if (!ValidHandle(key) || result == nullptr) return ERROR_INVALID_HANDLE;
  *result = nullptr;
  std::string_view sub = sub_key ? sub_key : "";
  if (!ValidSubkey(sub)) return ERROR_FILE_NOT_FOUND;
  std::string path = Join(key->path, sub);
  if (!path.empty()) {
    Hive hive;
    if (LONG status = ReadHive(RegistryHivePath(), &hive); status != ERROR_SUCCESS) return status;
    int found = hive.Find(path);
    if (found < 0) return ERROR_FILE_NOT_FOUND;
    path = hive.keys[found].path;
  }
  *result = new RegistryKey{path};
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved, DWORD* type, uint8_t* data,
                      DWORD* size) {
  if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  Hive hive;
  if (LONG status = ReadHive(RegistryHivePath(), &hive); status != ERROR_SUCCESS) return status;
  std::string_view name = value_name ? value_name : "";
  const HiveValue* value = nullptr;
  if (int found = hive.Find(key->path); found >= 0) {
    for (const auto& candidate : hive.keys[found].values) {
      if (EqualsIgnoreCase(candidate.name, name)) value = &candidate;
    }
  } else if (!key->path.empty()) {
    return ERROR_KEY_DELETED;
  }
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (!value->is_string) return ERROR_UNSUPPORTED_TYPE;
  if (type) *type = REG_SZ;
  DWORD needed = static_cast<DWORD>(value->data.size() + 1);
  if (size == nullptr) return ERROR_SUCCESS;
  if (data == nullptr) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, value->data.c_str(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* value_name, DWORD reserved, DWORD type,
                    const uint8_t* data, DWORD size) {
  if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
  if (type != REG_SZ) return ERROR_UNSUPPORTED_TYPE;
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  std::string text(reinterpret_cast<const char*>(data), size);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  std::string name = value_name ? value_name : "";
  for (std::string_view piece : {std::string_view(text), std::string_view(name)}) {
    if (piece.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
      return ERROR_INVALID_PARAMETER;
    }
  }
  return Modify([&](Hive& hive, bool* changed) {
    int found = hive.Find(key->path);
    if (found < 0) {
      if (!key->path.empty()) return ERROR_KEY_DELETED;
      found = hive.Ensure("", nullptr);
    }
    auto& values = hive.keys[found].values;
    for (auto& value : values) {
      if (EqualsIgnoreCase(value.name, name)) {
        *changed = !value.is_string || value.data != text;
        value.is_string = true;
        value.data = text;
        return ERROR_SUCCESS;
      }
    }
    values.push_back({name, true, text});
    *changed = true;
    return ERROR_SUCCESS;
  });
}

namespace {

LONG DeleteKey(HKEY key, const char* sub_key, bool tree) {
  if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
  std::string_view sub = sub_key ? sub_key : "";
  if (!ValidSubkey(sub)) return ERROR_FILE_NOT_FOUND;
  std::string path = Join(key->path, sub);
  if (path.empty()) return ERROR_ACCESS_DENIED;  // the root stays
  return Modify([&](Hive& hive, bool* changed) {
    int found = hive.Find(path);
    if (found < 0) return ERROR_FILE_NOT_FOUND;
    if (!tree && hive.HasSubkeys(path)) return ERROR_ACCESS_DENIED;
    hive.Remove(path);
    *changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace

LONG RegDeleteKeyA(HKEY key, const char* sub_key) { return DeleteKey(key, sub_key, false); }

LONG RegDeleteTreeA(HKEY key, const char* sub_key) { return DeleteKey(key, sub_key, true); }

LONG RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD name_size) {
  if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
  Hive hive;
  if (LONG status = ReadHive(RegistryHivePath(), &hive); status != ERROR_SUCCESS) return status;
  DWORD seen = 0;
  for (const auto& candidate : hive.keys) {
    if (!Hive::IsBelow(candidate.path, key->path)) continue;
    std::string_view rest =
        std::string_view(candidate.path).substr(key->path.empty() ? 0 : key->path.size() + 1);
    if (rest.find('\\') != std::string_view::npos) continue;
    if (seen++ != index) continue;
    if (name == nullptr || name_size <= rest.size()) return ERROR_MORE_DATA;
    std::memcpy(name, rest.data(), rest.size());
    name[rest.size()] = '\0';
    return ERROR_SUCCESS;
  }
  return ERROR_NO_MORE_ITEMS;
}

LONG RegCloseKey(HKEY key) {
  if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
  if (key != HKEY_CLASSES_ROOT) delete key;
  return ERROR_SUCCESS;
}

std::string RegistryErrorMessage(LONG code) {
  switch (code) {
    case ERROR_SUCCESS:
      return "The operation completed successfully";
    case ERROR_FILE_NOT_FOUND:
      return "The registry key or value does not exist";
    case ERROR_ACCESS_DENIED:
      return "The registry key has subkeys and cannot be deleted";
    case ERROR_INVALID_HANDLE:
      return "The registry key handle is invalid";
    case ERROR_INVALID_PARAMETER:
      return "The registry key or value name or data is invalid";
    case ERROR_MORE_DATA:
      return "The buffer is too small for the registry value";
    case ERROR_NO_MORE_ITEMS:
      return "No more registry keys";
    case ERROR_BADDB:
      return last_damage[0] == '\0' ? "The registry hive " + RegistryHivePath() + " is damaged"
                                    : std::string(last_damage);
    case ERROR_CANTREAD:
      return "The registry hive " + RegistryHivePath() + " cannot be read";
    case ERROR_CANTWRITE:
      return "The registry hive " + RegistryHivePath() + " cannot be written";
    case ERROR_KEY_DELETED:
      return "The registry key was deleted";
    case ERROR_UNSUPPORTED_TYPE:
      return "The registry value is not a string";
    default:
      return "Registry error " + std::to_string(code);
  }
}

struct RegistryTransaction::HiveLock {
  std::optional<FileLock> lock;
};

RegistryTransaction::RegistryTransaction()
    : path_(RegistryHivePath()), lock_(std::make_unique<HiveLock>()) {
  if (TakeHiveLock(path_, FileLock::kWaitForever, &lock_->lock) != File::LockResult::kLocked) {
    status_ = ERROR_CANTWRITE;
    lock_.reset();
    return;
  }
  before_ = ReadHiveFile(path_, &status_);
  const std::string token = OwnerToken();
  File& file = lock_->lock->file();
  if (status_ == ERROR_SUCCESS &&
      (!file.Truncate(0) || file.Write(token.data(), token.size()) != token.size())) {
    status_ = ERROR_CANTWRITE;
  }
  if (status_ != ERROR_SUCCESS) End();
}

RegistryTransaction::~RegistryTransaction() {
  if (!lock_) return;
  // Not committed: put the hive back as it was.
  LONG status = ERROR_SUCCESS;
  std::optional<std::string> now = ReadHiveFile(path_, &status);
  if (now != before_) {
    if (before_) {
      WriteHiveText(path_, *before_);
    } else {
      DeleteFile(path_);
    }
  }
  End();
}

void RegistryTransaction::End() {
  if (!lock_) return;
  lock_->lock->file().Truncate(0);
  lock_.reset();  // closing the lock file releases the lock
}

std::optional<std::string> RegistryReadString(std::string_view key_path,
                                              std::string_view value_name) {
  std::string path(key_path);
  std::string name(value_name);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD size = 0;
  std::optional<std::string> result;
  if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    std::string data(size, '\0');
    if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr,
                         reinterpret_cast<uint8_t*>(data.data()), &size) == ERROR_SUCCESS) {
      data.resize(size > 0 ? size - 1 : 0);
      result = std::move(data);
    }
  }
  RegCloseKey(key);
  return result;
}

}  // namespace scoop::platform
