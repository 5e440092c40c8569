// HostedWidget: a widget another library makes for a control of a form (the document tree's
// widget for a tree control). It owns its GTK widgets and destroys them with itself; the back end
// only packs Widget() into the form's window and takes it out again before the object goes.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace scoop::ui {

class HostedWidget {
 public:
  virtual ~HostedWidget() = default;
  // The top widget, to be packed by the back end (which never destroys it).
  virtual GtkWidget* Widget() const = 0;
};

}  // namespace scoop::ui
