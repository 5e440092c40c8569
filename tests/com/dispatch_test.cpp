/*
 * Exercises the standard late-bound dispatch, DispGetIDsOfNames and DispInvoke, driven by ICalc's
 * type info loaded from the fixture IDL. Calc implements ICalc's methods and forwards its
 * IDispatch members to those helpers. The fixture loads the library in SetUp, builds arguments in
 * reverse as DISPPARAMS expects, and calls Invoke. The tests cover argument conversion, property
 * put and get, calls refused before reaching the method, and how an error record set by the method
 * becomes an EXCEPINFO.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "com/error_info.h"
#include "com/type_info.h"
#include "platform/code_page.h"

namespace scoop::com {
using namespace scoop::platform;
namespace {

// Must equal the interface uuid in the fixture IDL, or GetTypeInfoOfGuid in SetUp fails.
constexpr GUID kICalc{0x6B0C2A12, 0x3D4E, 0x4F50, {0x8A, 0x61, 0x72, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};

// The fixture library's interface, in its table order.
class ICalc : public IDispatch {
 public:
  // Declaration order fixes the table slots noted: IUnknown's three and IDispatch's four methods
  // come first, so Join is slot 7.
  virtual HRESULT Join(BSTR text, int32_t count, VARIANT_BOOL upper) = 0;  // 7
  virtual HRESULT Fail(BSTR message, int32_t status) = 0;                  // 8
  virtual HRESULT get_Total(int32_t* value) = 0;                           // 9
  virtual HRESULT put_Total(int32_t value) = 0;                            // 10
  virtual HRESULT get_Last(BSTR* value) = 0;                               // 11
};

// A plain object whose IDispatch goes through the standard dispatch.
class Calc final : public ICalc {
 public:
  // info_ is borrowed, not owned; the fixture's info_ keeps it alive.
  explicit Calc(ITypeInfo* info) : info_(info) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  // Fixed counts: the fixture's unique_ptr alone decides the object's lifetime.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // The interface id and locale are ignored; lookup goes only through the type info.
  HRESULT GetIDsOfNames(REFIID, OLECHAR** names, UINT count, LCID, DISPID* ids) override {
    return DispGetIDsOfNames(info_, names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* arg_error) override {
    // Passes this as the object whose method table DispInvoke calls into.
    return DispInvoke(this, info_, id, flags, params, result, excep, arg_error);
  }

  // Repeats text count times; a count of zero or less leaves last_ empty. Upper-casing shifts only
  // ASCII a to z down by 32, so "ab" with count 3 and upper set gives "ABABAB". calls_ counts each
  // call that reached here.
  HRESULT Join(BSTR text, int32_t count, VARIANT_BOOL upper) override {
    last_.clear();
    for (int32_t i = 0; i < count; ++i) last_ += BstrView(text);
    if (upper) {
      for (auto& c : last_) c = (c >= u'a' && c <= u'z') ? c - 32 : c;
    }
    ++calls_;
    return S_OK;
  }
  // With a message, sets this thread's error record (source "Calc.Calc", help context 5) before
  // returning status unchanged, so status 0 succeeds yet leaves a record set. A null message sets
  // no record.
  HRESULT Fail(BSTR message, int32_t status) override {
    if (message != nullptr) {
      ComPtr<ICreateErrorInfo> create;
      CreateErrorInfo(create.Put());
      create->SetSource(u"Calc.Calc");
      create->SetDescription(message);
      create->SetHelpContext(5);
      ComPtr<IErrorInfo> record;
      create->QueryInterface(IID_IErrorInfo, record.PutVoid());
      SetErrorInfo(0, record.Get());
    }
    return status;
  }
  HRESULT get_Total(int32_t* value) override {
    *value = total_;
    return S_OK;
  }
  HRESULT put_Total(int32_t value) override {
    total_ = value;
    return S_OK;
  }
  HRESULT get_Last(BSTR* value) override {
    *value = SysAllocStringLen(last_.data(), static_cast<UINT>(last_.size()));
    return S_OK;
  }

  // Public so tests can read what the methods stored.
  std::u16string last_;
  int32_t total_ = 0;
  int calls_ = 0;

 private:
  ITypeInfo* info_;
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The IDL path is converted to UTF-16 because LoadTypeLib takes a wide string.
    std::u16string path = AnsiToWide(COM_FIXTURE_IDL);
    ASSERT_EQ(LoadTypeLib(path.c_str(), lib_.Put()), S_OK);
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(kICalc, info_.Put()), S_OK);
    // Declared after info_, calc_ is destroyed before it, so the borrowed pointer never outlives
    // the type info.
    calc_ = std::make_unique<Calc>(info_.Get());
  }
  void TearDown() override {
    // args_ owns the BSTRs made by Str, so they are freed here.
    for (auto& v : args_) VariantClear(&v);
  }

  // Arguments in call order; stored last first, as callers pass them.
  void Args(std::initializer_list<VARIANT> in_order) {
    for (auto& v : args_) VariantClear(&v);
    args_.assign(in_order.begin(), in_order.end());
    std::reverse(args_.begin(), args_.end());
  }
  HRESULT Call(DISPID id, WORD flags = DISPATCH_METHOD, VARIANT* result = nullptr,
               EXCEPINFO* excep = nullptr, UINT* arg_error = nullptr, DISPID* named = nullptr,
               UINT named_count = 0) {
    // DISPPARAMS field order is arguments, named ids, argument count, named count.
    DISPPARAMS params{args_.data(), named, static_cast<UINT>(args_.size()), named_count};
    // Always passes GUID_NULL and locale 0.
    return calc_->Invoke(id, GUID_NULL, 0, flags, &params, result, excep, arg_error);
  }

  // The returned VARIANT owns its string; whoever holds it must clear it.
  static VARIANT Str(const char16_t* s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
  }
  static VARIANT Int(int32_t n) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
  }
  static VARIANT Bool(bool b) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
  }

  ComPtr<ITypeLib> lib_;
  ComPtr<ITypeInfo> info_;
  std::unique_ptr<Calc> calc_;
  std::vector<VARIANT> args_;
};

TEST_F(DispatchTest, CallsTheTableMethodWithConvertedArguments) {
  // "3" is converted to the long count 3, and Int(1) to a true VARIANT_BOOL, giving "ABABAB".
  Args({Str(u"ab"), Str(u"3"), Int(1)});  // count as text, upper as a number
  // Preset to a long so the check below proves Invoke emptied it.
  VARIANT result = Int(99);
  ASSERT_EQ(Call(1, DISPATCH_METHOD, &result), S_OK);
  EXPECT_EQ(calc_->last_, u"ABABAB");
  EXPECT_EQ(result.vt, VT_EMPTY);  // a method without a return value

  // The number 7 becomes the text "7", joined twice.
  Args({Int(7), Int(2), Bool(false)});  // text as a number
  ASSERT_EQ(Call(1), S_OK);
  EXPECT_EQ(calc_->last_, u"77");

  Args({Int(41)});
  // A property put needs its one argument named by this id, the DISPID for the assigned value.
  DISPID put_id = -3;  // the assigned value
  ASSERT_EQ(Call(3, DISPATCH_PROPERTYPUT, nullptr, nullptr, nullptr, &put_id, 1), S_OK);
  EXPECT_EQ(calc_->total_, 41);
  Args({});
  // Asking for get or method together finds the property getter for id 3.
  ASSERT_EQ(Call(3, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 41);
  // The BSTR from get_Last now belongs to result and is freed by the VariantClear below.
  ASSERT_EQ(Call(7, DISPATCH_METHOD, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(BstrView(result.bstrVal), u"77");
  VariantClear(&result);
}

TEST_F(DispatchTest, RefusesCallsThatDoNotFitTheMember) {
  struct Case {
    const char* what;
    DISPID id;
    WORD flags;
    // Takes the first args of the four values built per case; for Join, three is the right number.
    int args;  // how many valid arguments for Join to pass
    HRESULT hr;
  };
  // Id 4 lies between the used ids 1, 2, 3 and 7, so it names no member; a method asked for as a
  // property is not found either.
  const Case cases[] = {
      {"unknown id", 2000, DISPATCH_METHOD, 3, DISP_E_MEMBERNOTFOUND},
      {"id of no member", 4, DISPATCH_METHOD, 0, DISP_E_MEMBERNOTFOUND},
      {"method called as property", 1, DISPATCH_PROPERTYGET, 3, DISP_E_MEMBERNOTFOUND},
      {"property assigned to a method", 1, DISPATCH_PROPERTYPUT, 3, DISP_E_MEMBERNOTFOUND},
      {"too few", 1, DISPATCH_METHOD, 2, DISP_E_BADPARAMCOUNT},
      {"none", 1, DISPATCH_METHOD, 0, DISP_E_BADPARAMCOUNT},
      {"too many", 1, DISPATCH_METHOD, 4, DISP_E_BADPARAMCOUNT},
  };
  for (const auto& c : cases) {
    std::vector<VARIANT> all = {Str(u"x"), Int(1), Bool(true), Int(4)};
    // The unused values are cleared before resizing so their strings are not leaked.
    for (int i = c.args; i < 4; ++i) VariantClear(&all[i]);
    all.resize(c.args);
    for (auto& v : args_) VariantClear(&v);  // the previous case's arguments
    // Copied in reverse, the order DISPPARAMS holds arguments.
    args_.assign(all.rbegin(), all.rend());
    EXPECT_EQ(Call(c.id, c.flags), c.hr) << c.what;
  }
  // No case reached Join, so every refusal happened before the call.
  EXPECT_EQ(calc_->calls_, 0);

  Args({Str(u"x"), Str(u"many"), Bool(true)});
  UINT arg_error = 99;
  EXPECT_EQ(Call(1, DISPATCH_METHOD, nullptr, nullptr, &arg_error), DISP_E_TYPEMISMATCH);
  // Stored reversed, the arguments sit as upper, "many", "x", so the unconvertible count is at
  // index 1.
  EXPECT_EQ(arg_error, 1u);  // the second argument, counted from the end
  Args({Str(u"x"), Int(1), Bool(true)});
  DISPID named = 0;
  // Join takes no named arguments, so even one named id is refused.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, nullptr, nullptr, nullptr, &named, 1), DISP_E_NONAMEDARGS);
  EXPECT_EQ(calc_->calls_, 0);
}

TEST_F(DispatchTest, FailuresReachLateBoundCallersAsExceptions) {
  // A failure with a record: DISP_E_EXCEPTION carrying the record's texts and the status.
  Args({Str(u"disk \"full\""), Int(static_cast<int32_t>(0x80070070))});
  EXCEPINFO excep{};
  // With an EXCEPINFO given, a failing call that set a record comes back as DISP_E_EXCEPTION, and
  // the record's texts and help context fill excep. scode holds the method's own status.
  ASSERT_EQ(Call(2, DISPATCH_METHOD, nullptr, &excep), DISP_E_EXCEPTION);
  EXPECT_EQ(BstrView(excep.bstrSource), u"Calc.Calc");
  EXPECT_EQ(BstrView(excep.bstrDescription), u"disk \"full\"");
  EXPECT_EQ(excep.dwHelpContext, 5u);
  EXPECT_EQ(excep.scode, MakeHresult(0x80070070));
  // The caller owns the strings in EXCEPINFO; the help file is freed too, though no record set
  // one.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  ComPtr<IErrorInfo> left;
  EXPECT_EQ(GetErrorInfo(0, left.Put()), S_FALSE);  // the record was consumed

  // A record left over from an earlier call does not describe a failure without one.
  Args({Str(u"stale"), Int(0)});
  // Status 0 is S_OK, but the non-null message still sets a record.
  ASSERT_EQ(Call(2), S_OK);  // succeeds but leaves a record behind
  VARIANT null_message;
  VariantInit(&null_message);
  null_message.vt = VT_BSTR;
  // A null BSTR makes Fail skip setting a record, so only the earlier one remains.
  null_message.bstrVal = nullptr;
  Args({null_message, Int(static_cast<int32_t>(E_FAIL))});
  excep = EXCEPINFO{};
  ASSERT_EQ(Call(2, DISPATCH_METHOD, nullptr, &excep), DISP_E_EXCEPTION);
  // No description arrives, so the leftover record's text was not used for this failure.
  EXPECT_EQ(excep.bstrDescription, nullptr);
  EXPECT_EQ(excep.scode, E_FAIL);

  // Without an exception record the failure itself comes back.
  Args({Str(u"plain"), Int(static_cast<int32_t>(E_INVALIDARG))});
  // No EXCEPINFO is passed, so the status comes back as is, even though Fail set a record.
  EXPECT_EQ(Call(2), E_INVALIDARG);
  // Clears that record so it does not remain on this thread for later tests.
  SetErrorInfo(0, nullptr);
}

}  // namespace
}  // namespace scoop::com
