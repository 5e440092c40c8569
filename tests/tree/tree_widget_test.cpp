// The GTK tree widget under a display: clicks, double clicks, Space, selection into view and
// the hint window. Events are fed to the drawing area as GTK would deliver them.
#include "ui/gtk/tree_widget.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "tree/doc_tree_node.h"
#include "tree/doc_tree_view.h"

namespace scoop::tree {
namespace {

using ui::TreeWidget;

// Runs at most 50 pending main-loop iterations without blocking, so redraws and handlers queued by
// a delivered event finish before the test checks. The cap stops a source that keeps re-queueing
// work from looping forever.
void Pump() {
  for (int i = 0; i < 50 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

// The fixture shows a tree with Folder (holding Child), Other and a long caption in a 150 by 200
// toplevel window, and records every selection change the widget reports.
struct Widget : ::testing::Test {
  static void SetUpTestSuite() {
    // Without a display gtk_init_check fails and every test in the suite is skipped; SetUp checks
    // the default display again before it builds any widget.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }
  DocTreeView view;
  // a is a root with child a1, and b and longer are further roots; the hint test relies on
  // longer's caption being cut by the narrow window.
  DocTreeNode *a, *a1, *b, *longer;
  std::unique_ptr<TreeWidget> tree;
  GtkWidget* window = nullptr;
  // Each node passed to the selection-changed callback, in the order the callbacks ran.
  std::vector<DocTreeNode*> changes;

  void SetUp() override {
    if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
    a = view.Items().AddChild(nullptr, "Folder");
    a1 = view.Items().AddChild(a, "Child");
    b = view.Items().AddChild(nullptr, "Other");
    longer = view.Items().AddChild(nullptr, "A caption far too long for this narrow tree control");
    tree = std::make_unique<TreeWidget>(&view);
    tree->SetOnSelectionChanged([this](DocTreeNode* n) { changes.push_back(n); });
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // At 150 pixels the window is too narrow for longer's caption, while Other still fits.
    gtk_window_set_default_size(GTK_WINDOW(window), 150, 200);
    gtk_container_add(GTK_CONTAINER(window), tree->Widget());
    gtk_widget_show_all(window);
    // Twenty rounds of pumping with 5 ms pauses let the window be mapped and allocated, so
    // GeometryOf returns real coordinates and the drawing area has a GdkWindow for the synthetic
    // events.
    for (int i = 0; i < 20; ++i) Pump(), g_usleep(5000);
  }
  void TearDown() override {
    // The widget leaves the window before the TreeWidget is destroyed, and the window goes only
    // afterwards; window stays null when SetUp skipped.
    if (window) gtk_container_remove(GTK_CONTAINER(window), tree->Widget());
    tree.reset();
    if (window) gtk_widget_destroy(window);
    Pump();
  }
  // Delivers a button event in the drawing area's own coordinates, synchronously through
  // gtk_widget_event; the window is referenced because gdk_event_free drops one reference to it.
  void Button(GdkEventType type, int x, int y, guint button = 1) {
    GdkEvent* e = gdk_event_new(type);
    e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(tree->DrawingArea())));
    e->button.x = x;
    e->button.y = y;
    e->button.button = button;
    e->button.device =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    gtk_widget_event(tree->DrawingArea(), e);
    gdk_event_free(e);
    Pump();
  }
  // Only the keyval is set, so keys arrive with no modifiers.
  void Key(guint keyval) {
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(tree->DrawingArea())));
    e->key.keyval = keyval;
    gtk_widget_event(tree->DrawingArea(), e);
    gdk_event_free(e);
    Pump();
  }
  void Move(int x, int y) {
    GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
    e->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(tree->DrawingArea())));
    e->motion.x = x;
    e->motion.y = y;
    gtk_widget_event(tree->DrawingArea(), e);
    gdk_event_free(e);
    Pump();
  }
  // A point 3 pixels into the caption text, halfway down the row: bounds.y 20, height 18 and
  // text_x 30 give (33, 29).
  std::pair<int, int> Caption(DocTreeNode* n) {
    RowGeometry g = tree->Presenter().GeometryOf(tree->Presenter().RowOf(n));
    return {g.text_x + 3, g.bounds.y + g.bounds.height / 2};
  }
};

TEST_F(Widget, ClickDoubleClickAndButton) {
  auto at = Caption(b);
  Button(GDK_BUTTON_PRESS, at.first, at.second);
  EXPECT_EQ(view.Selected(), b);
  EXPECT_EQ(changes, std::vector<DocTreeNode*>{b});
  // The press alone moved the keyboard focus to the drawing area.
  EXPECT_TRUE(gtk_widget_is_focus(tree->DrawingArea()));  // the click took the focus
  // Without a window manager the window never becomes active; deliver the focus by hand.
  GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
  focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(tree->DrawingArea())));
  focus->focus_change.in = TRUE;
  gtk_widget_event(tree->DrawingArea(), focus);
  gdk_event_free(focus);
  EXPECT_TRUE(tree->Presenter().Focused());

  at = Caption(a);
  Button(GDK_BUTTON_PRESS, at.first, at.second);
  // A double click is sent as a plain press followed by GDK_2BUTTON_PRESS; the first pair expands
  // a and the second collapses it.
  Button(GDK_2BUTTON_PRESS, at.first, at.second);
  EXPECT_EQ(view.Selected(), a);
  EXPECT_TRUE(tree->Presenter().Expanded(a));
  Button(GDK_BUTTON_PRESS, at.first, at.second);
  Button(GDK_2BUTTON_PRESS, at.first, at.second);
  EXPECT_FALSE(tree->Presenter().Expanded(a));

  // Row 0 is a; a press 4 pixels inside its expand button toggles it open without a double click.
  RowGeometry g = tree->Presenter().GeometryOf(0);
  Button(GDK_BUTTON_PRESS, g.button.x + 4, g.button.y + 4);
  EXPECT_TRUE(tree->Presenter().Expanded(a));
  // Right button: no selection change by default.
  at = Caption(a1);
  // Button 3 reaches a1's caption, yet the selection stays on a.
  Button(GDK_BUTTON_PRESS, at.first, at.second, 3);
  EXPECT_EQ(view.Selected(), a);
}

TEST_F(Widget, SpaceArrowsAndSelectionIntoView) {
  b->SetSelected(true);
  // b was selected through the model, so Space toggles its check box and a second Space clears it.
  Key(GDK_KEY_space);
  EXPECT_TRUE(b->Checked());
  Key(GDK_KEY_space);
  EXPECT_FALSE(b->Checked());
  // a is still collapsed, so the row above b is a.
  Key(GDK_KEY_Up);
  EXPECT_EQ(view.Selected(), a);
  // Selecting a hidden node expands its ancestors.
  DocTreeNode* deep = view.Items().AddChild(a1, "Deep");
  EXPECT_FALSE(tree->Presenter().Expanded(a));
  deep->SetSelected(true);
  EXPECT_TRUE(tree->Presenter().Expanded(a));
  EXPECT_TRUE(tree->Presenter().Expanded(a1));
  // deep's row is at or below the first visible row, so it was scrolled into view.
  EXPECT_GE(tree->Presenter().RowOf(deep), tree->Presenter().TopRow());
}

TEST_F(Widget, HintForCutCaptionsOnly) {
  auto fits = Caption(b);
  // Other's caption fits, so hovering it opens no hint.
  Move(fits.first, fits.second);
  EXPECT_EQ(tree->HintWindow(), nullptr);
  auto cut = Caption(longer);
  Move(cut.first, cut.second);
  ASSERT_NE(tree->HintWindow(), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(tree->HintWindow()));
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(tree->HintWindow()), &w, &h);
  // The hint shows the whole caption, so it is wider than the tree's client area.
  EXPECT_GT(w, tree->Presenter().ClientWidth());
  // Ticks with the pointer still inside count up; the hint survives sixteen of them.
  for (int i = 0; i < 16; ++i) tree->HintTick(true);
  EXPECT_NE(tree->HintWindow(), nullptr);
  tree->HintTick(true);  // the seventeenth tick closes it
  EXPECT_EQ(tree->HintWindow(), nullptr);
  // The closed hint stays closed for the same row; moving to another row and back opens it again.
  Move(cut.first + 1, cut.second);  // same row: stays closed
  EXPECT_EQ(tree->HintWindow(), nullptr);
  Move(fits.first, fits.second);
  Move(cut.first, cut.second);
  EXPECT_NE(tree->HintWindow(), nullptr);
  // A tick with the pointer outside closes the hint at once.
  tree->HintTick(false);  // mouse gone
  EXPECT_EQ(tree->HintWindow(), nullptr);
}

}  // namespace
}  // namespace scoop::tree
