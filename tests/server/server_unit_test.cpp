// The server's parts linked directly: factories, error handling at the automation boundary and
// the factory's start-up checks, with object classes and type libraries made for the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/code_page.h"
#include "server/automation_factory.h"
#include "server/automation_object.h"
#include "server/iie_scoop.h"
#include "support/file_bytes.h"
#include "support/test_dir.h"
#include "ui/message_box.h"

namespace scoop::server {
using namespace scoop::platform;
namespace {

namespace fs = std::filesystem;
using namespace scoop::com;

// IDL text of the server's real type library; ServerWith copies it, whole or edited, into the
// test's folder.
const std::string kTypeLibSource = SCOOP_SOURCE_DIR "/src/server/nlw_auto_srv.idl";

// An automation object whose methods fail in the ways the boundary must handle. AddContent
// throws according to its first argument.
class Thrower final : public AutomationObject<IIEScoop> {
 public:
  using AutomationObject::AutomationObject;
  // SafeCall runs the lambda and turns whatever escapes into the method's result. The first test's
  // table gives the result and error record expected for each kind. A kind not listed here, such
  // as "none", throws nothing and gives S_OK.
  HRESULT AddContent(BSTR kind, BSTR, BSTR, BSTR) override {
    // Copied out of the BSTR before the lambda, which captures it by reference and compares it
    // with plain u16 literals.
    std::u16string which(BstrView(kind));
    return SafeCall([&] {
      if (which == u"ole") throw EOleSysError("Disk \"full\"", MakeHresult(0x80070070), 9);
      if (which == u"ole-success") throw EOleSysError("odd", S_FALSE);
      if (which == u"plain") throw Exception("Text exceeds memo capacity", 33);
      if (which == u"std") throw std::runtime_error("\xE4\xB8\xAD");
      if (which == u"other") throw 42;
    });
  }
  HRESULT AddLink(BSTR, BSTR) override { return S_OK; }

  // Creation hook held by the ObjectClass; the second test swaps it for one that throws.
  static ComObjectBase* Create(ObjectFactory* f, IUnknown* outer) { return new Thrower(f, outer); }
  // The factory makes this interface check at start-up. The third test replaces it with one that
  // answers false for every IID, and expects "Dispatch interface missing".
  static bool Implements(REFIID iid) { return iid == IID_IIEScoop || iid == IID_IDispatch; }
};

// TThrower is the class name that the factory's start-up errors quote.
const ObjectClass kThrower{"TThrower", &Thrower::Create, &Thrower::Implements};

class ServerUnitTest : public ::testing::Test {
 protected:
  // Clears the message box log so boxes from an earlier test are not counted here.
  void SetUp() override { ui::ClearMessageBoxLog(); }

  // A server whose type library is source text.
  std::unique_ptr<ServerModule> ServerWith(const std::string& source) {
    // Every call writes the same lib.idl in the test's folder, replacing what an earlier call
    // wrote.
    std::string path = (dir_ / "lib.idl").string();
    testing::WriteFileBytes(path, source);
    return std::make_unique<ServerModule>("Z:\\x\\NlwAutoSrv.so", path);
  }

  // Declared before dir_, whose initializer reads temp_.path(); members are initialized in
  // declaration order.
  testing::TestDir temp_;
  const fs::path dir_ = temp_.path();
};

TEST_F(ServerUnitTest, MethodErrorsBecomeResultsWithErrorRecords) {
  auto server = ServerWith(testing::ReadFileBytes(kTypeLibSource));
  // AutomationFactory takes no names, unlike ObjectFactory in the last test. So the ProgId, class
  // name and description checked next are expected from the type library's entry for
  // CLSID_IEScoop.
  auto* factory = new AutomationFactory(server.get(), kThrower, CLSID_IEScoop,
                                        Instancing::kMultiple, ThreadingModel::kApartment);
  EXPECT_EQ(factory->ProgId(), "IEScoop.IEScoop");
  EXPECT_EQ(factory->ClassName(), "IEScoop");
  EXPECT_EQ(factory->Description(), "IEScoop Object");
  // ErrorIid is the GUID later found in every error record; GUID_NULL means no event interface is
  // expected.
  EXPECT_EQ(factory->ErrorIid(), IID_IIEScoop);
  EXPECT_EQ(factory->EventIid(), GUID_NULL);
  ComPtr<IIEScoop> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IIEScoop, object.PutVoid()), S_OK);

  struct Case {
    const char16_t* kind;
    HRESULT hr;
    bool record;
    std::u16string description;
    DWORD help_context;
  };
  // Each case gives the expected result, whether the thread is left an error record, and that
  // record's description and help context. S_FALSE thrown in an EOleSysError comes back as
  // E_UNEXPECTED, and the narrow std::runtime_error text arrives as UTF-16.
  const Case cases[] = {
      {u"ole", MakeHresult(0x80070070), true, u"Disk \"full\"", 9},
      {u"ole-success", E_UNEXPECTED, true, u"odd", 0},
      {u"plain", E_UNEXPECTED, true, u"Text exceeds memo capacity", 33},
      {u"std", E_UNEXPECTED, true, u"\u4E2D", 0},
      {u"other", E_UNEXPECTED, false, u"", 0},
      {u"none", S_OK, false, u"", 0},
  };
  for (const auto& c : cases) {
    // Clears the thread's error record so one left by the previous case cannot pass this case's
    // check.
    SetErrorInfo(0, nullptr);
    Bstr kind(c.kind);
    EXPECT_EQ(object->AddContent(kind.Get(), nullptr, nullptr, nullptr), c.hr);
    ComPtr<IErrorInfo> record;
    // GetErrorInfo answers S_FALSE when the thread holds no record, as expected for a thrown int
    // and for no throw at all.
    ASSERT_EQ(GetErrorInfo(0, record.Put()), c.record ? S_OK : S_FALSE);
    if (!c.record) continue;
    GUID guid;
    record->GetGUID(&guid);
    EXPECT_EQ(guid, IID_IIEScoop);
    Bstr source, description, help_file;
    record->GetSource(source.Put());
    record->GetDescription(description.Put());
    record->GetHelpFile(help_file.Put());
    // Preset to a value no case expects, so a getter that wrote nothing would fail the check.
    DWORD context = 1234;
    record->GetHelpContext(&context);
    // The record's source is the factory's ProgId.
    EXPECT_EQ(source.View(), u"IEScoop.IEScoop");
    EXPECT_EQ(description.View(), c.description);
    EXPECT_EQ(help_file.Get(), nullptr);
    EXPECT_EQ(context, c.help_context);
  }

  // A late-bound caller sees the same failure as an exception with the record's texts.
  VARIANT args[4];
  // All four arguments are strings; only args[3] gets text below.
  for (auto& a : args) {
    VariantInit(&a);
    a.vt = VT_BSTR;
  }
  args[3].bstrVal = SysAllocString(u"plain");  // Htmlstr: arguments come last first
  // Four positional arguments and no named ones.
  DISPPARAMS params{args, nullptr, 4, 0};
  EXCEPINFO excep{};
  UINT arg_error = 0;
  // Through IDispatch the same throw becomes DISP_E_EXCEPTION. The record's fields are copied into
  // excep, with the thrown kind's result in scode.
  EXPECT_EQ(object->Invoke(kDispidAddContent, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                           &excep, &arg_error),
            DISP_E_EXCEPTION);
  EXPECT_EQ(BstrView(excep.bstrSource), u"IEScoop.IEScoop");
  EXPECT_EQ(BstrView(excep.bstrDescription), u"Text exceeds memo capacity");
  EXPECT_EQ(excep.dwHelpContext, 33u);
  EXPECT_EQ(excep.scode, E_UNEXPECTED);
  // The caller frees the strings Invoke put into excep.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  VariantClear(&args[3]);
  // Releasing the last reference must leave the server counting no objects.
  object.Reset();
  EXPECT_EQ(server->ObjectCount(), 0);
}

TEST_F(ServerUnitTest, CreationErrorsAreShownInTheAutomationErrorBox) {
  auto server = ServerWith(testing::ReadFileBytes(kTypeLibSource));
  // Static so the captureless lambda below, which becomes a plain function pointer for
  // ObjectClass::create, can read it.
  static std::string message;
  ObjectClass failing = kThrower;
  failing.create = [](ObjectFactory*, IUnknown*) -> ComObjectBase* { throw Exception(message); };
  auto* factory = new AutomationFactory(server.get(), failing, CLSID_IEScoop, Instancing::kMultiple,
                                        ThreadingModel::kApartment);
  struct Case {
    std::string message;
    bool show;
    std::string shown;  // "" when no box
  };
  // The shown text gains a final stop unless it already ends with "." or "!". For example, "Cannot
  // open file C:\x" becomes "Cannot open file C:\x.", an empty message stays empty, and with
  // errors hidden no box appears.
  const Case cases[] = {
      {"Cannot open file C:\\x", true, "Cannot open file C:\\x."},
      {"Already ends with a stop.", true, "Already ends with a stop."},
      {"Ends with a bang!", true, "Ends with a bang!"},  // "!" sorts before "."
      {"\xE4\xB8\xAD\xE6\x96\x87", true, "\xE4\xB8\xAD\xE6\x96\x87."},
      {"", true, ""},
      {"Hidden", false, ""},
  };
  for (const auto& c : cases) {
    message = c.message;
    factory->SetShowErrors(c.show);
    ui::ClearMessageBoxLog();
    // Preset to non-null so the check below sees CreateInstance clear it on failure.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IIEScoop, &object), E_UNEXPECTED);
    EXPECT_EQ(object, nullptr);
    auto log = ui::MessageBoxLog();
    if (!c.show) {
      EXPECT_TRUE(log.empty());
      continue;
    }
    ASSERT_EQ(log.size(), 1u) << c.message;
    EXPECT_EQ(log[0].text, c.shown);
    EXPECT_EQ(log[0].caption, "Automation Error");
    EXPECT_EQ(log[0].icon, ui::MessageIcon::kStop);
    EXPECT_EQ(log[0].buttons, ui::MessageButtons::kOk);
  }
  EXPECT_EQ(server->ObjectCount(), 0);
}

TEST_F(ServerUnitTest, FactoryChecksTheClassAgainstItsTypeLibrary) {
  const std::string good = testing::ReadFileBytes(kTypeLibSource);
  // Edits the first occurrence of from; it must occur, or std::string::replace throws
  // std::out_of_range.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  ObjectClass without_dispatch = kThrower;
  without_dispatch.implements = [](REFIID) { return false; };
  struct Case {
    const char* what;
    std::string source;  // "" for a type library file that does not exist
    const ObjectClass* object_class;
    std::string message;
  };
  const Case cases[] = {
      {"class missing", replace("4C2B9E17-6A3D", "4C2B9E18-6A3D"), &kThrower,
       "Type information missing for class TThrower"},
      {"no default interface", replace("[default] interface", "interface"), &kThrower,
       "Incorrect type information for class TThrower"},
      {"class lacks the interface", good, &without_dispatch,
       "Dispatch interface missing from class TThrower"},
      {"damaged library", good.substr(0, 200), &kThrower, "Old format or invalid type library"},
      {"no library", "", &kThrower, "Error loading type library/DLL"},
  };
  for (const auto& c : cases) {
    // An empty source points the server at none.idl, which is never written.
    auto server = c.source.empty()
                      ? std::make_unique<ServerModule>("Z:\\x", (dir_ / "none.idl").string())
                      : ServerWith(c.source);
    try {
      new AutomationFactory(server.get(), *c.object_class, CLSID_IEScoop, Instancing::kMultiple,
                            ThreadingModel::kApartment);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EOleError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
    EXPECT_TRUE(server->Factories().Empty()) << c.what << ": a failed factory stays listed";
  }
}

TEST_F(ServerUnitTest, FactoryListIsNewestFirstAndFindsByClass) {
  ServerModule server("Z:\\x", (dir_ / "none.idl").string());
  const CLSID a{1, 0, 0, {}}, b{2, 0, 0, {}}, c{3, 0, 0, {}};
  auto* fa = new ObjectFactory(&server, kThrower, a, "A", "", Instancing::kMultiple,
                               ThreadingModel::kApartment);
  auto* fb = new ObjectFactory(&server, kThrower, b, "B", "", Instancing::kInternal,
                               ThreadingModel::kApartment);
  auto* fc = new ObjectFactory(&server, kThrower, c, "C", "", Instancing::kMultiple,
                               ThreadingModel::kSingle);
  std::string order;
  server.Factories().ForEach([&](ObjectFactory* f) { order += f->ClassName(); });
  // Made in the order A, B, C and listed newest first.
  EXPECT_EQ(order, "CBA");
  EXPECT_EQ(server.Factories().Find(b), fb);
  EXPECT_EQ(server.Factories().Find(CLSID{4, 0, 0, {}}), nullptr);
  // Deleting a factory takes it out of the list.
  delete fb;
  order.clear();
  server.Factories().ForEach([&](ObjectFactory* f) { order += f->ClassName(); });
  EXPECT_EQ(order, "CA");
  // The count is shared: fa's AddRef makes it 1, fc's makes it 2, and the two Releases bring
  // FactoryCount back to 0.
  EXPECT_EQ(fa->AddRef(), 1u);
  EXPECT_EQ(fc->AddRef(), 2u);  // one count for all of the server's factories
  fa->Release();
  fc->Release();
  EXPECT_EQ(server.FactoryCount(), 0);
}

}  // namespace
}  // namespace scoop::server
