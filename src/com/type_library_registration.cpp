// Registration of type libraries in the registry. For library {LIBID} version M.m (hexadecimal
// numbers, as the platform writes them) with locale L and target win32:
//
//   TypeLib\{LIBID}\M.m            (default) = the library's help string, else its name
//   TypeLib\{LIBID}\M.m\L\win32    (default) = full path of the file holding the library
//   TypeLib\{LIBID}\M.m\FLAGS      (default) = library flags, decimal
//   TypeLib\{LIBID}\M.m\HELPDIR    (default) = help directory
//   Interface\{IID}                (default) = interface name       (each dispatch interface)
//   Interface\{IID}\ProxyStubClsid   (default) = {00020424-0000-0000-C000-000000000046}
//   Interface\{IID}\ProxyStubClsid32 (default) = the same
//   Interface\{IID}\TypeLib        (default) = {LIBID}, "Version" = M.m
#include <cstdio>
#include <string>
#include <vector>

#include "com/type_info.h"
#include "platform/code_page.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace scoop::com {

namespace {

// Writes and removes the registry entries that describe a type library and its dispatch-capable
// interfaces. RegisterTypeLib reads the library's attributes and builds key paths from the LIBID,
// the hexadecimal version and locale, and the system-kind name. It writes the library keys, then
// walks the types and writes Interface keys for each qualifying interface. UnRegisterTypeLib needs
// the version key to exist. It collects the Interface keys whose TypeLib and Version values match,
// deletes them and the version tree, and removes the LIBID key once it has no subkeys. Hex and
// VersionText build the path text both functions share.
std::string Hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return buffer;
}

// Both numbers are lowercase hexadecimal with no padding: major 1, minor 10 gives "1.a".
// UnRegisterTypeLib compares the Version value against this exact text.
std::string VersionText(WORD major, WORD minor) { return Hex(major) + "." + Hex(minor); }

// Any kind not listed, including SYS_WIN32, maps to "win32".
const char* SysKindName(SYSKIND kind) {
  switch (kind) {
    case SYS_WIN16:
      return "win16";
    case SYS_MAC:
      return "mac";
    case SYS_WIN64:
      return "win64";
    default:
      return "win32";
  }
}

// A null text gives an empty string, so an absent help directory is written as an empty default
// value.
std::string Ansi(const OLECHAR* text) { return text ? platform::WideToAnsi(text) : std::string(); }

}  // namespace

HRESULT RegisterTypeLib(ITypeLib* lib, const OLECHAR* full_path, const OLECHAR* help_dir) {
  // help_dir may be null; only the library and its path are required.
  if (lib == nullptr || full_path == nullptr) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  if (HRESULT hr = lib->GetLibAttr(&attr); FAILED(hr)) return hr;
  std::string libid = platform::GuidToString(attr->guid);
  std::string version = VersionText(attr->wMajorVerNum, attr->wMinorVerNum);
  std::string base = "TypeLib\\" + libid + "\\" + version;
  // The locale is written in hexadecimal, so lcid 0x409 gives the subkey "409".
  std::string platform_key = base + "\\" + Hex(attr->lcid) + "\\" + SysKindName(attr->syskind);
  std::string flags = std::to_string(attr->wLibFlags);
  // All text taken from the attributes is built before they are released, since attr must not be
  // used afterwards.
  lib->ReleaseTLibAttr(attr);

  Bstr name, doc;
  // The result is not checked; -1 asks for the library's own name and help string rather than a
  // type's.
  lib->GetDocumentation(-1, name.Put(), doc.Put(), nullptr, nullptr);
  // The help string is preferred; the name is used only when no help string came back.
  std::string title = doc.Get() ? BstrToAnsi(doc.Get()) : BstrToAnsi(name.Get());
  // The && chain stops at the first failed write, leaving the later keys unwritten. It also sets
  // ok false, which keeps the interface loop from starting.
  bool ok = platform::RegistryWriteString(base, "", title) &&
            platform::RegistryWriteString(platform_key, "", Ansi(full_path)) &&
            platform::RegistryWriteString(base + "\\FLAGS", "", flags) &&
            platform::RegistryWriteString(base + "\\HELPDIR", "", Ansi(help_dir));
  std::string proxy = platform::GuidToString(CLSID_PSOAInterface);
  // ok is part of the condition, so the loop stops after the first interface whose writes fail.
  for (UINT i = 0; ok && i < lib->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> info;
    // A type that cannot be read ends registration at once; keys already written stay in place.
    if (FAILED(lib->GetTypeInfo(i, info.Put()))) return TYPE_E_REGISTRYACCESS;
    TYPEATTR* type = nullptr;
    if (FAILED(info->GetTypeAttr(&type))) return TYPE_E_REGISTRYACCESS;
    // Besides dispatch interfaces, plain interfaces marked dual or oleautomation qualify;
    // coclasses and other interfaces are skipped.
    bool dispatch = type->typekind == TKIND_DISPATCH ||
                    (type->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION));
    std::string key = "Interface\\" + platform::GuidToString(type->guid);
    // key already holds the GUID text, so the attributes can be released before the skip test.
    info->ReleaseTypeAttr(type);
    if (!dispatch) continue;
    Bstr type_name;
    // The result is not checked; a failed lookup leaves type_name empty and an empty name is
    // written.
    info->GetDocumentation(MEMBERID_NIL, type_name.Put(), nullptr, nullptr, nullptr);
    ok = platform::RegistryWriteString(key, "", BstrToAnsi(type_name.Get())) &&
         platform::RegistryWriteString(key + "\\ProxyStubClsid", "", proxy) &&
         platform::RegistryWriteString(key + "\\ProxyStubClsid32", "", proxy) &&
         platform::RegistryWriteString(key + "\\TypeLib", "", libid) &&
         platform::RegistryWriteString(key + "\\TypeLib", "Version", version);
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind) {
  std::string id = platform::GuidToString(libid);
  std::string version = VersionText(major, minor);
  std::string base = "TypeLib\\" + id + "\\" + version;
  platform::HKEY key = nullptr;
  // Opening the version key only checks that this version was registered; if it is missing,
  // nothing is deleted.
  platform::LONG status = platform::RegOpenKeyExA(platform::HKEY_CLASSES_ROOT, base.c_str(), 0,
                                                  platform::KEY_READ, &key);
  if (status != platform::ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  platform::RegCloseKey(key);

  // The interfaces that name this library and version.
  std::vector<std::string> interfaces;
  // If the Interface root cannot be opened, the interface step is skipped and only the library
  // keys are removed.
  if (platform::RegOpenKeyExA(platform::HKEY_CLASSES_ROOT, "Interface", 0, platform::KEY_READ,
                              &key) == platform::ERROR_SUCCESS) {
    char name[256];
    // Matches are collected here and deleted afterwards, so this index-based enumeration walks a
    // key whose subkeys do not change.
    for (DWORD i = 0; platform::RegEnumKeyA(key, i, name, sizeof name) == platform::ERROR_SUCCESS;
         ++i) {
      std::string path = std::string("Interface\\") + name + "\\TypeLib";
      auto owner = platform::RegistryReadString(path);
      auto owner_version = platform::RegistryReadString(path, "Version");
      // The LIBID comparison ignores case, but the version must match exactly as text, in the
      // lowercase hex form RegisterTypeLib writes. An interface with no Version value never
      // matches.
      if (owner && platform::EqualsIgnoreCase(*owner, id) && owner_version == version) {
        interfaces.push_back(std::string("Interface\\") + name);
      }
    }
    platform::RegCloseKey(key);
  }
  bool ok = true;
  for (const auto& path : interfaces) {
    // ok comes last in the && so every deletion is attempted even after one fails; any single
    // failure still makes the result TYPE_E_REGISTRYACCESS.
    ok = platform::RegDeleteTreeA(platform::HKEY_CLASSES_ROOT, path.c_str()) ==
             platform::ERROR_SUCCESS &&
         ok;
  }
  ok = platform::RegDeleteTreeA(platform::HKEY_CLASSES_ROOT, base.c_str()) ==
           platform::ERROR_SUCCESS &&
       ok;
  std::string library_key = "TypeLib\\" + id;
  if (platform::RegOpenKeyExA(platform::HKEY_CLASSES_ROOT, library_key.c_str(), 0,
                              platform::KEY_READ, &key) == platform::ERROR_SUCCESS) {
    char name[256];
    // The LIBID key is removed only when it has no subkeys left, so other registered versions of
    // the same library keep their entries.
    bool empty = platform::RegEnumKeyA(key, 0, name, sizeof name) == platform::ERROR_NO_MORE_ITEMS;
    platform::RegCloseKey(key);
    // The result of this delete does not affect ok.
    if (empty) platform::RegDeleteKeyA(platform::HKEY_CLASSES_ROOT, library_key.c_str());
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

}  // namespace scoop::com
