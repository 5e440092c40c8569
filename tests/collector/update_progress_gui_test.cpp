// A long archive update on a real display (run under xvfb-run): the dialog shows the bar in its
// bottom area and keeps repainting, its buttons rest, and afterwards it is as designed. Leaves a
// screenshot taken while the bar is up (SCOOP_PROGRESS_SCREENSHOT names the file; a temporary
// file otherwise).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "box_fixture.h"
#include "run_later.h"
#include "ui/gtk/gtk_backend.h"

namespace scoop {
namespace {

using testing::RunLater;

constexpr int kMembers = 200;  // of 1 MB each: a box archive of 200 MB
constexpr size_t kMemberSize = 1 << 20;

class UpdateProgressGuiTest : public testing::BoxFixture {
 protected:
  void SetUp() override {
    if (!ui::InitGtk()) GTEST_SKIP() << "no display";
    BoxFixture::SetUp();
    Register(dir_ / "lib/NlwAutoSrv.so");
    WriteConfig(BoxPath());
    app_.SetBackend(std::make_shared<ui::GtkBackend>());
    ui::InstallGtkMessageBoxes();
  }
  void TearDown() override { ui::SetMessageBoxHandler(nullptr); }

  // Adds stored members of noise to the box archive, a few at a time.
  void GrowBoxArchive() {
    std::string noise(kMemberSize, '\0');
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < kMembers; i += 20) {
      ZipWriter w;
      w.SetZipName(BoxPath() + "document.dat");
      w.SetPackLevel(0);
      for (int j = i; j < i + 20; ++j) {
        for (size_t k = 0; k + 8 <= noise.size(); k += 8) {
          x ^= x << 13;
          x ^= x >> 7;
          x ^= x << 17;
          std::memcpy(&noise[k], &x, 8);
        }
        std::string name = "member" + std::to_string(j) + ".bin";
        dir_.Write(name, noise);
        w.FilesList().Add(WindowsPath(dir_ / name));
      }
      ASSERT_EQ(w.Zip(), 20);
      for (int j = i; j < i + 20; ++j)
        std::filesystem::remove(dir_ / ("member" + std::to_string(j) + ".bin"));
    }
  }
};

TEST_F(UpdateProgressGuiTest, ALongUpdateShowsTheBarInTheBottomAreaAndRepaints) {
  GrowBoxArchive();
  auto* form = app_.CreateForm<PreviewForm>();
  form->HtmlMemo->SetText("<html><body><p>A page for a big box</p></body></html>");
  form->TextMemo->SetText("C:\\Site\\index.htm");
  form->TitleEdit->SetText("Big box");
  form->htmlmode->SetChecked(true);
  // Entry by entry through the writer's buffers, on a slow disk: every block takes a while.
  form->zipper().SetShareCarriedEntries(false);
  std::string screenshot = dir_ / "progress.png";
  if (const char* keep = std::getenv("SCOOP_PROGRESS_SCREENSHOT")) screenshot = keep;
  bool saved = false;
  bool bar_seen = false;
  bool buttons_rested = true;
  bool modes_hidden = true;
  int pumps_with_bar = 0;
  form->zipper().SetProcessMessages([&] {
    form->Owner().ProcessMessages();
    g_usleep(3000);
    GtkWidget* bar = ui::WidgetOf(*form->ImportProgress);
    if (!gtk_widget_get_visible(bar)) return;
    bar_seen = true;
    ++pumps_with_bar;
    buttons_rested = buttons_rested && !gtk_widget_get_sensitive(ui::WidgetOf(*form->closebtn)) &&
                     !gtk_widget_get_sensitive(ui::WidgetOf(*form->cancelbtn));
    modes_hidden = modes_hidden && !gtk_widget_get_visible(ui::WidgetOf(*form->allmode));
    if (!saved && form->ImportProgress->Position() >= 50) {
      saved = ui::SaveScreenshot(*form, screenshot);
    }
  });
  auto show = form->OnShow;
  form->OnShow = [&, show](ui::Control& c) {
    show(c);
    // The bar is not there before the update.
    EXPECT_FALSE(gtk_widget_get_visible(ui::WidgetOf(*form->ImportProgress)));
    RunLater(200, [&] { gtk_button_clicked(GTK_BUTTON(ui::WidgetOf(*form->closebtn))); });
  };
  form->ShowModal();

  EXPECT_TRUE(ui::MessageBoxLog().empty()) << ui::MessageBoxLog()[0].text;
  EXPECT_TRUE(bar_seen);
  EXPECT_GT(pumps_with_bar, 10);  // it stayed up and the dialog kept repainting under it
  EXPECT_TRUE(buttons_rested);
  EXPECT_TRUE(modes_hidden);
  EXPECT_TRUE(saved);
  // The page went into the archive, and the dialog is back to its design.
  EXPECT_EQ(form->State().EntryNames.Count(), 1);
  EXPECT_FALSE(form->ImportProgress->Visible());
  EXPECT_TRUE(form->allmode->Visible() && form->closebtn->Enabled());
  app_.DestroyForm(form);
}

}  // namespace
}  // namespace scoop
