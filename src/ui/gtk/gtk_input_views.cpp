// Views of the controls that show a text or a choice: edits, memos, radio buttons, buttons,
// labels and progress bars.
#include "platform/code_page.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/edit.h"
#include "ui/gtk/gtk_view.h"
#include "ui/label.h"
#include "ui/memo.h"
#include "ui/progress_bar.h"
#include "ui/radio_button.h"

namespace scoop::ui {

namespace {

// Binds an Edit to a GtkEntry both ways: typing updates the model and model changes update the
// entry, with the syncing flag breaking the loop between them.
class EditView : public GtkViewOf<Edit> {
 public:
  using GtkViewOf::GtkViewOf;

 protected:
  void BuildWidget() override {
    GtkWidget* entry = gtk_entry_new();
    // Asking for one character keeps the entry's requested width small, so the designed pixel
    // width decides its size.
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
    SetWidgets(entry, entry);
  }

  void ConnectSignals() override {
    g_signal_connect(Inner(), "changed", G_CALLBACK(+[](GtkEditable* entry, gpointer data) {
                       auto& view = Self<EditView>(data);
                       // Changes the view makes itself while syncing are not echoed back to the
                       // model.
                       if (view.Syncing()) return;
                       std::string text =
                           platform::Utf8ToAnsi(gtk_entry_get_text(GTK_ENTRY(entry)));
                       view.WhileSyncing([&] { view.model_.SetText(text); });
                     }),
                     this);
  }

  void SyncKindState() override {
    std::string text = Utf8(model_.Text());
    // The entry is rewritten only when the text differs, which keeps the caret in place and avoids
    // a needless changed signal.
    if (text != gtk_entry_get_text(GTK_ENTRY(Inner()))) {
      gtk_entry_set_text(GTK_ENTRY(Inner()), text.c_str());
    }
    gtk_editable_set_editable(GTK_EDITABLE(Inner()), !model_.ReadOnly());
  }
};

// A text view in a scrolled window. The text is reloaded once per burst of changes: reloading
// after every line added would be quadratic.
class MemoView : public GtkViewOf<Memo> {
 public:
  using GtkViewOf::GtkViewOf;
  // A pending reload would otherwise call into a destroyed view.
  ~MemoView() override {
    if (idle_source_ != 0) g_source_remove(idle_source_);
  }

 protected:
  void BuildWidget() override {
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    GtkWidget* text = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(scrolled), text);
    SetWidgets(scrolled, text);
  }

  void ConnectSignals() override {
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(Inner())), "changed",
                     G_CALLBACK(+[](GtkTextBuffer* buffer, gpointer data) {
                       Self<MemoView>(data).Typed(buffer);
                     }),
                     this);
  }

  void SyncKindState() override {
    GtkTextView* text = GTK_TEXT_VIEW(Inner());
    gtk_text_view_set_editable(text, !model_.ReadOnly());
    gtk_text_view_set_accepts_tab(text, model_.WantTabs());
    ScrollBars bars = model_.GetScrollBars();
    bool across = bars == ScrollBars::kHorizontal || bars == ScrollBars::kBoth;
    bool down = bars == ScrollBars::kVertical || bars == ScrollBars::kBoth;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(Outer()),
                                   across ? GTK_POLICY_ALWAYS : GTK_POLICY_NEVER,
                                   down ? GTK_POLICY_ALWAYS : GTK_POLICY_AUTOMATIC);
    bool wrap = !across && model_.WordWrap();
    gtk_text_view_set_wrap_mode(text, wrap ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
    // A reload is scheduled only when the model's revision differs from the one shown and none is
    // pending, so many changes in one burst cost one reload.
    if (model_.Revision() != revision_shown_ && idle_source_ == 0) {
      // G_PRIORITY_HIGH_IDLE runs the reload ahead of GTK's redraws, which use a lower priority.
      idle_source_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, OnIdleReload, this, nullptr);
    }
  }

 private:
  static gboolean OnIdleReload(gpointer data) {
    auto& view = Self<MemoView>(data);
    // Cleared before reloading: returning G_SOURCE_REMOVE ends this source, so the destructor must
    // not remove the id again.
    view.idle_source_ = 0;
    // Syncing makes Typed ignore the buffer's changed signal from set_text.
    view.WhileSyncing([&] { view.Reload(); });
    return G_SOURCE_REMOVE;
  }

  void Reload() {
    std::string text = Utf8(model_.Text());
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(Inner())), text.c_str(),
                             static_cast<int>(text.size()));
    revision_shown_ = model_.Revision();
  }

  void Typed(GtkTextBuffer* buffer) {
    if (Syncing()) return;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char* utf8 = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string text = platform::Utf8ToAnsi(utf8);
    g_free(utf8);
    WhileSyncing([&] {
      // The model update runs through the application's guard; recording the new revision keeps
      // SyncKindState from scheduling a reload of text the user just typed.
      model_.App().Guard([&] { model_.SetText(text); });
      revision_shown_ = model_.Revision();
    });
  }

  // Starts at the largest value so the first sync normally differs from the model's revision and
  // loads the text.
  unsigned long revision_shown_ = ~0ul;
  // 0 means no reload is pending; otherwise the GLib source id.
  guint idle_source_ = 0;
};

// One GTK group per parent; a hidden member of the group stands for "none chosen".
class RadioButtonView : public GtkViewOf<RadioButton> {
 public:
  using GtkViewOf::GtkViewOf;
  ~RadioButtonView() override {
    if (none_chosen_ != nullptr) g_object_unref(none_chosen_);
  }

 protected:
  void BuildWidget() override {
    // Buttons joining an earlier sibling's group share that sibling's hidden member, so one hidden
    // button serves the whole parent.
    GtkWidget* first = FirstSiblingInGroup();
    if (first == nullptr) {
      // A GTK radio group keeps one member active, so this never-parented button is made active
      // when no model button is checked.
      none_chosen_ = gtk_radio_button_new(nullptr);
      // ref_sink takes ownership of the floating button, which no container ever holds; the
      // destructor releases it.
      g_object_ref_sink(none_chosen_);
      first = none_chosen_;
    }
    GtkWidget* radio = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(first),
                                                                   Utf8(model_.Caption()).c_str());
    SetWidgets(radio, radio);
  }

  void ConnectSignals() override {
    g_signal_connect(Inner(), "toggled", G_CALLBACK(+[](GtkToggleButton* button, gpointer data) {
                       auto& view = Self<RadioButtonView>(data);
                       // Only the button becoming active reports a click; the one switched off by
                       // the same change stays silent.
                       if (view.Syncing() || !gtk_toggle_button_get_active(button)) return;
                       view.model_.Click();
                     }),
                     this);
  }

  void SyncKindState() override {
    gtk_button_set_label(GTK_BUTTON(Inner()), Utf8(model_.Caption()).c_str());
    GtkToggleButton* button = GTK_TOGGLE_BUTTON(Inner());
    if (model_.Checked()) {
      gtk_toggle_button_set_active(button, TRUE);
    } else if (gtk_toggle_button_get_active(button)) {
      // Unchecked without a sibling taking over: the group's hidden member does.
      GSList* group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
      for (GSList* it = group; it != nullptr; it = it->next) {
        // The group member without a parent widget is taken as the hidden one.
        if (!gtk_widget_get_parent(GTK_WIDGET(it->data))) {
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(it->data), TRUE);
        }
      }
    }
  }

 private:
  // The widget of the first radio button before this one on the same parent.
  GtkWidget* FirstSiblingInGroup() const {
    // Stops at this button, so only earlier siblings that already have a view count; the first
    // such radio's group is joined.
    for (Control* sibling : model_.Parent()->Children()) {
      if (sibling == &model_) break;
      GtkControlView* view = ViewOf(*sibling);
      if (dynamic_cast<RadioButton*>(sibling) != nullptr && view != nullptr) return view->Inner();
    }
    return nullptr;
  }

  GtkWidget* none_chosen_ = nullptr;
};

class ButtonView : public GtkViewOf<Button> {
 public:
  using GtkViewOf::GtkViewOf;

 protected:
  void BuildWidget() override {
    // Created empty; SyncKindState sets the caption.
    GtkWidget* button = gtk_button_new_with_label("");
    SetWidgets(button, button);
  }

  void ConnectSignals() override {
    g_signal_connect(Inner(), "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                       Self<ButtonView>(data).model_.Click();
                     }),
                     this);
  }

  void SyncKindState() override {
    gtk_button_set_label(GTK_BUTTON(Inner()), Utf8(model_.Caption()).c_str());
  }
};

class LabelView : public GtkViewOf<Label> {
 public:
  using GtkViewOf::GtkViewOf;

 protected:
  void BuildWidget() override {
    GtkWidget* label = gtk_label_new("");
    // Text is aligned top-left, so it sits where the fixed-position label was designed.
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_yalign(GTK_LABEL(label), 0);
    SetWidgets(label, label);
  }

  void SyncKindState() override {
    gtk_label_set_text(GTK_LABEL(Inner()), Utf8(model_.Caption()).c_str());
  }
};

// The bar shows its percentage as text.
class ProgressBarView : public GtkViewOf<ProgressBar> {
 public:
  using GtkViewOf::GtkViewOf;

 protected:
  void BuildWidget() override {
    GtkWidget* bar = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar), TRUE);
    SetWidgets(bar, bar);
  }

  void SyncKindState() override {
    // Position is taken as a percentage, e.g. 45 gives the fraction 0.45 and the text "45%".
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(Inner()), model_.Position() / 100.0);
    std::string text = std::to_string(model_.Position()) + "%";
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(Inner()), text.c_str());
  }
};

}  // namespace

// Pairs each input view class with its model type for the back end's view factory.
std::vector<GtkViewKind> InputViewKinds() {
  return {ViewKind<Edit, EditView>(),
          ViewKind<Memo, MemoView>(),
          ViewKind<RadioButton, RadioButtonView>(),
          ViewKind<Button, ButtonView>(),
          ViewKind<Label, LabelView>(),
          ViewKind<ProgressBar, ProgressBarView>()};
}

}  // namespace scoop::ui
