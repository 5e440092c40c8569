/*
 * Checks the per-thread error record: a record built through CreateErrorInfo keeps its fields,
 * SetErrorInfo stores it for the calling thread, and GetErrorInfo hands it over once and then
 * reports S_FALSE. Each thread has its own slot. The last test checks the texts given for status
 * codes.
 */
#include "com/error_info.h"

#include <gtest/gtest.h>

#include <thread>

namespace scoop::com {
namespace {

// Uses EXPECT, not ASSERT, because gtest's fatal assertions need a function that returns void. The
// help file is never set.
ComPtr<IErrorInfo> MakeRecord(const char16_t* description) {
  ComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(create.Put()), S_OK);
  create->SetGUID(IID_IDispatch);
  create->SetSource(u"Test.Source");
  create->SetDescription(description);
  create->SetHelpContext(77);
  ComPtr<IErrorInfo> record;
  EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, record.PutVoid()), S_OK);
  return record;
}

TEST(ErrorInfoTest, RecordKeepsItsFieldsAndIsHandedOverOnce) {
  // The record outlives the temporary ComPtr, so the thread's slot keeps its own reference.
  ASSERT_EQ(SetErrorInfo(0, MakeRecord(u"broken \"thing\"").Get()), S_OK);
  ComPtr<IErrorInfo> got;
  ASSERT_EQ(GetErrorInfo(0, got.Put()), S_OK);
  GUID guid;
  got->GetGUID(&guid);
  EXPECT_EQ(guid, IID_IDispatch);
  Bstr source, description, help_file;
  got->GetSource(source.Put());
  got->GetDescription(description.Put());
  got->GetHelpFile(help_file.Put());
  DWORD context = 0;
  got->GetHelpContext(&context);
  EXPECT_EQ(source.View(), u"Test.Source");
  EXPECT_EQ(description.View(), u"broken \"thing\"");
  // A help file that was never set reads back as null.
  EXPECT_EQ(help_file.Get(), nullptr);
  EXPECT_EQ(context, 77u);
  // Taken: the thread has no record any more.
  ComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, again.Put()), S_FALSE);
  EXPECT_FALSE(again);
}

TEST(ErrorInfoTest, EachThreadHasItsOwnRecord) {
  ASSERT_EQ(SetErrorInfo(0, MakeRecord(u"main").Get()), S_OK);
  HRESULT other_before = E_FAIL, other_after = E_FAIL;
  std::thread([&] {
    ComPtr<IErrorInfo> none;
    // A new thread sees no record, though the main thread has one set.
    other_before = GetErrorInfo(0, none.Put());
    SetErrorInfo(0, MakeRecord(u"other").Get());  // released when the thread ends
    ComPtr<IErrorInfo> mine;
    other_after = GetErrorInfo(0, mine.Put());
  }).join();
  EXPECT_EQ(other_before, S_FALSE);
  EXPECT_EQ(other_after, S_OK);
  ComPtr<IErrorInfo> got;
  ASSERT_EQ(GetErrorInfo(0, got.Put()), S_OK);
  Bstr description;
  got->GetDescription(description.Put());
  EXPECT_EQ(description.View(), u"main");
  // Clearing with null succeeds and leaves the main thread without a record.
  EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
}

TEST(ErrorInfoTest, MessagesForStatusCodes) {
  EXPECT_EQ(OleErrorMessage(DISP_E_MEMBERNOTFOUND), "Member not found");
  EXPECT_EQ(OleErrorMessage(REGDB_E_CLASSNOTREG), "Class not registered");
  // Codes without a known text fall back to "OLE error " and eight hex digits, lower case:
  // 0x8004ABCD gives "8004abcd".
  EXPECT_EQ(OleErrorMessage(MakeHresult(0x80041234)), "OLE error 80041234");
  EXPECT_EQ(OleErrorMessage(MakeHresult(0x8004ABCD)), "OLE error 8004abcd");
  EXPECT_EQ(SystemErrorText(MakeHresult(0x8004ABCD)), "");
}

}  // namespace
}  // namespace scoop::com
