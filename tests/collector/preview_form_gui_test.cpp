// The collector dialog on a real display (run under xvfb-run): its window, the rendered page
// in WebKit, the text tab filled from WebKit, cancelling. It also leaves a screenshot of the
// open dialog (SCOOP_SCREENSHOT names the file; a temporary file otherwise), and one of a long
// archive update's progress (SCOOP_PROGRESS_SCREENSHOT).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "box_fixture.h"
#include "browser/webkit/webkit_browser_view.h"
#include "platform/code_page.h"
#include "platform/text.h"
#include "png_fixture.h"
#include "run_later.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/windowed_backend.h"

namespace scoop::collector {
using namespace scoop::platform;
using namespace scoop::zip;
namespace {

using testing::RunLater;

// Waits, running the main loop, until done() or about ten seconds have passed.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 200 && !done(); ++i) {
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(50 * 1000);
  }
  return done();
}

std::vector<std::string> TabLabels(GtkWidget* notebook) {
  std::vector<std::string> labels;
  for (int i = 0; i < gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook)); ++i) {
    GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), i);
    labels.push_back(gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(notebook), page));
  }
  return labels;
}

constexpr int kMembers = 200;  // of 1 MB each: a box archive of 200 MB
constexpr size_t kMemberSize = 1 << 20;

// Adds stored members of noise to the box archive, a few at a time.
void GrowBoxArchive(const testing::TestDir& dir, const std::string& box) {
  std::string noise(kMemberSize, '\0');
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < kMembers; i += 20) {
    ZipWriter w;
    w.SetZipName(box + "document.dat");
    w.SetPackLevel(0);
    for (int j = i; j < i + 20; ++j) {
      for (size_t k = 0; k + 8 <= noise.size(); k += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(&noise[k], &x, 8);
      }
      std::string name = "member" + std::to_string(j) + ".bin";
      dir.Write(name, noise);
      w.FilesList().Add(WindowsPath(dir / name));
    }
    ASSERT_EQ(w.Zip(), 20);
    for (int j = i; j < i + 20; ++j)
      std::filesystem::remove(dir / ("member" + std::to_string(j) + ".bin"));
  }
}

class PreviewFormGuiTest : public testing::BoxFixture {
 protected:
  void SetUp() override {
    if (!ui::InitGtk()) GTEST_SKIP() << "no display";
    BoxFixture::SetUp();
    Register(dir_ / "lib/NlwAutoSrv.so");
    WriteConfig(BoxPath());
    // The windowed back end as the server installs it (with the document tree's widget).
    ASSERT_TRUE(ui::InstallWindowedBackend(app_));
    // Message boxes stay the logged ones: an unexpected error fails the test through the log
    // instead of opening a GTK dialog that waits for a click nobody makes. (The GTK boxes have
    // their own test.)
    ui::SetMessageBoxHandler(nullptr);
  }
};

TEST_F(PreviewFormGuiTest, OpensRendersTheRewrittenPageAndCancels) {
  testing::ScopedEnv acp("SCOOP_ACP", "936");  // the dialog's own texts are GB2312 on this system
  dir_.Write("Site/pic/a.png", "not really a picture");
  auto* form = app_.CreateForm<PreviewForm>();
  form->HtmlMemo->SetText(
      "<html><body><h1>A walk</h1><p>Up the valley</p><img src=pic/a.png></body></html>");
  form->TextMemo->SetText("C:\\Site\\index.htm");
  form->TitleEdit->SetText("A walk");

  std::string title;
  GtkAllocation client{};
  std::vector<std::string> tabs;
  std::string rendered_text;
  std::string screenshot = dir_ / "dialog.png";
  if (const char* keep = std::getenv("SCOOP_SCREENSHOT")) screenshot = keep;
  bool saved = false;
  auto show = form->OnShow;
  form->OnShow = [&, show](ui::Control& c) {
    show(c);
    RunLater(200, [&] {
      GtkWidget* window = ui::WidgetOf(*form);
      title = gtk_window_get_title(GTK_WINDOW(window));
      gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(window)), &client);
      tabs = TabLabels(ui::WidgetOf(*form->PC));
      // The rendered tab shows the rewritten page once WebKit has loaded it.
      WaitFor([&] {
        rendered_text = form->WB->BodyOuterText();
        return !rendered_text.empty();
      });
      saved = ui::SaveScreenshot(*form, screenshot);
      // Any tab change refills the text tab from the rendered page.
      gtk_notebook_set_current_page(GTK_NOTEBOOK(ui::WidgetOf(*form->PC)), 1);
      WaitFor([&] { return !form->TextMemo->Text().empty(); });
      gtk_button_clicked(GTK_BUTTON(ui::WidgetOf(*form->cancelbtn)));
    });
  };
  form->ShowModal();

  EXPECT_TRUE(ui::MessageBoxLog().empty()) << ui::MessageBoxLog()[0].text;
  EXPECT_EQ(title, "Noteloom Collector");
  EXPECT_EQ(client.width, 478);
  EXPECT_EQ(client.height, 306);
  EXPECT_EQ(tabs, (std::vector<std::string>{"\xE6\x95\x88\xE6\x9E\x9C\xE9\xA2\x84\xE8\xA7\x88",
                                            "\xE7\xBA\xAF\xE6\x96\x87\xE6\x9C\xAC",
                                            "Html\xE6\xBA\x90\xE4\xBB\xA3\xE7\xA0\x81"}));
  EXPECT_TRUE(StartsWith(rendered_text, "A walk\r\n\r\nUp the valley")) << rendered_text;
  EXPECT_EQ(form->TextMemo->Text(), rendered_text);
  EXPECT_EQ(form->PC->ActivePageIndex(), 1);
  // The page WebKit got is the rewritten one.
  EXPECT_NE(form->HtmlMemo->Text().find("<img src=\"c:\\site\\pic/a.png\">"), std::string::npos);
  EXPECT_FALSE(form->Showing());
  EXPECT_TRUE(saved);
  app_.DestroyForm(form);
}

TEST_F(PreviewFormGuiTest, ShowsLocalAndCachedPicturesWithoutTheNetwork) {
  dir_.Write("Site/pic/a.png", testing::kPng);
  dir_.Write("urlcache/entry1", testing::kPng);
  // No host has a name under .invalid: the picture can only come from the cache.
  dir_.Write("urlcache/index", "http://pictures.invalid/hills.png\tentry1\n");
  auto* form = app_.CreateForm<PreviewForm>();
  form->HtmlMemo->SetText(
      "<body><img src=pic/a.png><img src=http://pictures.invalid/hills.png>"
      "<img src=http://pictures.invalid/lakes.png></body>");
  form->TextMemo->SetText("C:\\Site\\index.htm");

  std::string widths;
  auto show = form->OnShow;
  form->OnShow = [&, show](ui::Control& c) {
    show(c);
    RunLater(200, [&] {
      auto* view = dynamic_cast<browser::WebKitBrowserView*>(&form->WB->Browser());
      ASSERT_NE(view, nullptr);
      WaitFor([&] {
        widths = view->EvaluateScript("String([].map.call(document.images, i => i.naturalWidth))")
                     .value_or("");
        return widths == "5,5,0";
      });
      gtk_button_clicked(GTK_BUTTON(ui::WidgetOf(*form->cancelbtn)));
    });
  };
  form->ShowModal();
  EXPECT_TRUE(ui::MessageBoxLog().empty()) << ui::MessageBoxLog()[0].text;
  // The local picture, the cached one, and a broken one that is neither.
  EXPECT_EQ(widths, "5,5,0");
  app_.DestroyForm(form);
}

TEST_F(PreviewFormGuiTest, ALongArchiveUpdateShowsTheBarInTheBottomAreaAndRepaints) {
  GrowBoxArchive(dir_, BoxPath());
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
}  // namespace scoop::collector
