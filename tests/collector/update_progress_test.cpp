// The dialog during an archive update: its buttons rest, and a long update shows its progress in
// place of the mode buttons; afterwards the dialog is as it was.
#include "collector/update_progress.h"

#include <gtest/gtest.h>

#include "box_fixture.h"

namespace scoop::collector {
namespace {

using UpdateProgressTest = testing::BoxFixture;

// A snapshot of the dialog, taken each time the update pumps messages.
struct Seen {
  bool bar_visible;
  int position;
  bool modes_visible;
  bool modes_enabled;
  bool buttons_enabled;
};

// A zero delay shows the bar for the whole update. An hour's delay lets the update finish first,
// so the mode buttons stay visible throughout. In both cases, every button stays disabled while
// the update runs.
TEST_F(UpdateProgressTest, ALongUpdateShowsItsProgressAndTheDialogComesBackAsItWas) {
  using std::chrono::milliseconds;
  Register(dir_ / "lib/NlwAutoSrv.so");
  WriteConfig(BoxPath());
  struct Case {
    const char* label;
    milliseconds delay;
    bool shown;
  } cases[] = {
      {"the update outlasts the delay", milliseconds(0), true},
      {"the update ends before the delay", milliseconds(3600 * 1000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ui::UserScript script;
    script.push_back(ui::ScriptStep::ChooseRadio("htmlmode"));
    script.push_back(ui::ScriptStep::Click("closebtn"));
    app_.SetBackend(std::make_shared<ui::HeadlessBackend>(std::move(script)));
    auto* form = app_.CreateForm<PreviewForm>();
    form->HtmlMemo->SetText("<p>A page</p>");
    form->TextMemo->SetText("file:///C:/page.htm");
    form->TitleEdit->SetText("Page");
    form->SetProgressDelay(c.delay);
    std::vector<Seen> seen;
    // The zipper calls this during the update, so each entry in seen reflects the dialog
    // mid-update.
    form->zipper().SetProcessMessages([&] {
      seen.push_back(
          {form->ImportProgress->Visible(), form->ImportProgress->Position(),
           form->allmode->Visible() && form->htmlmode->Visible() && form->textmode->Visible(),
           form->allmode->Enabled() || form->htmlmode->Enabled() || form->textmode->Enabled(),
           form->closebtn->Enabled() || form->cancelbtn->Enabled()});
    });
    form->ShowModal();
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
    ASSERT_FALSE(seen.empty());
    // Bar positions must never go back; this is checked only when the bar is shown.
    int last = 0;
    for (const Seen& s : seen) {
      EXPECT_FALSE(s.buttons_enabled);
      EXPECT_FALSE(s.modes_enabled);
      EXPECT_EQ(s.bar_visible, c.shown);
      EXPECT_EQ(s.modes_visible, !c.shown);
      if (c.shown) {
        EXPECT_GE(s.position, last);
        last = s.position;
      }
    }
    // Afterwards the layout is the designed one again.
    EXPECT_FALSE(form->ImportProgress->Visible());
    // After ShowModal returns, every mode and dialog button must be visible and enabled again.
    std::vector<ui::Control*> controls = {form->allmode, form->htmlmode, form->textmode,
                                          form->closebtn, form->cancelbtn};
    for (ui::Control* control : controls) {
      EXPECT_TRUE(control->Visible() && control->Enabled()) << control->Name();
    }
    app_.DestroyForm(form);
  }
}

}  // namespace
}  // namespace scoop::collector
