/*
 * Checks COM activation against a registry hive of the test's own, via PrivateHiveTest, which
 * points SCOOP_REGISTRY at a fresh file. The tests cover how a thread picks and keeps its
 * threading model, how GUIDs turn into text and back, and which HRESULT each kind of ProgID or
 * class lookup failure gives. The last test checks that external locks add and drop one reference
 * each. Threading tests run on a new std::thread so that no earlier initialisation on the main
 * thread affects them.
 */
#include "com/activation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "private_hive.h"

namespace scoop::com {
using namespace scoop::platform;
namespace {

namespace fs = std::filesystem;

// Its text form, {1234ABCD-0001-0002-0102-030405060708}, appears as literal keys and strings
// below: Data1 gives 1234ABCD, and the eight Data4 bytes give 0102 and 030405060708.
constexpr CLSID kClass{0x1234ABCD, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

// Creates the key path under HKEY_CLASSES_ROOT if needed and sets its unnamed default value. An
// ASSERT failure here returns only from this helper, not from the calling test.
void WriteValue(const std::string& key_path, const std::string& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key_path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The size passed is data.size() + 1 so the stored REG_SZ includes its terminating NUL.
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const uint8_t*>(data.c_str()),
                           static_cast<DWORD>(data.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

class ActivationTest : public PrivateHiveTest {
 protected:
  ActivationTest() : PrivateHiveTest("activation") {}
};

TEST_F(ActivationTest, ThreadsMustInitialiseAndKeepTheirModel) {
  // Preset to a non-null value so the check after join proves that the failed lookup cleared the
  // out pointer.
  void* object = reinterpret_cast<void*>(1);
  std::thread([&] {
    EXPECT_EQ(CoGetClassObject(kClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // A second CoInitialize on the same thread returns S_FALSE and needs its own CoUninitialize.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // The failed switch adds no count: the two uninitialise calls below are enough for the
    // multithreaded init to succeed.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
  // The lambda captured object by reference, so this reads what CoGetClassObject wrote on the
  // other thread.
  EXPECT_EQ(object, nullptr);
}

TEST_F(ActivationTest, GuidTextBothWays) {
  OLECHAR text[39];
  // 38 characters of text plus the NUL need all 39 slots; one slot fewer returns 0.
  ASSERT_EQ(StringFromGUID2(kClass, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{1234ABCD-0001-0002-0102-030405060708}");
  EXPECT_EQ(StringFromGUID2(kClass, text, 38), 0);
  CLSID back{};
  // Lower-case hex is accepted and yields the same CLSID.
  EXPECT_EQ(CLSIDFromString(u"{1234abcd-0001-0002-0102-030405060708}", &back), S_OK);
  EXPECT_EQ(back, kClass);
  // Each string is refused: empty, no braces, a last group one digit short, and a non-hex digit.
  for (const char16_t* bad :
       {u"", u"1234ABCD-0001-0002-0102-030405060708", u"{1234ABCD-0001-0002-0102-03040506070}",
        u"{1234ABCD-0001-0002-0102-03040506070Z}"}) {
    EXPECT_EQ(CLSIDFromString(bad, &back), CO_E_CLASSSTRING);
  }
}

TEST_F(ActivationTest, ActivationFailuresNameTheirCause) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Nothing.Here", &clsid), CO_E_CLASSSTRING);
  WriteValue("Broken.Prog\\Clsid", "not a guid");
  EXPECT_EQ(CLSIDFromProgID(u"Broken.Prog", &clsid), CO_E_CLASSSTRING);
  WriteValue("Good.Prog\\Clsid", "{1234ABCD-0001-0002-0102-030405060708}");
  // The ProgID is matched without regard to case.
  ASSERT_EQ(CLSIDFromProgID(u"good.prog", &clsid), S_OK);
  EXPECT_EQ(clsid, kClass);

  const std::string server_key = "CLSID\\{1234ABCD-0001-0002-0102-030405060708}\\InprocServer32";
  struct Case {
    const char* what;
    std::string path;  // "" leaves the class unregistered
    HRESULT hr;
  };
  // Order matters: the unregistered case must come first, because later cases leave their
  // InprocServer32 value behind and each WriteValue overwrites the previous path.
  const Case cases[] = {
      {"unregistered", "", REGDB_E_CLASSNOTREG},
      {"missing library", "Z:\\nonexistent\\server.so", CO_E_DLLNOTFOUND},
      {"unmapped drive", "Q:\\server.so", CO_E_DLLNOTFOUND},
      {"no server exports", WindowsPath(COM_FIXTURE_LIBRARY), CO_E_ERRORINDLL},
      {"no server exports, host path", COM_FIXTURE_LIBRARY, CO_E_ERRORINDLL},
  };
  for (const auto& c : cases) {
    if (!c.path.empty()) WriteValue(server_key, c.path);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoGetClassObject(kClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object),
              c.hr)
        << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
    // CoCreateInstance reports the same cause as CoGetClassObject for each case.
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), c.hr)
        << c.what;
  }
  CoFreeUnusedLibraries();  // a library without DllCanUnloadNow stays; nothing breaks
  CoUninitialize();
}

// Counts its references.
class Counted final : public IUnknown {
 public:
  // Release never deletes, so a stack object can be used, and count can be read directly.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override { return --count; }
  // Starts at 1, the reference the creator holds.
  ULONG count = 1;
};

// Each lock adds one reference (1 to 3), and each unlock with the last-unlock flag set drops one
// (3 to 1). An unlock with no lock left returns S_FALSE and leaves the count alone, so locks are
// tracked apart from the reference count.
TEST_F(ActivationTest, ExternalLocksHoldOneReferenceEach) {
  Counted object;
  EXPECT_EQ(CoLockObjectExternal(&object, 1, 1), S_OK);
  EXPECT_EQ(CoLockObjectExternal(&object, 1, 1), S_OK);
  EXPECT_EQ(object.count, 3u);
  EXPECT_EQ(CoLockObjectExternal(&object, 0, 1), S_OK);
  EXPECT_EQ(CoLockObjectExternal(&object, 0, 1), S_OK);
  EXPECT_EQ(object.count, 1u);
  EXPECT_EQ(CoLockObjectExternal(&object, 0, 1), S_FALSE);  // no lock left to drop
  EXPECT_EQ(object.count, 1u);
}

}  // namespace
}  // namespace scoop::com
