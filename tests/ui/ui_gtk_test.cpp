// The GTK back end under a display (run with xvfb-run): a form with the collector dialog's
// controls opens with its client size, keeps widgets and models in step, runs handlers on
// clicks, makes other windows insensitive while modal, shows message dialogs, and saves a
// screenshot.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/errors.h"
#include "run_later.h"
#include "tree/doc_tree_nodes.h"
#include "ui/application.h"
#include "ui/browser_host.h"
#include "ui/button.h"
#include "ui/doc_tree_adapter.h"
#include "ui/edit.h"
#include "ui/error_box.h"
#include "ui/form.h"
#include "ui/group_box.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/label.h"
#include "ui/memo.h"
#include "ui/message_box.h"
#include "ui/page_control.h"
#include "ui/panel.h"
#include "ui/radio_button.h"
#include "ui/splitter.h"
#include "ui/tab_sheet.h"
#include "ui/tree_host.h"

namespace scoop::ui {
namespace {

using testing::RunLater;

Font DialogFont() { return Font{"\xE5\xAE\x8B\xE4\xBD\x93", 12, kColorWindowText, kGb2312Charset}; }

// The collector dialog's controls and geometry, with recording handlers.
class Dialog : public Form {
 public:
  explicit Dialog(Application& app) : Form(app, "PreviewForm") {
    SetCaption("Noteloom Collector");
    SetClientSize(478, 306);
    SetPosition(FormPosition::kScreenCenter);
    SetBorderStyle(BorderStyle::kSingle);
    SetFont(DialogFont());
    auto* group = new GroupBox(this, "GroupBox1");
    group->SetBounds(0, 0, 478, 278);
    group->SetCaption("\xE4\xBF\xA1\xE6\x81\xAF\xE9\xA2\x84\xE8\xA7\x88");  // 信息预览
    auto* panel2 = new Panel(group, "Panel2");
    panel2->SetBevel(false);
    panel2->SetBounds(0, 0, 474, 24);
    panel2->SetAlign(Align::kTop);
    TitleEdit = new Edit(panel2, "TitleEdit");
    TitleEdit->SetBounds(3, 1, 470, 20);
    TV = new TreeHost(group, "TV");
    TV->SetBounds(0, 0, 119, 100);
    TV->SetAlign(Align::kLeft);
    DocTreeNode* web = tree_model.Items().AddChild(nullptr, "Web");
    tree_model.Items().AddChild(web, "News \xE6\x96\xB0\xE9\x97\xBB");
    tree_model.Items().AddChild(nullptr, "Notes");
    tree_model.Items().Item(0)->SetSelected(true);
    TV->SetTree(&adapter);
    auto* splitter = new Splitter(group, "Splitter1");
    splitter->SetBounds(119, 0, 3, 100);
    PC = new PageControl(group, "PC");
    PC->SetTabPosition(TabPosition::kBottom);
    PC->SetMultiLine(true);
    PC->SetAlign(Align::kClient);
    auto* sheet1 = new TabSheet(PC, "TabSheet1");
    sheet1->SetCaption("\xE6\x95\x88\xE6\x9E\x9C\xE9\xA2\x84\xE8\xA7\x88");  // 效果预览
    WB = new BrowserHost(sheet1, "WB");
    WB->SetAlign(Align::kClient);
    auto* sheet2 = new TabSheet(PC, "TabSheet2");
    sheet2->SetCaption("\xE7\xBA\xAF\xE6\x96\x87\xE6\x9C\xAC");  // 纯文本
    TextMemo = new Memo(sheet2, "TextMemo");
    TextMemo->SetAlign(Align::kClient);
    TextMemo->SetReadOnly(true);
    TextMemo->SetScrollBars(ScrollBars::kBoth);
    TextMemo->SetWantTabs(true);
    auto* sheet3 = new TabSheet(PC, "TabSheet3");
    sheet3->SetCaption("Html\xE6\xBA\x90\xE4\xBB\xA3\xE7\xA0\x81");  // Html源代码
    HtmlMemo = new Memo(sheet3, "HtmlMemo");
    HtmlMemo->SetAlign(Align::kClient);
    HtmlMemo->SetReadOnly(true);
    HtmlMemo->SetScrollBars(ScrollBars::kBoth);
    Panel1 = new Panel(this, "Panel1");
    Panel1->SetBevel(false);
    Panel1->SetBounds(0, 278, 478, 28);
    Panel1->SetAlign(Align::kBottom);
    auto* label = new Label(Panel1, "Label1");
    label->SetBounds(8, 3, 77, 23);
    label->SetCaption("Noteloom");
    label->SetFont(Font{"Arial Black", 16, kColorGray, kAnsiCharset});
    allmode = new RadioButton(Panel1, "allmode");
    allmode->SetBounds(104, 8, 73, 17);
    allmode->SetCaption("\xE5\xAF\xBC\xE5\x85\xA5\xE5\x85\xA8\xE9\x83\xA8");  // 导入全部
    htmlmode = new RadioButton(Panel1, "htmlmode");
    htmlmode->SetBounds(176, 8, 73, 17);
    htmlmode->SetCaption("\xE5\xAF\xBC\xE5\x85\xA5Html");  // 导入Html
    textmode = new RadioButton(Panel1, "textmode");
    textmode->SetBounds(246, 8, 65, 17);
    textmode->SetCaption("\xE5\xAF\xBC\xE5\x85\xA5\xE6\x96\x87\xE6\x9C\xAC");  // 导入文本
    textmode->SetChecked(true);
    closebtn = new Button(Panel1, "closebtn");
    closebtn->SetBounds(320, 3, 75, 25);
    closebtn->SetCaption("\xE5\xAF\xBC\xE5\x85\xA5");  // 导入
    cancelbtn = new Button(Panel1, "cancelbtn");
    cancelbtn->SetBounds(398, 3, 75, 25);
    cancelbtn->SetCaption("\xE5\x8F\x96\xE6\xB6\x88");  // 取消
    Panel1->OnResize = [this](Control&) {
      closebtn->SetLeft(WindowWidth() - 158);
      cancelbtn->SetLeft(WindowWidth() - 80);
    };
    closebtn->OnClick = [this](Control&) {
      clicks++;
      Close();
    };
    cancelbtn->OnClick = [this](Control&) { Close(); };
    PC->OnChange = [this](Control&) {
      TextMemo->Clear();
      TextMemo->SetText(WB->BodyOuterText());
      changes++;
    };
    OnShow = [this](Control&) {
      HtmlMemo->SetText("<p>Hello <b>preview</b></p>\n<p>\xE4\xB8\xAD\xE6\x96\x87</p>");
      WB->RenderHtmlLines(HtmlMemo->Lines());
      if (on_show) on_show();
    };
  }

  DocTreeView tree_model;
  DocTreeAdapter adapter{tree_model};
  Edit* TitleEdit;
  TreeHost* TV;
  PageControl* PC;
  BrowserHost* WB;
  Memo* TextMemo;
  Memo* HtmlMemo;
  Panel* Panel1;
  RadioButton *allmode, *htmlmode, *textmode;
  Button *closebtn, *cancelbtn;
  int clicks = 0;
  int changes = 0;
  std::function<void()> on_show;
};

class GtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InitGtk()) GTEST_SKIP() << "no display";
    app_.SetBackend(std::make_shared<GtkBackend>());
    ClearMessageBoxLog();
  }
  Application app_{"Scooptest"};
};

TEST_F(GtkTest, DialogOpensWithItsSizeAndKeepsModelsInStep) {
  auto* dialog = app_.CreateForm<Dialog>();
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  bool other_was_insensitive = false;
  GtkAllocation client{};
  std::string shown_title;
  dialog->on_show = [&] {
    RunLater(300, [&] {
      GtkWidget* window = WidgetOf(*dialog);
      gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(window)), &client);
      shown_title = gtk_window_get_title(GTK_WINDOW(window));
      other_was_insensitive = !gtk_widget_get_sensitive(other);
      // Typing, a radio click and a tab change go to the models.
      gtk_entry_set_text(GTK_ENTRY(WidgetOf(*dialog->TitleEdit)), "typed \xE4\xB8\xAD");
      gtk_button_clicked(GTK_BUTTON(WidgetOf(*dialog->allmode)));
      gtk_notebook_set_current_page(GTK_NOTEBOOK(WidgetOf(*dialog->PC)), 1);
      // A model change shows in the widget.
      dialog->htmlmode->SetChecked(true);
      gtk_button_clicked(GTK_BUTTON(WidgetOf(*dialog->closebtn)));
    });
  };
  int result = dialog->ShowModal();
  EXPECT_EQ(result, kMrCancel);
  EXPECT_EQ(client.width, 478);
  EXPECT_EQ(client.height, 306);
  EXPECT_EQ(shown_title, "Noteloom Collector");
  EXPECT_TRUE(other_was_insensitive);
  EXPECT_TRUE(gtk_widget_get_sensitive(other));  // back after the modal loop
  EXPECT_EQ(dialog->TitleEdit->Text(), "typed \xE4\xB8\xAD");
  EXPECT_TRUE(dialog->htmlmode->Checked());
  EXPECT_FALSE(dialog->allmode->Checked());
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(WidgetOf(*dialog->htmlmode))));
  EXPECT_EQ(dialog->PC->ActivePageIndex(), 1);
  EXPECT_EQ(dialog->changes, 1);
  EXPECT_EQ(dialog->TextMemo->Text(), "Hello preview\r\n\r\n\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(dialog->clicks, 1);
  EXPECT_EQ(dialog->closebtn->Left(), dialog->WindowWidth() - 158);
  EXPECT_TRUE(MessageBoxLog().empty());
  gtk_widget_destroy(other);
  app_.DestroyForm(dialog);
}

TEST_F(GtkTest, CloseBoxEndsTheModalLoop) {
  auto* dialog = app_.CreateForm<Dialog>();
  int closes = 0;
  dialog->OnClose = [&](Control&, CloseAction& action) {
    ++closes;
    action = CloseAction::kFree;
  };
  dialog->on_show = [&] {
    RunLater(100, [&] { gtk_window_close(GTK_WINDOW(WidgetOf(*dialog))); });
  };
  EXPECT_EQ(dialog->ShowModal(), kMrCancel);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(dialog->LastCloseAction(), CloseAction::kFree);
  app_.DestroyForm(dialog);
}

TEST_F(GtkTest, ErrorBoxIsAGtkMessageDialog) {
  InstallGtkMessageBoxes();
  std::string text, title;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  RunLater(200, [&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it != nullptr; it = it->next) {
      if (!GTK_IS_MESSAGE_DIALOG(it->data)) continue;
      char* t = nullptr;
      g_object_get(it->data, "text", &t, "message-type", &type, nullptr);
      text = t != nullptr ? t : "";
      g_free(t);
      title = gtk_window_get_title(GTK_WINDOW(it->data));
      gtk_dialog_response(GTK_DIALOG(it->data), GTK_RESPONSE_OK);
    }
    g_list_free(toplevels);
  });
  app_.Guard([] { throw Exception("Invalid index"); });
  SetMessageBoxHandler(nullptr);
  EXPECT_EQ(text, "Invalid index.");
  EXPECT_EQ(title, "Scooptest");
  EXPECT_EQ(type, GTK_MESSAGE_ERROR);
  EXPECT_TRUE(MessageBoxLog().empty());  // shown on screen, not in the headless log
}

TEST_F(GtkTest, ScreenshotIsAPngOfTheClientArea) {
  auto* dialog = app_.CreateForm<Dialog>();
  std::string path = (std::filesystem::temp_directory_path() / "scoop_ui_dialog.png").string();
  if (const char* keep = std::getenv("SCOOP_SCREENSHOT")) path = keep;
  std::filesystem::remove(path);
  bool saved = false;
  dialog->on_show = [&] {
    RunLater(1500, [&] {
      saved = SaveScreenshot(*dialog, path);
      dialog->Close();
    });
  };
  dialog->ShowModal();
  ASSERT_TRUE(saved);
  std::ifstream png(path, std::ios::binary);
  unsigned char header[24] = {};
  png.read(reinterpret_cast<char*>(header), sizeof header);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header + 1), 3), "PNG");
  auto be32 = [&](int at) {
    return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
  };
  EXPECT_EQ(be32(16), 478);
  EXPECT_EQ(be32(20), 306);
  app_.DestroyForm(dialog);
}

}  // namespace
}  // namespace scoop::ui
