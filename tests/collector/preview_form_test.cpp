// The collector dialog without a display: what showing it does, and how it fails.
#include "collector/preview_form.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "box_fixture.h"
#include "platform/text.h"
#include "ui/message_box.h"

namespace scoop::collector {
using namespace scoop::platform;
namespace {

using PreviewFormTest = testing::BoxFixture;

TEST_F(PreviewFormTest, ShowingLocatesTheBoxLoadsTheTreeAndPreparesThePage) {
  Register(dir_ / "lib/NlwAutoSrv.so");
  WriteConfig(BoxPath());
  // A file: page resolves as a browser does: pic/a.gif lies beside the page.
  dir_.Write("Pages/pic/a.gif", "GIF89a");
  PreviewForm* form = Show("<p>Hi<img src=pic/a.gif>\n</p>",
                           "file:///C:/Pages/index.htm\n/images/b.gif\nFILE://server/x.gif\n");
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
  const CollectorState& state = form->State();
  EXPECT_EQ(state.ArchivePath, BoxPath() + "document.dat");
  EXPECT_EQ(state.TreePath, BoxPath() + "document.tvw");
  EXPECT_EQ(form->Tree().Items().Count(), 6);
  ASSERT_NE(form->Tree().Selected(), nullptr);
  EXPECT_EQ(form->Tree().Selected()->Text(), "Travel");
  EXPECT_EQ(state.ResourceUrls.Items(),
            (std::vector<std::string>{"C:/Pages/index.htm", "images/b.gif", "server/x.gif"}));
  EXPECT_EQ(state.PageUrl, "c:/pages/index.htm");  // normalised by the first pass
  // A page without an <html> element of its own is wrapped; its local picture was found
  // through the drive table.
  const auto& lines = form->HtmlMemo->Lines();
  ASSERT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines[0], "<HTML>");
  EXPECT_EQ(lines[1], "<p>Hi<img src=\"C:/Pages/pic/a.gif\">");
  EXPECT_EQ(lines[3], "</HTML>");
  EXPECT_EQ(state.ArchiveFiles.Items(), std::vector<std::string>{"C:/Pages/pic/a.gif"});
  EXPECT_TRUE(form->WB->HasBrowser());
  // The view may load that picture and nothing else of this machine.
  EXPECT_EQ(form->WB->Browser().ServedFiles(),
            (std::vector<browser::ServedFile>{{"C:/Pages/pic/a.gif", "C:/Pages/pic/a.gif"}}));
  EXPECT_TRUE(form->textmode->Checked());
  EXPECT_FALSE(form->allmode->Checked() || form->htmlmode->Checked());
  app_.DestroyForm(form);
}

TEST_F(PreviewFormTest, ThePreviewIsServedTheLocalFilesAndCachedCopiesOfThePage) {
  Register(dir_ / "lib/NlwAutoSrv.so");
  WriteConfig(BoxPath());
  dir_.Write("Site/a.gif", "GIF89a");
  dir_.Write("urlcache/entry1", "GIF89a");
  dir_.Write("urlcache/index", "http://pictures.invalid/b.gif\tentry1\n");
  // The cache list keeps its files in lower case.
  const std::string cached = LowerCase(WindowsPath(dir_ / "urlcache/entry1"));
  struct Case {
    const char* name;
    const char* page_address;
    std::vector<browser::ServedFile> served;
  };
  const Case cases[] = {
      {"local page: its local files and cached copies",
       "C:\\Site\\index.htm",
       {{"c:\\site\\a.gif", "c:\\site\\a.gif"}, {"http://pictures.invalid/b.gif", cached}}},
      // A web page never reaches a local file, whatever it names.
      {"web page: cached copies only",
       "http://pictures.invalid/index.htm",
       {{"http://pictures.invalid/b.gif", cached}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewForm* form = Show(
        "<img src=a.gif><img src=c:\\Site\\a.gif><img src=http://pictures.invalid/b.gif>"
        "<img src=http://elsewhere.invalid/c.gif><body background=a.gif>",
        c.page_address);
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
    EXPECT_EQ(form->WB->Browser().ServedFiles(), c.served);
    app_.DestroyForm(form);
  }
}

TEST_F(PreviewFormTest, BoxLocationFallbacks) {
  struct Case {
    const char* name;
    bool registered;
    bool config;
    std::string config_value;
    std::string expected_tree;  // core path
  };
  const std::string lib = WindowsPath(dir_ / "lib") + "\\";
  const std::string box_no_separator = WindowsPath((dir_.path() / "box").string());
  const Case cases[] = {
      {"config names the box", true, true, BoxPath(), BoxPath() + "document.tvw"},
      {"no config.ini: Data beside the library", true, false, "", lib + "Data\\document.tvw"},
      // A box path without a separator glues the file name to the last folder's name.
      {"no trailing separator", true, true, box_no_separator, box_no_separator + "document.tvw"},
      {"no registry key: relative to the current folder", false, false, "", "Data\\document.tvw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "registry.reg");
    std::filesystem::remove(dir_ / "lib/config.ini");
    if (c.registered) Register(dir_ / "lib/NlwAutoSrv.so");
    if (c.config) WriteConfig(c.config_value);
    ui::ClearMessageBoxLog();
    PreviewForm* form = Show("", "");
    EXPECT_EQ(form->State().TreePath, c.expected_tree);
    EXPECT_EQ(form->State().ArchivePath,
              c.expected_tree.substr(0, c.expected_tree.size() - 12) + "document.dat");
    app_.DestroyForm(form);
  }
}

TEST_F(PreviewFormTest, AFailureWhileShowingIsShownAndTheRestIsSkipped) {
  Register(dir_ / "lib/NlwAutoSrv.so");
  WriteConfig(BoxPath());
  struct Case {
    const char* name;
    const char* tree_bytes;  // null: no tree file
    size_t tree_size;
    std::string message;
  };
  const Case cases[] = {
      {"missing tree file", nullptr, 0, "Cannot open file " + BoxPath() + "document.tvw."},
      {"empty tree", "\0\0\0\0", 4, "Invalid index."},
      {"cut tree file", "\1\0\0\0\50", 5, "Stream read error (" + BoxPath() + "document.tvw)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "box/document.tvw");
    if (c.tree_bytes) dir_.Write("box/document.tvw", std::string(c.tree_bytes, c.tree_size));
    ui::ClearMessageBoxLog();
    PreviewForm* form = Show("<b>x</b>", "http://a/b.htm", {ui::ScriptStep::Click("cancelbtn")});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], c.message);
    EXPECT_EQ(ui::MessageBoxLog()[0].icon, ui::MessageIcon::kStop);
    EXPECT_EQ(ui::MessageBoxLog()[0].caption, "Test");
    // The page was wrapped before the tree was loaded; nothing after the failure ran.
    EXPECT_EQ(form->HtmlMemo->Text(), "<HTML>\r\n<b>x</b>\r\n</HTML>");
    EXPECT_EQ(form->State().ResourceUrls.Count(), 0);
    EXPECT_EQ(form->State().PageUrl, "");
    EXPECT_EQ(form->Tree().Selected(), nullptr);
    EXPECT_FALSE(form->WB->HasBrowser());
    app_.DestroyForm(form);
  }
}

TEST_F(PreviewFormTest, EmptyInputsAndTabChanges) {
  Register(dir_ / "lib/NlwAutoSrv.so");
  WriteConfig(BoxPath());
  PreviewForm* form =
      Show("<html><body><h1>Title</h1><p>One<br>two</p><script>x()</script></body></html>", "",
           {ui::ScriptStep::SelectTab(2), ui::ScriptStep::SelectTab(0)});
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(form->State().ResourceUrls.Count(), 0);
  EXPECT_EQ(form->State().PageUrl, "");
  // The page brings its own <html>: no lines are put around it, so a doctype would stay first.
  EXPECT_EQ(form->HtmlMemo->Lines().Items(),
            std::vector<std::string>{
                "<html><body><h1>Title</h1><p>One<br>two</p><script>x()</script></body></html>"});
  // Any tab change, back to the rendered one included, refills the text tab from the page.
  EXPECT_EQ(form->PC->ActivePageIndex(), 0);
  EXPECT_EQ(form->TextMemo->Text(), "Title\r\n\r\nOne\r\ntwo");
  app_.DestroyForm(form);
}

TEST_F(PreviewFormTest, ButtonBarFollowsTheWindowWidth) {
  app_.SetBackend(std::make_shared<ui::HeadlessBackend>());
  auto* form = app_.CreateForm<PreviewForm>();
  EXPECT_EQ(form->ClientWidth(), 478);
  EXPECT_EQ(form->ClientHeight(), 306);
  EXPECT_EQ(form->PC->Bounds(), (ui::Rect{124, 38, 352, 238}));
  EXPECT_EQ(form->Panel1->Bounds(), (ui::Rect{0, 278, 478, 28}));
  form->SetFrameSize(8, 30);
  form->Panel1Resize();
  EXPECT_EQ(form->closebtn->Left(), 486 - 158);
  EXPECT_EQ(form->cancelbtn->Left(), 486 - 80);
  app_.DestroyForm(form);
}

}  // namespace
}  // namespace scoop::collector
