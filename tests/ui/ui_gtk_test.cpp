// The GTK back end under a display (run with xvfb-run): a form with one control of every kind
// opens with its client size, keeps widgets and models in step, runs handlers on clicks, takes
// its tree widget from the back end's factory, makes other windows insensitive while modal,
// lets splitters be dragged either way, shows message dialogs, and saves a screenshot.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "platform/errors.h"
#include "run_later.h"
#include "support/test_dir.h"
#include "tree/doc_tree_nodes.h"
#include "ui/application.h"
#include "ui/browser_host.h"
#include "ui/button.h"
#include "ui/doc_tree_adapter.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/group_box.h"
#include "ui/gtk/doc_tree_widget.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/label.h"
#include "ui/memo.h"
#include "ui/message_box.h"
#include "ui/page_control.h"
#include "ui/panel.h"
#include "ui/progress_bar.h"
#include "ui/radio_button.h"
#include "ui/splitter.h"
#include "ui/tab_sheet.h"
#include "ui/tree_host.h"

namespace scoop::ui {
using namespace scoop::platform;
using namespace scoop::tree;
namespace {

using testing::RunLater;

// One control of each kind, in a layout of aligned and placed controls, recording its handlers.
class KindsForm : public Form {
 public:
  // Lays out a bottom-aligned bar holding a label, two radio buttons, a progress bar and OK, and
  // above it a client-filling group box with the title edit on top, the tree on the left, a
  // splitter and a page control filling the rest.
  explicit KindsForm(Application& app) : Form(app, "KindsForm") {
    SetCaption("Kinds \xE6\xB5\x8B\xE8\xAF\x95");  // 测试
    SetClientSize(360, 240);
    SetPosition(FormPosition::kScreenCenter);
    SetBorderStyle(BorderStyle::kSingle);
    SetFont(Font{"\xE5\xAE\x8B\xE4\xBD\x93", 12, kColorWindowText, kGb2312Charset});  // 宋体
    auto* bar = new Panel(this, "Bar");
    bar->SetBounds(0, 212, 360, 28);
    bar->SetAlign(Align::kBottom);
    label = new Label(bar, "Caption");
    label->SetBounds(4, 6, 50, 18);
    label->SetCaption("Label");
    one = new RadioButton(bar, "One");
    one->SetBounds(56, 6, 50, 17);
    one->SetCaption("\xE4\xB8\x80");  // 一
    one->SetChecked(true);
    two = new RadioButton(bar, "Two");
    two->SetBounds(106, 6, 50, 17);
    two->SetCaption("\xE4\xBA\x8C");  // 二
    progress = new ProgressBar(bar, "Progress");
    progress->SetBounds(160, 5, 110, 18);
    ok = new Button(bar, "Ok");
    ok->SetBounds(280, 2, 75, 24);
    ok->SetCaption("OK");
    auto* box = new GroupBox(this, "Box");
    box->SetCaption("Group");
    box->SetAlign(Align::kClient);
    title = new Edit(box, "Title");
    title->SetBounds(0, 0, 100, 22);
    title->SetAlign(Align::kTop);
    tree = new TreeHost(box, "Tree");
    tree->SetBounds(0, 0, 90, 100);
    tree->SetAlign(Align::kLeft);
    // Web with its child, then Notes as a second root; the adapter over this model is what the
    // TreeHost shows.
    DocTreeNode* web = tree_model.Items().AddChild(nullptr, "Web");
    tree_model.Items().AddChild(web, "News \xE6\x96\xB0\xE9\x97\xBB");  // 新闻
    tree_model.Items().AddChild(nullptr, "Notes");
    tree->SetTree(&adapter);
    new Splitter(box, "Split");
    pages = new PageControl(box, "Pages");
    pages->SetAlign(Align::kClient);
    pages->SetTabPosition(TabPosition::kBottom);
    auto* shown = new TabSheet(pages, "Shown");
    shown->SetCaption("Shown");
    browser = new BrowserHost(shown, "Browser");
    browser->SetAlign(Align::kClient);
    auto* plain = new TabSheet(pages, "Plain");
    plain->SetCaption("Text");
    text = new Memo(plain, "TextMemo");
    text->SetAlign(Align::kClient);
    text->SetReadOnly(true);
    // Copies the browser's body text into the read-only memo and counts the calls; one switch to
    // the second tab must give exactly one.
    pages->OnChange = [this](Control&) {
      text->SetText(browser->BodyOuterText());
      changes++;
    };
    // OK counts the click and closes the form without setting a modal result, which the first test
    // sees as kMrCancel.
    ok->OnClick = [this](Control&) {
      clicks++;
      Close();
    };
    // Renders the preview first and then calls the test's hook, so the hook finds the browser
    // already filled.
    OnShow = [this](Control&) {
      browser->RenderHtmlLines(StringList{"<p>Hello <b>preview</b></p>", "<p>\xE4\xB8\xAD</p>"});
      if (on_show) on_show();
    };
  }

  // Declared before adapter, which holds it, so the model is built first; both exist before the
  // constructor body adds nodes and hands the adapter to the tree.
  DocTreeView tree_model;
  DocTreeAdapter adapter{tree_model};
  Label* label;
  RadioButton *one, *two;
  ProgressBar* progress;
  Button* ok;
  Edit* title;
  TreeHost* tree;
  PageControl* pages;
  BrowserHost* browser;
  Memo* text;
  int clicks = 0;
  int changes = 0;
  // Empty unless a test sets it; OnShow checks it before calling.
  std::function<void()> on_show;
};

// Panes around two splitters: one dragged up and down between Top and the rest, one dragged
// across between Left and Rest.
class SplitForm : public Form {
 public:
  // Top is 50 high with a 3-high splitter below it, Left is 80 wide, and Rest fills what remains;
  // the test's numbers take the column splitter as 3 wide too.
  explicit SplitForm(Application& app) : Form(app, "SplitForm") {
    SetClientSize(300, 200);
    top = Pane("Top", Align::kTop, 50);
    rows = new Splitter(this, "RowSplit");
    rows->SetAlign(Align::kTop);
    rows->SetHeight(3);
    left = Pane("Left", Align::kLeft, 80);
    columns = new Splitter(this, "ColumnSplit");
    rest = Pane("Rest", Align::kClient, 0);
    // Called without a check, so every shown SplitForm needs on_show set.
    OnShow = [this](Control&) { on_show(); };
  }

  // Gives the pane size for both width and height; the tests read only Top's height and Left's
  // width, and Rest's size comes from filling the client area.
  Panel* Pane(const char* name, Align align, int size) {
    auto* pane = new Panel(this, name);
    pane->SetBounds(0, 0, size, size);
    pane->SetAlign(align);
    return pane;
  }

  Panel *top, *left, *rest;
  Splitter *rows, *columns;
  std::function<void()> on_show;
};

// Runs the main loop until the windows have settled (sizes allocated, drawn).
void Settle() {
  // Each round drains every pending event and then waits 20 ms, so layout work queued during one
  // round runs in the next.
  for (int i = 0; i < 5; ++i) {
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(20000);
  }
}

// What a user's drag does to a widget: a press, two motions and a release of the first button,
// the pointer moving by (dx, dy) on the screen.
void Drag(GtkWidget* widget, int dx, int dy) {
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  // Only root coordinates are filled, so the widget sees screen movement; button events also get
  // button 1, while motion events carry no button.
  auto send = [&](GdkEventType type, double x, double y) {
    GdkEvent* event = gdk_event_new(type);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.x_root = x;
      event->motion.y_root = y;
    } else {
      event->button.button = 1;
      event->button.x_root = x;
      event->button.y_root = y;
    }
    gdk_event_set_device(event, pointer);
    gtk_widget_event(widget, event);
    gdk_event_free(event);
  };
  // For dx 40 and dy 25 the pointer goes from (100, 100) through (120, 112) to (140, 125); the
  // halfway point uses integer division.
  send(GDK_BUTTON_PRESS, 100, 100);
  send(GDK_MOTION_NOTIFY, 100 + dx / 2, 100 + dy / 2);
  send(GDK_MOTION_NOTIFY, 100 + dx, 100 + dy);
  send(GDK_BUTTON_RELEASE, 100 + dx, 100 + dy);
}

GtkAllocation AllocationOf(const Control& control) {
  GtkAllocation area{};
  gtk_widget_get_allocation(WidgetOf(control), &area);
  return area;
}

class GtkTest : public ::testing::Test {
 protected:
  // Skips without a display, gives the back end the real tree-widget factory and clears the
  // message-box log so each test's emptiness checks see only its own messages.
  void SetUp() override {
    if (!InitGtk()) GTEST_SKIP() << "no display";
    backend_ = std::make_shared<GtkBackend>();
    backend_->SetTreeWidgetFactory(DocTreeWidgetFactory());
    app_.SetBackend(backend_);
    ClearMessageBoxLog();
  }
  std::shared_ptr<GtkBackend> backend_;
  Application app_{"Scooptest"};
};

TEST_F(GtkTest, FormOpensWithItsSizeAndKeepsModelsInStep) {
  auto* form = app_.CreateForm<KindsForm>();
  // An unrelated toplevel window, used to see that the modal form makes other windows insensitive
  // and gives them back afterwards.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  bool other_was_insensitive = false;
  GtkAllocation client{};
  std::string shown_title, bar_text, label_text;
  form->on_show = [&] {
    // ShowModal blocks until the form closes, so the checks run from a timer inside the modal
    // loop, 300 ms after the form is shown; the captured locals outlive ShowModal.
    RunLater(300, [&] {
      GtkWidget* window = WidgetOf(*form);
      // The window's child is the client area, which must be 360 by 240.
      gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(window)), &client);
      shown_title = gtk_window_get_title(GTK_WINDOW(window));
      other_was_insensitive = !gtk_widget_get_sensitive(other);
      // Typing, a radio click and a tab change go to the models.
      gtk_entry_set_text(GTK_ENTRY(WidgetOf(*form->title)), "typed \xE4\xB8\xAD");
      gtk_button_clicked(GTK_BUTTON(WidgetOf(*form->two)));
      // Switching to page 1 runs the page control's OnChange once.
      gtk_notebook_set_current_page(GTK_NOTEBOOK(WidgetOf(*form->pages)), 1);
      // Model changes show in the widgets.
      form->one->SetChecked(true);
      form->progress->SetPosition(40);
      form->label->SetCaption("Changed");
      bar_text = gtk_progress_bar_get_text(GTK_PROGRESS_BAR(WidgetOf(*form->progress)));
      label_text = gtk_label_get_text(GTK_LABEL(WidgetOf(*form->label)));
      // Clicking OK ends the modal loop, so nothing after this line runs inside it.
      gtk_button_clicked(GTK_BUTTON(WidgetOf(*form->ok)));
    });
  };
  int result = form->ShowModal();
  EXPECT_EQ(result, kMrCancel);
  EXPECT_EQ(client.width, 360);
  EXPECT_EQ(client.height, 240);
  EXPECT_EQ(shown_title, "Kinds \xE6\xB5\x8B\xE8\xAF\x95");
  EXPECT_TRUE(other_was_insensitive);
  EXPECT_TRUE(gtk_widget_get_sensitive(other));  // back after the modal loop
  EXPECT_EQ(form->title->Text(), "typed \xE4\xB8\xAD");
  EXPECT_TRUE(form->one->Checked());
  EXPECT_FALSE(form->two->Checked());
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(WidgetOf(*form->one))));
  EXPECT_EQ(bar_text, "40%");
  EXPECT_EQ(label_text, "Changed");
  EXPECT_EQ(form->pages->ActivePageIndex(), 1);
  EXPECT_EQ(form->changes, 1);
  // The two paragraphs become lines separated by an empty line, with CRLF breaks.
  EXPECT_EQ(form->text->Text(), "Hello preview\r\n\r\n\xE4\xB8\xAD");
  EXPECT_EQ(form->clicks, 1);
  EXPECT_TRUE(MessageBoxLog().empty());
  gtk_widget_destroy(other);
  app_.DestroyForm(form);
}

TEST_F(GtkTest, TreeWidgetComesFromTheBackEndsFactory) {
  struct Made {
    TreeHost* host = nullptr;
    std::string font;
    GtkWidget* widget = nullptr;
  };
  for (bool with_factory : {true, false}) {
    Made made;
    if (with_factory) {
      // Wraps the real factory, recording the host, the font string and the widget it made, so the
      // test can check what the back end passed and what it showed.
      backend_->SetTreeWidgetFactory([&](TreeHost& host, const std::string& font) {
        auto widget = DocTreeWidgetFactory()(host, font);
        made = {&host, font, widget->Widget()};
        return widget;
      });
    } else {
      // With no factory the back end puts an empty frame in the tree's place.
      backend_->SetTreeWidgetFactory(nullptr);
    }
    auto* form = app_.CreateForm<KindsForm>();
    GtkWidget* shown = nullptr;
    form->on_show = [&] {
      shown = WidgetOf(*form->tree);
      // Closing inside on_show ends the modal loop as soon as the form is shown.
      form->Close();
    };
    form->ShowModal();
    if (with_factory) {
      EXPECT_EQ(made.host, form->tree);
      // The back end passes this exact font string for the font the form sets.
      EXPECT_EQ(made.font, "WenQuanYi Micro Hei 12px");
      EXPECT_EQ(shown, made.widget);
    } else {
      // Without a factory the tree's place is an empty frame.
      ASSERT_NE(shown, nullptr);
      EXPECT_TRUE(GTK_IS_FRAME(shown));
      EXPECT_EQ(gtk_bin_get_child(GTK_BIN(shown)), nullptr);
    }
    app_.DestroyForm(form);
  }
}

TEST_F(GtkTest, SplittersDragAcrossAndUpAndDown) {
  auto* form = app_.CreateForm<SplitForm>();
  GtkAllocation top{}, left{}, rest{};
  form->on_show = [&] {
    RunLater(200, [&] {
      // Each splitter follows only the pointer's move along its own axis.
      Drag(WidgetOf(*form->columns), 40, 25);
      Drag(WidgetOf(*form->rows), 35, 30);
      // Lets the allocations catch up with the models before they are read.
      Settle();
      top = AllocationOf(*form->top);
      left = AllocationOf(*form->left);
      rest = AllocationOf(*form->rest);
      form->Close();
    });
  };
  form->ShowModal();
  EXPECT_EQ(form->left->Width(), 120);
  EXPECT_EQ(form->top->Height(), 80);
  // x is 120 from Left plus 3 for the splitter, y is 80 plus 3, and the rest of the 300 by 200
  // client area gives 177 by 117.
  EXPECT_EQ(form->rest->Bounds(), (Rect{123, 83, 177, 117}));
  // The widgets follow the models.
  EXPECT_EQ(left.width, 120);
  EXPECT_EQ(top.height, 80);
  EXPECT_EQ(rest.x, 123);
  EXPECT_EQ(rest.y, 83);
  EXPECT_EQ(rest.width, 177);
  EXPECT_EQ(rest.height, 117);
  app_.DestroyForm(form);
}

TEST_F(GtkTest, CloseBoxEndsTheModalLoop) {
  auto* form = app_.CreateForm<KindsForm>();
  int closes = 0;
  // Runs once and answers kFree, which LastCloseAction reports afterwards.
  form->OnClose = [&](Control&, CloseAction& action) {
    ++closes;
    action = CloseAction::kFree;
  };
  // gtk_window_close acts as the window's close box, 100 ms after the form is shown.
  form->on_show = [&] { RunLater(100, [&] { gtk_window_close(GTK_WINDOW(WidgetOf(*form))); }); };
  EXPECT_EQ(form->ShowModal(), kMrCancel);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(form->LastCloseAction(), CloseAction::kFree);
  app_.DestroyForm(form);
}

TEST_F(GtkTest, ErrorBoxIsAGtkMessageDialog) {
  // Sends message boxes to GTK dialogs; SetMessageBoxHandler(nullptr) below ends that, so later
  // tests log them again.
  InstallGtkMessageBoxes();
  std::string text, title;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  // The dialog runs its own loop, so this timer fires while it is open: it finds message dialogs
  // among the toplevels, records their text, type and title, and answers OK so Guard can return.
  RunLater(200, [&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it != nullptr; it = it->next) {
      if (!GTK_IS_MESSAGE_DIALOG(it->data)) continue;
      char* t = nullptr;
      // g_object_get hands out a copy of the string, so it is freed with g_free after copying.
      g_object_get(it->data, "text", &t, "message-type", &type, nullptr);
      text = t != nullptr ? t : "";
      g_free(t);
      title = gtk_window_get_title(GTK_WINDOW(it->data));
      gtk_dialog_response(GTK_DIALOG(it->data), GTK_RESPONSE_OK);
    }
    g_list_free(toplevels);
  });
  // Guard catches the exception and reports it in an error box whose title is the application name
  // and whose text gains a full stop.
  app_.Guard([] { throw Exception("Invalid index"); });
  SetMessageBoxHandler(nullptr);
  EXPECT_EQ(text, "Invalid index.");
  EXPECT_EQ(title, "Scooptest");
  EXPECT_EQ(type, GTK_MESSAGE_ERROR);
  EXPECT_TRUE(MessageBoxLog().empty());  // shown on screen, not in the headless log
}

TEST_F(GtkTest, ScreenshotIsAPngOfTheClientArea) {
  auto* form = app_.CreateForm<KindsForm>();
  testing::TestDir dir;
  std::string path = dir / "kinds.png";
  // SCOOP_SCREENSHOT, when set, keeps the picture at that path instead of in the test directory.
  if (const char* keep = std::getenv("SCOOP_SCREENSHOT")) path = keep;
  bool saved = false;
  form->on_show = [&] {
    // Waits 1.5 s after the form is shown before capturing.
    RunLater(1500, [&] {
      saved = SaveScreenshot(*form, path);
      form->Close();
    });
  };
  form->ShowModal();
  ASSERT_TRUE(saved);
  std::ifstream png(path, std::ios::binary);
  // A PNG starts with an 8-byte signature whose bytes 1 to 3 spell PNG, then the IHDR length and
  // type, so the width lies at offset 16 and the height at 20, both big-endian.
  unsigned char header[24] = {};
  png.read(reinterpret_cast<char*>(header), sizeof header);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header + 1), 3), "PNG");
  // Reads four bytes most significant first: bytes 00 00 01 68 give 360.
  auto be32 = [&](int at) {
    return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
  };
  EXPECT_EQ(be32(16), 360);
  EXPECT_EQ(be32(20), 240);
  app_.DestroyForm(form);
}

}  // namespace
}  // namespace scoop::ui
