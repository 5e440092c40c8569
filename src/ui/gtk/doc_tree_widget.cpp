/*
 * Builds the back end's tree-widget factory: a TreeWidget over the adapter's DocTreeView, or null
 * for trees that are not DocTreeAdapters.
 */
#include "ui/gtk/doc_tree_widget.h"

#include "ui/doc_tree_adapter.h"
#include "ui/gtk/tree_widget.h"
#include "ui/tree_host.h"

namespace scoop::ui {

GtkBackend::TreeWidgetFactory DocTreeWidgetFactory() {
  return [](TreeHost& host, const std::string& font) -> std::unique_ptr<HostedWidget> {
    auto* tree = dynamic_cast<DocTreeAdapter*>(host.Tree());
    if (tree == nullptr) return nullptr;
    return std::make_unique<TreeWidget>(&tree->Tree(), font);
  };
}

}  // namespace scoop::ui
