// Modal forms without a display: OnShow, the scripted user, closing (by a handler, by the
// script's end, by the close box), close actions and form lifetime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "ui/application.h"
#include "ui/browser_host.h"
#include "ui/button.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/headless/headless_backend.h"
#include "ui/memo.h"
#include "ui/message_box.h"
#include "ui/page_control.h"
#include "ui/panel.h"
#include "ui/radio_button.h"
#include "ui/tab_sheet.h"
#include "ui/tree_host.h"
#include "ui/ui_errors.h"

namespace scoop::ui {
using namespace scoop::platform;
namespace {

// Logs each selection into events, which must be set before use; any index above 3 throws, which
// the select=9 case relies on.
class FakeTree : public TreeAdapter {
 public:
  std::vector<std::string>* events = nullptr;
  void SelectIndex(int index) override {
    if (index > 3) throw Exception("Invalid index");
    events->push_back("node " + std::to_string(index));
  }
  // Each caption gets a leading slash: {"Web", "News"} gives "/Web/News".
  void SelectPath(const std::vector<std::string>& captions) override {
    std::string joined;
    for (const auto& c : captions) joined += "/" + c;
    events->push_back("path " + joined);
  }
};

// A small dialog of every control kind a script reaches, recording what its handlers see.
class TestDialog : public Form {
 public:
  // TitleEdit is registered in the title-edit role, and textmode starts checked, so closebtn
  // reports "text" unless a script picks allmode.
  TestDialog(Application& app) : Form(app, "PreviewForm") {
    TitleEdit = new Edit(this, "TitleEdit");
    TV = new TreeHost(this, "TV");
    PC = new PageControl(this, "PC");
    auto* sheet1 = new TabSheet(PC, "TabSheet1");
    WB = new BrowserHost(sheet1, "WB");
    TextMemo = new Memo(new TabSheet(PC, "TabSheet2"), "TextMemo");
    auto* panel = new Panel(this, "Panel1");
    allmode = new RadioButton(panel, "allmode");
    textmode = new RadioButton(panel, "textmode");
    closebtn = new Button(panel, "closebtn");
    cancelbtn = new Button(panel, "cancelbtn");
    SetRoleControl(FormRole::kTitleEdit, TitleEdit);
    tree.events = &events;
    TV->SetTree(&tree);
    textmode->SetChecked(true);
    OnCreate = [this](Control&) { events.push_back("create"); };
    OnShow = [this](Control&) {
      events.push_back("show");
      WB->RenderHtmlLines(StringList{"<p>page text</p>"});
    };
    // Refills the memo from the browser's text and logs the new page index.
    PC->OnChange = [this](Control&) {
      TextMemo->Clear();
      TextMemo->SetText(WB->BodyOuterText());
      events.push_back("tab " + std::to_string(PC->ActivePageIndex()));
    };
    // Logs the chosen mode and the title, then closes the form.
    closebtn->OnClick = [this](Control&) {
      events.push_back(std::string("import ") + (allmode->Checked() ? "all" : "text") + " " +
                       TitleEdit->Text());
      Close();
    };
    cancelbtn->OnClick = [this](Control&) { Close(); };
    // Logs the close and answers close_action, which each test may set before ShowModal.
    OnClose = [this](Control&, CloseAction& action) {
      events.push_back("close");
      action = close_action;
    };
    // Counts through destroyed, which points at own_destroyed unless a test points it at a counter
    // that outlives the form.
    OnDestroy = [this](Control&) { (*destroyed)++; };
  }

  Edit* TitleEdit;
  TreeHost* TV;
  PageControl* PC;
  BrowserHost* WB;
  Memo* TextMemo;
  RadioButton* allmode;
  RadioButton* textmode;
  Button* closebtn;
  Button* cancelbtn;
  FakeTree tree;
  std::vector<std::string> events;
  CloseAction close_action = CloseAction::kFree;
  int* destroyed = &own_destroyed;
  int own_destroyed = 0;
};

class ModalTest : public ::testing::Test {
 protected:
  // With the headless back end, ShowModal runs the scripted user instead of waiting for a display.
  void SetUp() override {
    ClearMessageBoxLog();
    app_.SetBackend(backend_);
  }
  std::shared_ptr<HeadlessBackend> backend_ = std::make_shared<HeadlessBackend>();
  Application app_{"Scooptest"};
};

// The steps run after OnShow; click=closebtn closes the form, so click=cancelbtn never runs, and
// the result is kMrCancel because nothing set another.
TEST_F(ModalTest, ScriptRunsAfterShowAndImportCloses) {
  backend_->SetScript(ParseUserScript(
      "select=2;path=Web/News;title=My page;radio=allmode;tab=1;click=closebtn;click=cancelbtn"));
  auto* dialog = app_.CreateForm<TestDialog>();
  int result = dialog->ShowModal();
  std::vector<std::string> want = {
      "create", "show", "node 2", "path /Web/News", "tab 1", "import all My page", "close"};
  EXPECT_EQ(dialog->events, want);  // the step after the closing click never ran
  EXPECT_EQ(result, kMrCancel);
  EXPECT_EQ(dialog->LastCloseAction(), CloseAction::kFree);
  EXPECT_EQ(dialog->TextMemo->Text(), "page text");
  EXPECT_FALSE(dialog->Showing());
  // A freed form is never shown again.
  EXPECT_THROW(dialog->ShowModal(), EInvalidOperation);
  app_.DestroyForm(dialog);
  EXPECT_TRUE(app_.Forms().empty());
  EXPECT_TRUE(MessageBoxLog().empty());
}

// However OnClose answers, a form still open when its script ends is closed as a cancel; an
// explicit close step ends it the same way.
TEST_F(ModalTest, ScriptEndingOpenClosesAsCancel) {
  struct Case {
    const char* script;
    CloseAction action;  // what OnClose answers
  };
  const Case cases[] = {
      {"", CloseAction::kFree},
      {"title=x", CloseAction::kHide},
      {"close", CloseAction::kFree},
      {"", CloseAction::kNone},  // refusing to close cannot keep a scripted form open
  };
  for (const auto& c : cases) {
    backend_->SetScript(ParseUserScript(c.script));
    auto* dialog = app_.CreateForm<TestDialog>();
    dialog->close_action = c.action;
    EXPECT_EQ(dialog->ShowModal(), kMrCancel) << c.script;
    EXPECT_EQ(dialog->events.back(), "close") << c.script;
    EXPECT_FALSE(dialog->Modal());
    app_.DestroyForm(dialog);
  }
}

// Each case is followed by click=closebtn; the failing step is logged once and closes the form, so
// the click never runs and no "import text " event is logged.
TEST_F(ModalTest, FailingStepIsReportedAndClosesTheForm) {
  // A quote sorts before ".", so those messages get no full stop.
  const char* cases[][2] = {
      {"click=nope", "Script step failed: No button named \"nope\""},
      {"select=9", "Script step failed: Invalid index."},
      {"radio=closebtn", "Script step failed: No radio button named \"closebtn\""},
  };
  for (const auto& c : cases) {
    ClearMessageBoxLog();
    backend_->SetScript(ParseUserScript(std::string(c[0]) + ";click=closebtn"));
    auto* dialog = app_.CreateForm<TestDialog>();
    EXPECT_EQ(dialog->ShowModal(), kMrCancel);
    auto log = MessageBoxLog();
    ASSERT_EQ(log.size(), 1u) << c[0];
    EXPECT_EQ(log[0].text, c[1]);
    EXPECT_EQ(std::count(dialog->events.begin(), dialog->events.end(), "import text "), 0);
    app_.DestroyForm(dialog);
  }
}

// Moving the role to another edit sends the title there; clearing the role makes the step fail
// with a logged message.
TEST_F(ModalTest, TitleStepFillsTheEditTheFormNames) {
  // The step goes by the form's role, never by a control name.
  backend_->SetScript(ParseUserScript("title=Named"));
  auto* dialog = app_.CreateForm<TestDialog>();
  auto* subject = new Edit(dialog, "Subject");
  dialog->SetRoleControl(FormRole::kTitleEdit, subject);
  dialog->ShowModal();
  EXPECT_EQ(subject->Text(), "Named");
  EXPECT_EQ(dialog->TitleEdit->Text(), "");
  app_.DestroyForm(dialog);

  backend_->SetScript(ParseUserScript("title=Named"));
  dialog = app_.CreateForm<TestDialog>();
  dialog->SetRoleControl(FormRole::kTitleEdit, nullptr);
  dialog->ShowModal();
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(MessageBoxLog()[0].text, "Script step failed: The form has no title edit.");
  EXPECT_EQ(dialog->TitleEdit->Text(), "");
  app_.DestroyForm(dialog);
}

// With no frame the window width is the client width 478, so the handler places the button at 478
// - 158 = 320; it runs once during ShowModal.
TEST_F(ModalTest, ResizeHandlersRunWhenTheFormIsShown) {
  auto* dialog = app_.CreateForm<TestDialog>();
  auto* panel = static_cast<Panel*>(dialog->FindControl("Panel1"));
  dialog->SetClientSize(478, 306);
  int resized = 0;
  panel->OnResize = [&](Control&) {
    dialog->closebtn->SetLeft(dialog->WindowWidth() - 158);
    ++resized;
  };
  dialog->ShowModal();
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(dialog->closebtn->Left(), 320);  // no frame without a display
  app_.DestroyForm(dialog);
}

// An exception from OnShow is logged with a full stop added, and the form still opens so the
// script's click can close it.
TEST_F(ModalTest, ErrorInShowIsShownAndTheFormStillOpens) {
  backend_->SetScript(ParseUserScript("click=closebtn"));
  auto* dialog = app_.CreateForm<TestDialog>();
  dialog->OnShow = [](Control&) { throw Exception("Invalid index"); };
  dialog->ShowModal();
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(MessageBoxLog()[0].text, "Invalid index.");
  EXPECT_EQ(dialog->events.back(), "close");
  app_.DestroyForm(dialog);
}

// The edit step splits at the first colon, so the text keeps later colons and equals signs, and
// the trailing semicolon adds no step; the bad inputs cover a non-number, a negative index, an
// unknown step, an edit without a colon, an empty click and an argument to close.
TEST(UserScriptTest, ParsesAndRejects) {
  UserScript script = ParseUserScript("select=0;path=A/B;edit=TitleEdit:a=b:c;tab=2;close;");
  ASSERT_EQ(script.size(), 5u);
  EXPECT_EQ(script[0].kind, ScriptStep::Kind::kSelectIndex);
  EXPECT_EQ(script[1].path, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(script[2].name, "TitleEdit");
  EXPECT_EQ(script[2].text, "a=b:c");
  EXPECT_EQ(script[3].index, 2);
  EXPECT_EQ(script[4].kind, ScriptStep::Kind::kClose);
  for (const char* bad : {"select=x", "select=-1", "jump=1", "edit=nocolon", "click=", "close=1"}) {
    EXPECT_THROW(ParseUserScript(bad), Exception) << bad;
  }
}

// Destroying the application destroys each form still left exactly once; the form already
// destroyed is not counted again.
TEST(FormLifetimeTest, ApplicationDestroysLeftoverFormsOnce) {
  int destroyed = 0;
  {
    Application app("Scooptest");
    auto* kept = app.CreateForm<TestDialog>();
    kept->destroyed = &destroyed;
    auto* gone = app.CreateForm<TestDialog>();
    gone->destroyed = &destroyed;
    app.DestroyForm(gone);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(app.Forms().size(), 1u);
  }
  EXPECT_EQ(destroyed, 2);
}

// A modeless form closed with kFree stays registered until the next ProcessMessages removes it.
TEST(FormLifetimeTest, FreedModelessFormGoesAtNextProcessMessages) {
  Application app("Scooptest");
  auto* form = app.CreateForm<TestDialog>();
  form->Close();                      // OnClose answers "free"
  EXPECT_EQ(app.Forms().size(), 1u);  // not while its own handler might still run
  app.ProcessMessages();
  EXPECT_TRUE(app.Forms().empty());
}

}  // namespace
}  // namespace scoop::ui
