// The GTK back end's tree-widget factory for the document tree: a tree control bound to a
// DocTreeAdapter shows a TreeWidget over its DocTreeView; other trees get none (an empty frame).
#pragma once

#include "ui/gtk/gtk_backend.h"

namespace scoop::ui {

GtkBackend::TreeWidgetFactory DocTreeWidgetFactory();

}  // namespace scoop::ui
