// NlwAutoSrv.so as a client uses it: registered with its DllRegisterServer export, found
// through the registry, loaded with dlopen, asked for its class object.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "com/activation.h"
#include "com/error_info.h"
#include "com/provide_class_info.h"
#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "server/ie_scoop_client.h"
#include "support/command.h"
#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::server {
using namespace scoop::platform;
namespace {

namespace fs = std::filesystem;
using namespace scoop::com;
using testing::WriteFileBytes;

// The class key under HKEY_CLASSES_ROOT, as the hive and RegistryReadString name it; test 576
// spells out the same CLSID again.
constexpr char kClassKey[] = "CLSID\\{4C2B9E17-6A3D-4F80-9B21-7E5D3C8A1F60}";

// The library's exports, reached with dlopen as regsvr32 or a browser would.
struct Exports {
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at
  // first call. A failed dlopen is only reported, because a constructor cannot stop the test.
  explicit Exports(const std::string& path) {
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << ::dlerror();
    get_class_object =
        reinterpret_cast<DllGetClassObjectFunction>(::dlsym(handle, "DllGetClassObject"));
    can_unload = reinterpret_cast<DllCanUnloadNowFunction>(::dlsym(handle, "DllCanUnloadNow"));
    register_server =
        reinterpret_cast<DllRegisterServerFunction>(::dlsym(handle, "DllRegisterServer"));
    unregister_server =
        reinterpret_cast<DllRegisterServerFunction>(::dlsym(handle, "DllUnregisterServer"));
  }
  // Drops the reference this object took; COM may still hold its own.
  ~Exports() { ::dlclose(handle); }
  void* handle;
  DllGetClassObjectFunction get_class_object;
  DllCanUnloadNowFunction can_unload;
  DllRegisterServerFunction register_server;
  DllRegisterServerFunction unregister_server;
};

// (key, value name, data) of every value of the hive, in file order.
using Entry = std::tuple<std::string, std::string, std::string>;
// Reads the hive line by line and strips the CR of each CRLF. A "[HKEY_CLASSES_ROOT\...]" line
// sets the current key without its prefix and closing bracket. "@=" lines give the default value,
// and "\"name\"=\"data\"" lines are split at the quote-equals-quote. For
// "ThreadingModel"="Apartment" (28 chars), eq is 15, so the name is substr(1, 14) and the data is
// substr(18, 9). Other value forms are skipped, and data stays escaped as in the file.
std::vector<Entry> HiveEntries(const fs::path& hive) {
  std::vector<Entry> entries;
  std::istringstream in(testing::ReadFileBytes(hive));
  std::string line, key;
  const std::string root = "[HKEY_CLASSES_ROOT\\";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(root, 0) == 0) {
      key = line.substr(root.size(), line.size() - root.size() - 1);
    } else if (line.rfind("@=", 0) == 0) {
      entries.emplace_back(key, "", line.substr(3, line.size() - 4));
    } else if (line.rfind("\"", 0) == 0) {
      size_t eq = line.find("\"=\"");
      entries.emplace_back(key, line.substr(1, eq - 1), line.substr(eq + 3, line.size() - eq - 4));
    }
  }
  return entries;
}

// Members are initialised in declaration order, and each one uses the previous one: the temp
// folder, then its path, then the hive path, then the variable naming it. TearDown frees unused
// libraries before CoUninitialize.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
  }
  testing::TestDir temp_;
  const fs::path dir_ = temp_.path();
  const fs::path hive_ = dir_ / "registry.reg";
  testing::ScopedEnv registry_{"SCOOP_REGISTRY", hive_.string()};
};

TEST_F(ServerTest, RegistrationWritesTheClassKeysInOrderAndRemovesThem) {
  Exports dll(NLW_AUTO_SRV);
  ASSERT_EQ(dll.register_server(), S_OK);
  const std::string clsid = "{4C2B9E17-6A3D-4F80-9B21-7E5D3C8A1F60}";
  // The module path is the Windows form of the library's canonical path, so symlinks in
  // NLW_AUTO_SRV do not change the expected value.
  const std::string module = WindowsPath(fs::canonical(NLW_AUTO_SRV).string());
  std::vector<Entry> class_entries;
  for (const auto& e : HiveEntries(hive_)) {
    const std::string& key = std::get<0>(e);
    // Only the class and ProgID keys take part in the order check; the TypeLib and Interface keys
    // are checked by value below.
    if (key.rfind(kClassKey, 0) == 0 || key.rfind("IEScoop.IEScoop", 0) == 0) {
      class_entries.push_back(e);
    }
  }
  const std::vector<Entry> expected = {
      {kClassKey, "", "IEScoop Object"},
      {std::string(kClassKey) + "\\InprocServer32", "", module},
      {std::string(kClassKey) + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {"IEScoop.IEScoop", "", "IEScoop Object"},
      {"IEScoop.IEScoop\\Clsid", "", clsid},
      {std::string(kClassKey) + "\\ProgID", "", "IEScoop.IEScoop"},
      {std::string(kClassKey) + "\\Version", "", "1.0"},
      {std::string(kClassKey) + "\\TypeLib", "", "{0D92B6E4-51C8-4F37-A0E9-3B6F18C2D7A9}"},
  };
  // The hive escapes backslashes; compare the unescaped path separately.
  ASSERT_EQ(class_entries.size(), expected.size());
  // Only key and value name are compared here; the data, escaped in the file, is checked through
  // RegistryReadString.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::get<0>(class_entries[i]), std::get<0>(expected[i])) << i;
    EXPECT_EQ(std::get<1>(class_entries[i]), std::get<1>(expected[i])) << i;
  }
  EXPECT_EQ(RegistryReadString(std::string(kClassKey) + "\\InprocServer32"), module);
  EXPECT_EQ(RegistryReadString(kClassKey), "IEScoop Object");
  EXPECT_EQ(RegistryReadString("IEScoop.IEScoop\\Clsid"), clsid);
  EXPECT_EQ(RegistryReadString(std::string(kClassKey) + "\\Version"), "1.0");
  // The type library's own registration.
  const std::string libkey = "TypeLib\\{0D92B6E4-51C8-4F37-A0E9-3B6F18C2D7A9}\\1.0";
  EXPECT_EQ(RegistryReadString(libkey), "Project1 Library");
  EXPECT_EQ(RegistryReadString(libkey + "\\409\\win32"), module);
  // HELPDIR is the module's folder: everything up to and including the last backslash of the
  // module path.
  EXPECT_EQ(RegistryReadString(libkey + "\\HELPDIR"), module.substr(0, module.rfind('\\') + 1));
  EXPECT_EQ(RegistryReadString("Interface\\{5E1A7C93-0B4D-4A62-9F38-D27C6B1E0A45}"), "IIEScoop");

  // Twice gives the same hive.
  std::string once = testing::ReadFileBytes(hive_);
  // Registering again must leave the hive byte-identical, so no value is duplicated or reordered.
  ASSERT_EQ(dll.register_server(), S_OK);
  EXPECT_EQ(testing::ReadFileBytes(hive_), once);

  // Partial registration: some keys already gone; everything else still goes.
  ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\Version").c_str()),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "IEScoop.IEScoop"), ERROR_SUCCESS);
  EXPECT_EQ(dll.unregister_server(), S_OK);
  for (const auto& e : HiveEntries(hive_)) {
    const std::string& key = std::get<0>(e);
    // No key may still mention the CLSID, the ProgID, the type library or the interface.
    EXPECT_TRUE(key.find("4C2B9E17") == std::string::npos &&
                key.find("IEScoop.IEScoop") == std::string::npos &&
                key.find("0D92B6E4") == std::string::npos &&
                key.find("5E1A7C93") == std::string::npos)
        << key;
  }
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, kClassKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // Nothing registered: still S_OK.
  EXPECT_EQ(dll.unregister_server(), S_OK);
}

// The key line lacks its closing bracket. Registration must refuse with E_FAIL, unregistration
// still reports S_OK, and the file is left untouched.
TEST_F(ServerTest, RegistrationFailsCleanlyOnADamagedHive) {
  Exports dll(NLW_AUTO_SRV);
  const std::string damaged = "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\Kept\r\n@=\"x\"\r\n";
  WriteFileBytes(hive_, damaged);
  EXPECT_EQ(dll.register_server(), E_FAIL);
  EXPECT_EQ(dll.unregister_server(), S_OK);  // deletions are ignored, as on the platform
  EXPECT_EQ(testing::ReadFileBytes(hive_), damaged);
}

TEST_F(ServerTest, RegistrationFromADirectoryWithASpaceWritesTheLongPath) {
  fs::path spaced = dir_ / "Program Files" / "NlwAutoSrv.so";
  fs::create_directories(spaced.parent_path());
  fs::copy_file(NLW_AUTO_SRV, spaced);
  // A second copy of the library is loaded in a child process of its own.
  EXPECT_EQ(testing::RunInChild([&] {
              Exports dll(spaced.string());
              bool ok = dll.register_server() == S_OK &&
                        RegistryReadString(std::string(kClassKey) + "\\InprocServer32") ==
                            WindowsPath(spaced.string());
              return ok ? 0 : 1;
            }),
            0);
  // In the file a backslash is doubled, so this finds "Program Files\\NlwAutoSrv.so" with the
  // space kept in the written path.
  EXPECT_NE(testing::ReadFileBytes(hive_).find("Program Files\\\\NlwAutoSrv.so"),
            std::string::npos);
}

TEST_F(ServerTest, ClassObjectsAreHandedOutOnlyForTheClass) {
  Exports dll(NLW_AUTO_SRV);
  struct Case {
    const char* what;
    CLSID clsid;
    IID iid;
    HRESULT hr;
  };
  // The first CLSID differs from the class's only in its last byte (0x61 against 0x60).
  const Case cases[] = {
      {"another class",
       {0x4C2B9E17, 0x6A3D, 0x4F80, {0x9B, 0x21, 0x7E, 0x5D, 0x3C, 0x8A, 0x1F, 0x61}},
       IID_IClassFactory,
       CLASS_E_CLASSNOTAVAILABLE},
      {"the factory interface as class", IID_IClassFactory, IID_IClassFactory,
       CLASS_E_CLASSNOTAVAILABLE},
      {"the library id as class", LIBID_IEScoop, IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
      {"the interface id as class", IID_IIEScoop, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
      {"the class, an interface the factory lacks", CLSID_IEScoop, IID_IDispatch, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    // The out pointer starts non-null so that each failure must also clear it; S_OK from
    // can_unload afterwards shows that no failed request kept a count.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(dll.get_class_object(c.clsid, c.iid, &object), c.hr) << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
    EXPECT_EQ(dll.can_unload(), S_OK) << c.what;
  }
}

TEST_F(ServerTest, CountsKeepTheLibraryLoadedUntilReleased) {
  Exports dll(NLW_AUTO_SRV);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(dll.get_class_object(CLSID_IEScoop, IID_IClassFactory, factory.PutVoid()), S_OK);
  // A live factory alone keeps the library from unloading.
  EXPECT_EQ(dll.can_unload(), S_FALSE);
  ComPtr<IIEScoop> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IIEScoop, object.PutVoid()), S_OK);
  factory.Reset();
  EXPECT_EQ(dll.can_unload(), S_FALSE);  // the object is alive
  ComPtr<IDispatch> second;
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, second.PutVoid()), S_OK);
  object.Reset();
  EXPECT_EQ(dll.can_unload(), S_FALSE);  // one reference left
  second.Reset();
  EXPECT_EQ(dll.can_unload(), S_OK);

  // Server locks: balanced, and an unlock without a lock changes nothing.
  ASSERT_EQ(dll.get_class_object(CLSID_IEScoop, IID_IClassFactory, factory.PutVoid()), S_OK);
  // Two locks with the factory released still block unloading.
  EXPECT_EQ(factory->LockServer(1), S_OK);
  EXPECT_EQ(factory->LockServer(1), S_OK);
  factory.Reset();
  EXPECT_EQ(dll.can_unload(), S_FALSE);
  ASSERT_EQ(dll.get_class_object(CLSID_IEScoop, IID_IClassFactory, factory.PutVoid()), S_OK);
  // Two unlocks balance the two locks; a third finds nothing to undo, returns S_FALSE, and leaves
  // the count at zero.
  EXPECT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(factory->LockServer(0), S_FALSE);
  factory.Reset();
  EXPECT_EQ(dll.can_unload(), S_OK);
  // If the extra unlock had taken the count below zero, this live object would not be enough to
  // report S_FALSE.
  ASSERT_EQ(dll.get_class_object(CLSID_IEScoop, IID_IClassFactory, factory.PutVoid()), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IIEScoop, object.PutVoid()), S_OK);
  factory.Reset();
  EXPECT_EQ(dll.can_unload(), S_FALSE);  // the count did not go below what is alive
  object.Reset();
  EXPECT_EQ(dll.can_unload(), S_OK);
}

// An outer object that counts its own references.
class Outer final : public IUnknown {
 public:
  // Every query forwarded to this object fails, which lets a test tell a forwarded query from one
  // the inner object answered.
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Only counts and never deletes, since the object lives on the test's stack.
  ULONG AddRef() override { return ++count; }
  ULONG Release() override { return --count; }
  ULONG count = 1;
};

// Each refusal must return a null object. After the factory is released, S_OK from can_unload and
// an outer count still at 1 show that no inner object or outer reference leaked.
TEST_F(ServerTest, CreationRefusalsLeaveNoObjectAlive) {
  Exports dll(NLW_AUTO_SRV);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(dll.get_class_object(CLSID_IEScoop, IID_IClassFactory, factory.PutVoid()), S_OK);
  Outer outer;
  struct Case {
    const char* what;
    IUnknown* outer;
    IID iid;
    HRESULT hr;
  };
  const Case cases[] = {
      {"aggregated, not asking for IUnknown", &outer, IID_IIEScoop, CLASS_E_NOAGGREGATION},
      {"aggregated, asking for IDispatch", &outer, IID_IDispatch, CLASS_E_NOAGGREGATION},
      {"an interface the object lacks", nullptr, IID_IClassFactory, E_NOINTERFACE},
      {"another unknown interface", nullptr, LIBID_IEScoop, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(c.outer, c.iid, &object), c.hr) << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
  }
  // A null out pointer is refused with E_POINTER before any object is made.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  factory.Reset();
  EXPECT_EQ(dll.can_unload(), S_OK);  // no object survived
  EXPECT_EQ(outer.count, 1u);
}

TEST_F(ServerTest, AggregatedObjectForwardsToItsOuterObject) {
  Exports dll(NLW_AUTO_SRV);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(dll.get_class_object(CLSID_IEScoop, IID_IClassFactory, factory.PutVoid()), S_OK);
  Outer outer;
  IUnknown* inner = nullptr;
  // Under aggregation only IUnknown may be asked for; that pointer is the inner object's own,
  // whose counts are not passed to the outer one.
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  factory.Reset();
  EXPECT_EQ(outer.count, 1u);
  IIEScoop* scoop = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IIEScoop, reinterpret_cast<void**>(&scoop)), S_OK);
  // Interfaces got from the inner object pass AddRef and Release to the outer one: 1 becomes 2
  // here, 3 after AddRef, and 1 again after both Releases.
  EXPECT_EQ(outer.count, 2u);  // the interface's reference belongs to the outer object
  scoop->AddRef();
  EXPECT_EQ(outer.count, 3u);
  void* any = nullptr;
  EXPECT_EQ(scoop->QueryInterface(IID_IDispatch, &any), E_NOINTERFACE);  // asked the outer
  scoop->Release();
  scoop->Release();
  EXPECT_EQ(outer.count, 1u);
  // The inner object still holds the library until the outer lets it go.
  EXPECT_EQ(dll.can_unload(), S_FALSE);
  inner->Release();  // the outer object lets go of the inner one
  EXPECT_EQ(dll.can_unload(), S_OK);
}

TEST_F(ServerTest, DispatchThroughTheEmbeddedTypeLibrary) {
  Exports dll(NLW_AUTO_SRV);
  ASSERT_EQ(dll.register_server(), S_OK);
  ComPtr<IIEScoop> scoop = CreateIEScoopOrThrow();
  UINT count = 0;
  ASSERT_EQ(scoop->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  // The object has one type info, so only index 0 is valid.
  EXPECT_EQ(scoop->GetTypeInfo(1, 0, info.Put()), DISP_E_BADINDEX);
  // Any locale is accepted; 0x0407 gives the same interface description.
  ASSERT_EQ(scoop->GetTypeInfo(0, 0x0407, info.Put()), S_OK);
  Bstr name, doc;
  info->GetDocumentation(MEMBERID_NIL, name.Put(), doc.Put(), nullptr, nullptr);
  EXPECT_EQ(name.View(), u"IIEScoop");
  EXPECT_EQ(doc.View(), u"Dispatch interface for IEScoop Object");
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_IIEScoop);
  EXPECT_EQ(attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE),
            TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  info->ReleaseTypeAttr(attr);
  // The two methods carry ids 4 and 1, with 4 and 2 parameters. Their vtable slots start at 7
  // because slots 0 to 6 hold the three IUnknown and four IDispatch methods, so the byte offset is
  // (7 + i) times the pointer size.
  for (UINT i = 0; i < 2; ++i) {
    FUNCDESC* desc = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &desc), S_OK);
    EXPECT_EQ(desc->memid, i == 0 ? 4 : 1);
    EXPECT_EQ(desc->cParams, i == 0 ? 4 : 2);
    EXPECT_EQ(desc->oVft, static_cast<int>((7 + i) * sizeof(void*)));
    Bstr help;
    info->GetDocumentation(desc->memid, nullptr, help.Put(), nullptr, nullptr);
    EXPECT_EQ(help.Get(), nullptr);  // no help strings on the methods
    info->ReleaseFuncDesc(desc);
  }
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(info->GetContainingTypeLib(lib.Put(), nullptr), S_OK);
  TLIBATTR* lib_attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&lib_attr), S_OK);
  EXPECT_EQ(lib_attr->guid, LIBID_IEScoop);
  EXPECT_EQ(lib_attr->lcid, 0x0409u);
  EXPECT_EQ(lib_attr->syskind, SYS_WIN32);
  EXPECT_EQ(lib_attr->wMajorVerNum, 1);
  EXPECT_EQ(lib_attr->wMinorVerNum, 0);
  lib->ReleaseTLibAttr(lib_attr);
  EXPECT_EQ(lib->GetTypeInfoCount(), 2u);

  // Names to identifiers, whatever the locale.
  struct Case {
    const char16_t* name;
    LCID lcid;
    DISPID id;
  };
  // Name lookup ignores letter case and locale: "addlink" under 0x0804 gives 1, and "ADDCONTENT"
  // under locale 0 gives 4.
  for (const auto& c :
       {Case{u"AddContent", 0x0409, 4}, Case{u"addlink", 0x0804, 1}, Case{u"ADDCONTENT", 0, 4}}) {
    OLECHAR* names[] = {const_cast<OLECHAR*>(c.name)};
    DISPID id = 0;
    EXPECT_EQ(scoop->GetIDsOfNames(GUID_NULL, names, 1, c.lcid, &id), S_OK);
    EXPECT_EQ(id, c.id);
  }
  // Only ids 1 and 4 are members; ids on either side of them are refused.
  for (DISPID id : {2, 3, 0, 5}) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(scoop->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND)
        << id;
  }
  // Id 4, called with no arguments where four are needed, is refused for its count.
  DISPPARAMS too_few{nullptr, nullptr, 0, 0};
  EXPECT_EQ(scoop->Invoke(4, GUID_NULL, 0, DISPATCH_METHOD, &too_few, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);

  // The object's other interfaces.
  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(scoop->QueryInterface(IID_ISupportErrorInfo, support.PutVoid()), S_OK);
  // Error info is declared for IIEScoop and IDispatch but not for an interface the object does not
  // have.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IIEScoop), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IClassFactory), S_FALSE);
  ComPtr<IProvideClassInfo> provide;
  ASSERT_EQ(scoop->QueryInterface(IID_IProvideClassInfo, provide.PutVoid()), S_OK);
  ComPtr<ITypeInfo> class_info;
  ASSERT_EQ(provide->GetClassInfo(class_info.Put()), S_OK);
  class_info->GetDocumentation(MEMBERID_NIL, name.Put(), doc.Put(), nullptr, nullptr);
  EXPECT_EQ(name.View(), u"IEScoop");
  EXPECT_EQ(doc.View(), u"IEScoop Object");
  // One identity for IUnknown.
  ComPtr<IUnknown> a, b;
  // By COM's identity rule, IUnknown from any interface of one object is the same pointer.
  ASSERT_EQ(support->QueryInterface(IID_IUnknown, a.PutVoid()), S_OK);
  ASSERT_EQ(provide->QueryInterface(IID_IUnknown, b.PutVoid()), S_OK);
  EXPECT_EQ(a.Get(), b.Get());
}

// Runs body with stderr going to a file and returns what was written.
template <typename Body>
std::string CaptureStderr(const fs::path& file, Body body) {
  // The flushes matter: the first sends output buffered earlier to the old stderr, and the second
  // puts the body's output into the file before fd 2 is restored from its saved duplicate.
  std::fflush(stderr);
  int saved = ::dup(2);
  FILE* out = std::fopen(file.c_str(), "w");
  ::dup2(::fileno(out), 2);
  body();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(out);
  return testing::ReadFileBytes(file);
}

TEST_F(ServerTest, AddLinkShowsUrlAndInfoCaptionedWithTheApplicationTitle) {
  Exports dll(NLW_AUTO_SRV);
  ASSERT_EQ(dll.register_server(), S_OK);
  ComPtr<IIEScoop> scoop = CreateIEScoopOrThrow();
  // U+4E2D must arrive as its UTF-8 bytes E4 B8 AD in the printed text.
  Bstr url(u"http://x/\u4E2D"), info(u"y");
  HRESULT hr = E_FAIL;
  std::string shown =
      CaptureStderr(dir_ / "stderr", [&] { hr = scoop->AddLink(url.Get(), info.Get()); });
  EXPECT_EQ(hr, S_OK);
  // The headless box prints "caption: text".
  EXPECT_EQ(shown, "server_test: URL: http://x/\xE4\xB8\xAD\rInfo: y\n");

  // The same late-bound, by name; the arguments arrive last first and are converted to text.
  OLECHAR* names[] = {const_cast<OLECHAR*>(u"AddLink")};
  DISPID id = 0;
  ASSERT_EQ(scoop->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  // DISPPARAMS lists arguments last first, so args[0] (the number 42) is the info and args[1] is
  // the URL; the number is shown as its text "42".
  VARIANT args[2];
  VariantInit(&args[0]);
  args[0].vt = VT_I4;
  args[0].lVal = 42;
  VariantInit(&args[1]);
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(u"u");
  DISPPARAMS params{args, nullptr, 2, 0};
  shown = CaptureStderr(dir_ / "stderr2", [&] {
    hr = scoop->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(shown, "server_test: URL: u\rInfo: 42\n");
  // Only the BSTR argument owns memory that needs freeing.
  VariantClear(&args[1]);
  // Null strings are empty strings.
  shown = CaptureStderr(dir_ / "stderr3", [&] { hr = scoop->AddLink(nullptr, nullptr); });
  EXPECT_EQ(shown, "server_test: URL: \rInfo: \n");
  // AddContent also accepts all four arguments as null.
  EXPECT_EQ(scoop->AddContent(nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(ServerTest, UnusedLibraryIsUnloadedAndLoadsAgain) {
  {
    Exports dll(NLW_AUTO_SRV);
    ASSERT_EQ(dll.register_server(), S_OK);
  }
  ComPtr<IIEScoop> scoop = CreateIEScoopOrThrow();
  CoFreeUnusedLibraries();  // the object keeps it
  // RTLD_NOLOAD finds the library only if it is already loaded, and it adds a reference when it
  // does.
  void* probe = ::dlopen(NLW_AUTO_SRV, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(probe, nullptr);
  if (probe) ::dlclose(probe);  // undo the probe's reference
  scoop.Reset();
  CoFreeUnusedLibraries();
  EXPECT_EQ(::dlopen(NLW_AUTO_SRV, RTLD_NOW | RTLD_NOLOAD), nullptr);
  // A fresh load must initialise the library again, shown by its type info still being served.
  scoop = CreateIEScoopOrThrow();  // loaded and initialised again
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(scoop->GetTypeInfo(0, 0, info.Put()), S_OK);
}

TEST_F(ServerTest, ClientHelperReportsWhyCreationFailed) {
  IIEScoop* scoop = reinterpret_cast<IIEScoop*>(0x1);
  // With nothing registered, creation fails on the ProgID with CO_E_CLASSSTRING and clears the out
  // pointer.
  EXPECT_EQ(CreateIEScoop(&scoop), CO_E_CLASSSTRING);  // nothing registered
  EXPECT_EQ(scoop, nullptr);
  try {
    CreateIEScoopOrThrow();
    ADD_FAILURE() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create IEScoop.IEScoop: Invalid class string");
    EXPECT_EQ(e.ErrorCode(), CO_E_CLASSSTRING);
  }
}

}  // namespace
}  // namespace scoop::server
