/*
 * Loads the fixture type library from two sources, a shared library's resource and the IDL text,
 * and checks both describe the same library, interface and class. Further tests check
 * case-insensitive name lookup, IDL refused with a message naming the cause, the module resource
 * reader refusing damaged files, and type library registration writing and removing its keys in a
 * registry hive of the test's own.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "com/module_resource.h"
#include "com/type_info.h"
#include "platform/code_page.h"
#include "platform/registry.h"
#include "private_hive.h"
#include "support/file_bytes.h"
#include "support/test_dir.h"

namespace scoop::com {
using namespace scoop::platform;
namespace {

namespace fs = std::filesystem;

// These three must equal the uuids in the fixture IDL; they differ only in their first field.
// Their text forms appear in the registry keys checked below.
constexpr GUID kLibId{0x6B0C2A11, 0x3D4E, 0x4F50, {0x8A, 0x61, 0x72, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};
constexpr GUID kICalc{0x6B0C2A12, 0x3D4E, 0x4F50, {0x8A, 0x61, 0x72, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};
constexpr GUID kCalc{0x6B0C2A13, 0x3D4E, 0x4F50, {0x8A, 0x61, 0x72, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};

// On failure it returns an empty pointer, which callers must check.
ComPtr<ITypeLib> Load(const std::string& path) {
  ComPtr<ITypeLib> lib;
  std::u16string wide = AnsiToWide(path);
  EXPECT_EQ(LoadTypeLib(wide.c_str(), lib.Put()), S_OK) << path;
  return lib;
}

// MEMBERID_NIL asks for the type's own name; a member id asks for that member's name. The other
// documentation outputs are not requested.
std::u16string Name(ITypeInfo* info, MEMBERID memid = MEMBERID_NIL) {
  Bstr name;
  info->GetDocumentation(memid, name.Put(), nullptr, nullptr, nullptr);
  return std::u16string(name.View());
}

// The same library read from a shared library's resource and from the source file.
class TypeLibraryTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TypeLibraryTest, DescribesLibraryInterfaceAndClass) {
  ComPtr<ITypeLib> lib = Load(GetParam());
  ASSERT_TRUE(lib);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, kLibId);
  EXPECT_EQ(attr->wMajorVerNum, 2);
  EXPECT_EQ(attr->wMinorVerNum, 10);
  EXPECT_EQ(attr->lcid, 0x0409u);
  EXPECT_EQ(attr->syskind, SYS_WIN32);
  lib->ReleaseTLibAttr(attr);
  Bstr name, doc, help_file;
  ASSERT_EQ(lib->GetDocumentation(-1, name.Put(), doc.Put(), nullptr, help_file.Put()), S_OK);
  EXPECT_EQ(name.View(), u"CalcLib");
  EXPECT_EQ(doc.View(), u"Calculator Library");
  EXPECT_EQ(help_file.Get(), nullptr);
  // Index 0 is ICalc and index 1 the coclass; index 2 is out of range, as the last check shows.
  ASSERT_EQ(lib->GetTypeInfoCount(), 2u);

  ComPtr<ITypeInfo> calc_intf;
  ASSERT_EQ(lib->GetTypeInfo(0, calc_intf.Put()), S_OK);
  EXPECT_EQ(Name(calc_intf.Get()), u"ICalc");
  TYPEATTR* type = nullptr;
  ASSERT_EQ(calc_intf->GetTypeAttr(&type), S_OK);
  EXPECT_EQ(type->guid, kICalc);
  EXPECT_EQ(type->typekind, TKIND_DISPATCH);
  EXPECT_EQ(type->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
  EXPECT_EQ(type->cFuncs, 5);
  EXPECT_EQ(type->cImplTypes, 1);
  calc_intf->ReleaseTypeAttr(type);

  // It derives from the standard library's IDispatch.
  HREFTYPE ref = 0;
  ASSERT_EQ(calc_intf->GetRefTypeOfImplType(0, &ref), S_OK);
  ComPtr<ITypeInfo> base;
  ASSERT_EQ(calc_intf->GetRefTypeInfo(ref, base.Put()), S_OK);
  EXPECT_EQ(Name(base.Get()), u"IDispatch");
  ComPtr<ITypeLib> stdole;
  ASSERT_EQ(base->GetContainingTypeLib(stdole.Put(), nullptr), S_OK);
  ASSERT_EQ(stdole->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_STDOLE2);
  EXPECT_EQ(attr->wMajorVerNum, 2);
  stdole->ReleaseTLibAttr(attr);

  // Methods: table slots after IDispatch's seven; no return value through Invoke.
  struct Func {
    UINT index;
    MEMBERID memid;
    INVOKEKIND kind;
    int params;
    VARTYPE result;
    int slot;
  };
  // get and put of Total share memid 3. The getters have no parameters left; their out pointer
  // shows as the result type instead. oVft counts bytes, so with 8-byte pointers slot 7 gives 56.
  const Func funcs[] = {{0, 1, INVOKE_FUNC, 3, VT_VOID, 7},
                        {1, 2, INVOKE_FUNC, 2, VT_VOID, 8},
                        {2, 3, INVOKE_PROPERTYGET, 0, VT_I4, 9},
                        {3, 3, INVOKE_PROPERTYPUT, 1, VT_VOID, 10},
                        {4, 7, INVOKE_FUNC, 0, VT_BSTR, 11}};
  for (const auto& f : funcs) {
    FUNCDESC* desc = nullptr;
    ASSERT_EQ(calc_intf->GetFuncDesc(f.index, &desc), S_OK);
    EXPECT_EQ(desc->memid, f.memid);
    EXPECT_EQ(desc->invkind, f.kind);
    EXPECT_EQ(desc->cParams, f.params);
    EXPECT_EQ(desc->elemdescFunc.tdesc.vt, f.result);
    EXPECT_EQ(desc->oVft, static_cast<int>(f.slot * sizeof(void*)));
    calc_intf->ReleaseFuncDesc(desc);
  }
  FUNCDESC* join = nullptr;
  ASSERT_EQ(calc_intf->GetFuncDesc(0, &join), S_OK);
  EXPECT_EQ(join->lprgelemdescParam[0].tdesc.vt, VT_BSTR);
  EXPECT_EQ(join->lprgelemdescParam[1].tdesc.vt, VT_I4);
  EXPECT_EQ(join->lprgelemdescParam[2].tdesc.vt, VT_BOOL);
  // Only upper carries the in flag.
  EXPECT_EQ(join->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FIN);
  calc_intf->ReleaseFuncDesc(join);
  Bstr help;
  // memid 1 is Join; the second output is its doc string.
  calc_intf->GetDocumentation(1, nullptr, help.Put(), nullptr, nullptr);
  EXPECT_EQ(help.View(), u"Joins a text count times");

  ComPtr<ITypeInfo> calc_class;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(kCalc, calc_class.Put()), S_OK);
  ASSERT_EQ(calc_class->GetTypeAttr(&type), S_OK);
  EXPECT_EQ(type->typekind, TKIND_COCLASS);
  EXPECT_EQ(type->wTypeFlags, TYPEFLAG_FCANCREATE);
  calc_class->ReleaseTypeAttr(type);
  int32_t flags = 0;
  ASSERT_EQ(calc_class->GetImplTypeFlags(0, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
  ASSERT_EQ(calc_class->GetRefTypeOfImplType(0, &ref), S_OK);
  ComPtr<ITypeInfo> default_intf;
  ASSERT_EQ(calc_class->GetRefTypeInfo(ref, default_intf.Put()), S_OK);
  // The default interface resolves to the same ITypeInfo object as index 0, not a second copy.
  EXPECT_EQ(default_intf.Get(), calc_intf.Get());
  // The class implements a single interface, so index 1 does not exist.
  EXPECT_EQ(calc_class->GetImplTypeFlags(1, &flags), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(lib->GetTypeInfo(2, calc_class.Put()), TYPE_E_ELEMENTNOTFOUND);
}

// The fixture library and the IDL file it is built from, so both loaders must agree.
INSTANTIATE_TEST_SUITE_P(Sources, TypeLibraryTest,
                         ::testing::Values(COM_FIXTURE_LIBRARY, COM_FIXTURE_IDL));

TEST(TypeInfoNamesTest, NamesMapToIdsWithoutRegardToCase) {
  ComPtr<ITypeLib> lib = Load(COM_FIXTURE_IDL);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(kICalc, info.Put()), S_OK);
  struct Case {
    std::vector<std::u16string> names;
    HRESULT hr;
    std::vector<MEMBERID> ids;
  };
  // Names after the first are parameters of the first: "Count" and "upper" get their positions 1
  // and 2. An unknown name gets DISPID_UNKNOWN while known ones are still filled; an unknown
  // method leaves all unknown.
  const Case cases[] = {
      {{u"join"}, S_OK, {1}},
      {{u"JOIN", u"Count", u"upper"}, S_OK, {1, 1, 2}},
      {{u"Last"}, S_OK, {7}},
      {{u"Join", u"nope"}, DISP_E_UNKNOWNNAME, {1, DISPID_UNKNOWN}},
      {{u"Missing", u"text"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN, DISPID_UNKNOWN}},
  };
  for (const auto& c : cases) {
    std::vector<OLECHAR*> names;
    for (const auto& n : c.names) names.push_back(const_cast<OLECHAR*>(n.c_str()));
    // Prefilled with 12345 so the check proves every slot was written.
    std::vector<MEMBERID> ids(names.size(), 12345);
    EXPECT_EQ(
        DispGetIDsOfNames(info.Get(), names.data(), static_cast<UINT>(names.size()), ids.data()),
        c.hr);
    EXPECT_EQ(ids, c.ids);
  }
  BSTR names[4] = {};
  UINT count = 0;
  // For memid 1 the names are the method then its three parameters, four in all.
  ASSERT_EQ(info->GetNames(1, names, 4, &count), S_OK);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(BstrView(names[0]), u"Join");
  EXPECT_EQ(BstrView(names[3]), u"upper");
  for (BSTR n : names) SysFreeString(n);
}

TEST(TypeLibrarySourceTest, MalformedSourcesAreRefusedWithTheirLine) {
  const std::string good = testing::ReadFileBytes(COM_FIXTURE_IDL);
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLibFromText(good, lib.Put()), S_OK);
  struct Case {
    std::string text;
    std::string error;  // a part of the message
  };
  // Each from string must occur in the fixture text; replaces its first occurrence only.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const Case cases[] = {
      {"", "no library"},
      {replace("uuid(6B0C2A11-3D4E", "uuid(6B0C2A1-3D4E"), "line 4: malformed uuid"},
      {replace("version(2.10)", "version(2.x)"), "malformed version"},
      {replace("importlib(\"stdole2.tlb\");", ""), "IDispatch needs importlib"},
      {replace("[id(2)] ", ""), "Fail has no id"},
      {replace("[id(7)]", "[id(1)]"), "duplicate id"},
      {replace("long count", "double count"), "unsupported type double"},
      {replace("dual,", "dual, licensed,"), "unsupported attribute licensed"},
      {replace("[default] interface ICalc;", "[default] interface IOther;"),
       "unknown interface IOther"},
      {replace("HRESULT Join", "long Join"), "methods return HRESULT"},
      {good.substr(0, good.size() / 2), ""},
      {replace("\"Calculator Library\"", "\"Calculator Library"), "line"},
  };
  for (const auto& c : cases) {
    std::string error;
    // Every malformed source gives TYPE_E_UNSUPFORMAT and leaves lib empty.
    EXPECT_EQ(LoadTypeLibFromText(c.text, lib.Put(), &error), TYPE_E_UNSUPFORMAT) << c.error;
    EXPECT_FALSE(lib);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(ModuleResourceTest, FindsResourcesInTheLibraryFileAndRejectsDamage) {
  std::string error;
  // The NOTES resource with id 7 holds the bytes of resource_fixture.c, compared below.
  auto notes = ReadModuleResource(COM_FIXTURE_LIBRARY, "NOTES", 7, &error);
  ASSERT_TRUE(notes) << error;
  std::string source = COM_FIXTURE_LIBRARY;
  EXPECT_EQ(*notes, testing::ReadFileBytes(SCOOP_SOURCE_DIR "/tests/com/resource_fixture.c"));
  EXPECT_EQ(ReadModuleResource(COM_FIXTURE_LIBRARY, "NOTES", 8, &error), std::nullopt);
  EXPECT_NE(error.find("no resource NOTES 8"), std::string::npos) << error;

  testing::TestDir temp;
  const fs::path dir = temp.path();
  std::string whole = testing::ReadFileBytes(COM_FIXTURE_LIBRARY);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // A non-library file, a third of the real one, and just its first 64 bytes.
  const Case cases[] = {
      {"not_elf.so", "just text, not a library"},
      {"truncated.so", whole.substr(0, whole.size() / 3)},
      {"header_only.so", whole.substr(0, 64)},
  };
  for (const auto& c : cases) {
    std::string path = (dir / c.name).string();
    testing::WriteFileBytes(path, c.bytes);
    EXPECT_EQ(ReadModuleResource(path, "TYPELIB", 1, &error), std::nullopt) << c.name;
    // The error message names the damaged file's path.
    EXPECT_NE(error.find(path), std::string::npos) << error;
    ComPtr<ITypeLib> lib;
    std::u16string wide = AnsiToWide(path);
    // Only a failing HRESULT is required, not a particular one.
    EXPECT_LT(LoadTypeLib(wide.c_str(), lib.Put()), 0) << c.name;
  }
  std::u16string missing = AnsiToWide((dir / "missing.so").string());
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadTypeLib(missing.c_str(), lib.Put()), TYPE_E_CANTLOADLIBRARY);
}

class TypeLibRegistrationTest : public PrivateHiveTest {
 protected:
  TypeLibRegistrationTest() : PrivateHiveTest("typelib_reg") {}
};

TEST_F(TypeLibRegistrationTest, RegistersAndRemovesLibraryAndInterfaceKeys) {
  ComPtr<ITypeLib> lib = Load(COM_FIXTURE_LIBRARY);
  // Another library's interface stays when this one goes.
  HKEY key = nullptr;
  // A key of another library that unregistering this one must leave in place.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Interface\\{OTHER}\\TypeLib", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Length 4 covers "{X}" and its NUL.
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const uint8_t*>("{X}"), 4);
  RegCloseKey(key);

  ASSERT_EQ(RegisterTypeLib(lib.Get(), u"Z:\\opt\\calc.so", u"Z:\\opt\\"), S_OK);
  // Version 2.10 is written as "2.a": the minor number in hex.
  const std::string libkey = "TypeLib\\{6B0C2A11-3D4E-4F50-8A61-72B3C4D5E6F7}\\2.a";
  const std::string intf = "Interface\\{6B0C2A12-3D4E-4F50-8A61-72B3C4D5E6F7}";
  EXPECT_EQ(RegistryReadString(libkey), "Calculator Library");
  // Locale 0x0409 becomes the subkey "409", and SYS_WIN32 the subkey "win32".
  EXPECT_EQ(RegistryReadString(libkey + "\\409\\win32"), "Z:\\opt\\calc.so");
  EXPECT_EQ(RegistryReadString(libkey + "\\FLAGS"), "0");
  EXPECT_EQ(RegistryReadString(libkey + "\\HELPDIR"), "Z:\\opt\\");
  EXPECT_EQ(RegistryReadString(intf), "ICalc");
  EXPECT_EQ(RegistryReadString(intf + "\\ProxyStubClsid32"),
            "{00020424-0000-0000-C000-000000000046}");
  EXPECT_EQ(RegistryReadString(intf + "\\TypeLib"), "{6B0C2A11-3D4E-4F50-8A61-72B3C4D5E6F7}");
  EXPECT_EQ(RegistryReadString(intf + "\\TypeLib", "Version"), "2.a");

  EXPECT_EQ(UnRegisterTypeLib(kLibId, 2, 10, 0x409, SYS_WIN32), S_OK);
  EXPECT_EQ(RegistryReadString(libkey), std::nullopt);
  EXPECT_EQ(RegistryReadString(intf), std::nullopt);
  // The whole library GUID key is gone, not only its version subkey.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "TypeLib\\{6B0C2A11-3D4E-4F50-8A61-72B3C4D5E6F7}", 0,
                          KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegistryReadString("Interface\\{OTHER}\\TypeLib"), "{X}");
  // Nothing registered any more.
  EXPECT_EQ(UnRegisterTypeLib(kLibId, 2, 10, 0x409, SYS_WIN32), TYPE_E_REGISTRYACCESS);
}

}  // namespace
}  // namespace scoop::com
