/*
 * Wraps a document tree view in a GTK widget: a framed box holding a drawing area and a vertical
 * scrollbar. The constructor creates a presenter and painter for the view, registers as the view's
 * observer, and wires the area's and adjustment's signals to static Callbacks that forward input
 * to the presenter. Presenter invalidations queue a redraw plus one idle scrollbar update,
 * coalesced through scroll_idle_. For tooltip hints, mouse moves and a periodic timer feed
 * tree::TreeHint, whose action shows or hides a popup drawn with the hinted node's text. The
 * destructor detaches callbacks, sources and handlers before destroying the frame it holds a
 * reference to.
 */
#include "ui/gtk/tree_widget.h"

#include <gtk/gtk.h>

#include <cmath>

#include "tree/cairo/tree_painter.h"
#include "tree/doc_tree_node.h"
#include "tree/image_list.h"

namespace scoop::ui {

namespace {

// Rows scrolled by one step of the mouse wheel.
constexpr int kWheelRows = 3;

// Runs a GTK callback body; nothing may escape into the toolkit.
template <typename F>
gboolean Guard(F body) {
  // Any exception becomes TRUE, which marks the event as handled. For handlers with a void signal
  // the value is discarded.
  try {
    return body();
  } catch (...) {
    return TRUE;
  }
}

// Keypad variants map to the same keys as the main keys. For an unmapped key *key is left
// untouched and false is returned.
bool KeyOf(guint keyval, tree::TreeKey* key) {
  switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      *key = tree::TreeKey::kUp;
      return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      *key = tree::TreeKey::kDown;
      return true;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      *key = tree::TreeKey::kLeft;
      return true;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      *key = tree::TreeKey::kRight;
      return true;
    case GDK_KEY_Home:
      *key = tree::TreeKey::kHome;
      return true;
    case GDK_KEY_End:
      *key = tree::TreeKey::kEnd;
      return true;
    case GDK_KEY_Page_Up:
      *key = tree::TreeKey::kPageUp;
      return true;
    case GDK_KEY_Page_Down:
      *key = tree::TreeKey::kPageDown;
      return true;
    case GDK_KEY_space:
      *key = tree::TreeKey::kSpace;
      return true;
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add:
      *key = tree::TreeKey::kPlus;
      return true;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      *key = tree::TreeKey::kMinus;
      return true;
  }
  return false;
}

// Button 3 is right and button 2 is middle; every other number, including 1 and extra buttons, is
// treated as left.
tree::MouseButton ButtonOf(guint button) {
  return button == 3   ? tree::MouseButton::kRight
         : button == 2 ? tree::MouseButton::kMiddle
                       : tree::MouseButton::kLeft;
}

}  // namespace

struct TreeWidget::Callbacks {
  static gboolean Draw(GtkWidget*, cairo_t* cr, TreeWidget* w) {
    return Guard([&] {
      GdkRectangle clip;
      // Without a clip rectangle nothing is painted, but the draw is still reported as handled.
      if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return TRUE;
      // The scrollbar is refreshed before every paint so that it matches the rows being drawn.
      w->UpdateScrollBar();
      w->painter_->Paint(cr, *w->presenter_, {clip.x, clip.y, clip.width, clip.height});
      return TRUE;
    });
  }
  static void SizeAllocate(GtkWidget*, GdkRectangle* a, TreeWidget* w) {
    Guard([&] {
      // The area's allocated size becomes the presenter's client size, which it needs to know how
      // many rows fit.
      w->presenter_->SetClientSize(a->width, a->height);
      return TRUE;
    });
  }
  static gboolean ButtonPress(GtkWidget* area, GdkEventButton* e, TreeWidget* w) {
    return Guard([&] {
      // Clicking takes the focus, so key presses then reach this area.
      if (!gtk_widget_has_focus(area)) gtk_widget_grab_focus(area);
      w->HideHint();
      int x = static_cast<int>(e->x), y = static_cast<int>(e->y);
      // GTK sends two plain presses before a double-press event, so MouseDown runs for both clicks
      // before DoubleClick. Triple presses fall through to neither branch.
      if (e->type == GDK_2BUTTON_PRESS) {
        w->presenter_->DoubleClick(x, y, ButtonOf(e->button));
      } else if (e->type == GDK_BUTTON_PRESS) {
        w->presenter_->MouseDown(x, y, ButtonOf(e->button));
      }
      return TRUE;
    });
  }
  static gboolean Motion(GtkWidget*, GdkEventMotion* e, TreeWidget* w) {
    return Guard([&] {
      w->MouseMoved(static_cast<int>(e->x), static_cast<int>(e->y));
      // Returning FALSE lets the motion propagate further.
      return FALSE;
    });
  }
  static gboolean Scroll(GtkWidget*, GdkEventScroll* e, TreeWidget* w) {
    return Guard([&] {
      int delta = 0;
      if (e->direction == GDK_SCROLL_UP) delta = -kWheelRows;
      if (e->direction == GDK_SCROLL_DOWN) delta = kWheelRows;
      if (e->direction == GDK_SCROLL_SMOOTH)
        delta = static_cast<int>(std::lround(e->delta_y * kWheelRows));
      w->HideHint();
      w->presenter_->SetTopRow(w->presenter_->TopRow() + delta);
      return TRUE;
    });
  }
  static gboolean KeyPress(GtkWidget*, GdkEventKey* e, TreeWidget* w) {
    return Guard([&] {
      tree::TreeKey key;
      // Keys not mapped by KeyOf return FALSE so GTK handles them. Mapped keys are handled only
      // when the presenter's KeyDown accepts them.
      if (!KeyOf(e->keyval, &key)) return FALSE;
      return w->presenter_->KeyDown(key) ? TRUE : FALSE;
    });
  }
  static gboolean Focus(GtkWidget*, GdkEventFocus* e, TreeWidget* w) {
    return Guard([&] {
      // The same handler serves focus-in and focus-out, told apart by e->in; returning FALSE keeps
      // GTK's default focus handling.
      w->presenter_->SetFocused(e->in != 0);
      if (!e->in) w->HideHint();
      return FALSE;
    });
  }
  static void ScrollValue(GtkAdjustment* adj, TreeWidget* w) {
    Guard([&] {
      // UpdateScrollBar sets updating_scroll_ while it configures the adjustment, so value changes
      // it causes are not written back as a new top row.
      if (!w->updating_scroll_) {
        w->presenter_->SetTopRow(static_cast<int>(std::lround(gtk_adjustment_get_value(adj))));
      }
      return TRUE;
    });
  }
  static gboolean ScrollIdle(TreeWidget* w) {
    // The id is cleared first, so an update queued while this one runs gets a fresh idle source.
    w->scroll_idle_ = 0;
    Guard([&] {
      w->UpdateScrollBar();
      return TRUE;
    });
    return G_SOURCE_REMOVE;
  }
  static gboolean HintTimer(TreeWidget* w) {
    Guard([&] {
      int x = 0, y = 0;
      GdkWindow* window = gtk_widget_get_window(w->area_);
      bool inside = false;
      if (window) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
        // The pointer position is taken relative to the area's window and tested against its
        // allocated size.
        gdk_window_get_device_position(window, gdk_seat_get_pointer(seat), &x, &y, nullptr);
        inside = x >= 0 && y >= 0 && x < gtk_widget_get_allocated_width(w->area_) &&
                 y < gtk_widget_get_allocated_height(w->area_);
      }
      w->HintTick(inside);
      return TRUE;
    });
    // When the tick's action has hidden the hint, StopHintTimer has zeroed hint_timer_ and the
    // source ends here.
    return w->hint_timer_ != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
  static gboolean DrawHint(GtkWidget* area, cairo_t* cr, TreeWidget* w) {
    return Guard([&] {
      if (w->hint_node_) {
        w->painter_->PaintHint(cr, static_cast<const tree::DocTreeNode*>(w->hint_node_)->Text(),
                               gtk_widget_get_allocated_width(area),
                               gtk_widget_get_allocated_height(area));
      }
      return TRUE;
    });
  }
};

TreeWidget::TreeWidget(tree::DocTreeView* view, const std::string& font) : view_(view) {
  // A view that has no images gets the shared default list.
  if (!view_->Images()) view_->SetImages(&tree::ImageList2());
  presenter_ = std::make_unique<tree::TreePresenter>(view_);
  painter_ = std::make_unique<tree::TreePainter>(font);
  painter_->Attach(*presenter_);
  view_->AddObserver(this);

  frame_ = gtk_frame_new(nullptr);
  // Sinking the floating reference makes this object an owner of the frame, so the frame survives
  // removal from the form's window; the destructor both destroys and unreferences it.
  g_object_ref_sink(frame_);
  gtk_frame_set_shadow_type(GTK_FRAME(frame_), GTK_SHADOW_IN);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  area_ = gtk_drawing_area_new();
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_set_hexpand(area_, TRUE);
  gtk_widget_set_vexpand(area_, TRUE);
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                   GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
  // These values are only placeholders until UpdateScrollBar configures the adjustment from the
  // presenter.
  GtkAdjustment* adjustment = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
  scrollbar_ = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, adjustment);
  gtk_box_pack_start(GTK_BOX(box), area_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), scrollbar_, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(frame_), box);
  // Everything is shown here, so the host only packs the frame.
  gtk_widget_show_all(frame_);

  g_signal_connect(area_, "draw", G_CALLBACK(Callbacks::Draw), this);
  g_signal_connect(area_, "size-allocate", G_CALLBACK(Callbacks::SizeAllocate), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(Callbacks::ButtonPress), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(Callbacks::Motion), this);
  g_signal_connect(area_, "scroll-event", G_CALLBACK(Callbacks::Scroll), this);
  g_signal_connect(area_, "key-press-event", G_CALLBACK(Callbacks::KeyPress), this);
  g_signal_connect(area_, "focus-in-event", G_CALLBACK(Callbacks::Focus), this);
  g_signal_connect(area_, "focus-out-event", G_CALLBACK(Callbacks::Focus), this);
  g_signal_connect(adjustment, "value-changed", G_CALLBACK(Callbacks::ScrollValue), this);

  presenter_->on_invalidate = [this] {
    gtk_widget_queue_draw(area_);
    QueueScrollUpdate();
  };
  presenter_->on_scroll = [this] { QueueScrollUpdate(); };
}

TreeWidget::~TreeWidget() {
  // Observer and presenter callbacks are cleared and the GLib sources removed first, so that none
  // of them can reach this object after it is gone.
  view_->RemoveObserver(this);
  presenter_->on_invalidate = nullptr;
  presenter_->on_scroll = nullptr;
  StopHintTimer();
  if (scroll_idle_) g_source_remove(scroll_idle_);
  // Handlers are disconnected before the destroy, which can itself emit signals on the area.
  g_signal_handlers_disconnect_by_data(area_, this);
  g_signal_handlers_disconnect_by_data(gtk_range_get_adjustment(GTK_RANGE(scrollbar_)), this);
  if (hint_window_) gtk_widget_destroy(hint_window_);
  gtk_widget_destroy(frame_);
  g_object_unref(frame_);
}

void TreeWidget::QueueScrollUpdate() {
  // Many invalidations before the next idle run produce a single scrollbar update.
  if (!scroll_idle_) {
    scroll_idle_ = g_idle_add(reinterpret_cast<GSourceFunc>(Callbacks::ScrollIdle), this);
  }
}

void TreeWidget::UpdateScrollBar() {
  GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(scrollbar_));
  double rows = static_cast<double>(presenter_->Rows().size());
  double page = std::min<double>(presenter_->PageRows(), rows);
  updating_scroll_ = true;
  // With 100 rows and 20 page rows, the range is 0 to 100 with a page size of 20, so the top row
  // can go up to 80, and a page step is 19. With no rows, the upper bound and page size are both
  // 1.
  gtk_adjustment_configure(adj, presenter_->TopRow(), 0, std::max(rows, 1.0), 1,
                           std::max(1.0, page - 1), std::max(page, 1.0));
  updating_scroll_ = false;
}

void TreeWidget::SelectionChanged(tree::DocTreeNode* selected) {
  if (on_selection_changed_) on_selection_changed_(selected);
}

void TreeWidget::NodeRemoving(tree::DocTreeNode* node) {
  // A node that is being removed is hidden if it is the hinted one and forgotten by the hint
  // state, so no pointer to it survives.
  if (node == hint_node_) HideHint();
  hint_.Forget(node);
}

void TreeWidget::MouseMoved(int x, int y) {
  // Hints follow the mouse only while the view's tvoToolTips option is set.
  if (!view_->HasOption(tree::tvoToolTips)) return;
  tree::HitInfo hit = presenter_->HitTest(x, y);
  tree::RowGeometry geometry;
  if (hit.node) geometry = presenter_->GeometryOf(presenter_->RowOf(hit.node));
  // The geometry is passed only when the pointer is over a node; otherwise the hint gets null.
  ApplyHintAction(hint_.MouseMove(hit.node ? &geometry : nullptr, presenter_->ClientWidth(),
                                  painter_->TextHeight()));
}

void TreeWidget::HintTick(bool mouse_inside) { ApplyHintAction(hint_.Tick(mouse_inside)); }

void TreeWidget::ApplyHintAction(tree::TreeHint::Action action) {
  switch (action) {
    case tree::TreeHint::Action::kNone:
      break;
    case tree::TreeHint::Action::kClose:
      HideHint();
      break;
    case tree::TreeHint::Action::kShow:
    // Both show actions hide the current hint first, which also stops the timer before ShowHint
    // restarts it.
    case tree::TreeHint::Action::kCloseAndShow:
      HideHint();
      ShowHint();
      break;
  }
}

void TreeWidget::ShowHint() {
  GdkWindow* window = gtk_widget_get_window(area_);
  // An area that is not realized has no screen origin, so no hint is shown.
  if (!window) return;
  // The popup is created on the first hint and reused after that.
  if (!hint_window_) {
    hint_window_ = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_type_hint(GTK_WINDOW(hint_window_), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    hint_area_ = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(hint_window_), hint_area_);
    g_signal_connect(hint_area_, "draw", G_CALLBACK(Callbacks::DrawHint), this);
    gtk_widget_realize(hint_window_);
    // The hint lies under the mouse; let the pointer pass through it to the tree.
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(hint_window_, none);
    cairo_region_destroy(none);
  }
  hint_node_ = hint_.HintedNode();
  const tree::TreeRect& r = hint_.Bounds();
  int ox = 0, oy = 0;
  // The hint bounds are relative to the area. With an origin of (300, 200) and bounds at (10, 40),
  // the popup goes to (310, 240).
  gdk_window_get_origin(window, &ox, &oy);
  gtk_window_resize(GTK_WINDOW(hint_window_), r.width, r.height);
  gtk_widget_set_size_request(hint_area_, r.width, r.height);
  gtk_window_move(GTK_WINDOW(hint_window_), ox + r.x, oy + r.y);
  gtk_widget_show_all(hint_window_);
  gtk_widget_queue_draw(hint_area_);
  hint_shown_ = true;
  // The timer runs only while a hint is shown; HideHint stops it.
  if (!hint_timer_) {
    hint_timer_ = g_timeout_add(tree::TreeHint::kTickMilliseconds,
                                reinterpret_cast<GSourceFunc>(Callbacks::HintTimer), this);
  }
}

void TreeWidget::HideHint() {
  if (hint_window_ && hint_shown_) gtk_widget_hide(hint_window_);
  hint_shown_ = false;
  // Clearing the node makes DrawHint paint nothing until the next ShowHint.
  hint_node_ = nullptr;
  StopHintTimer();
}

void TreeWidget::StopHintTimer() {
  if (hint_timer_) {
    g_source_remove(hint_timer_);
    hint_timer_ = 0;
  }
}

}  // namespace scoop::ui
