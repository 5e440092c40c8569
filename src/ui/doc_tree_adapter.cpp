/*
 * Selects a node of a DocTreeView for a form's tree control, either by index in the tree's item
 * list or by matching captions level by level from the first top-level node.
 */
#include "ui/doc_tree_adapter.h"

#include "platform/errors.h"
#include "tree/doc_tree_node.h"
#include "tree/doc_tree_nodes.h"

namespace scoop::ui {

void DocTreeAdapter::SelectIndex(int index) { tree_.Items().Item(index)->SetSelected(true); }

void DocTreeAdapter::SelectPath(const std::vector<std::string>& captions) {
  tree::DocTreeNode* level = tree_.Items().FirstNode();
  tree::DocTreeNode* found = nullptr;
  std::string walked;
  for (const std::string& caption : captions) {
    walked += (walked.empty() ? "" : "/") + caption;
    found = nullptr;
    for (tree::DocTreeNode* node = level; node != nullptr; node = node->NextSibling()) {
      if (node->Text() == caption) {
        found = node;
        break;
      }
    }
    // walked holds the matched captions plus the failing one, e.g. {"A","B"} failing at B names
    // "A/B".
    if (found == nullptr) throw platform::Exception("No tree node \"" + walked + "\"");
    level = found->FirstChild();
  }
  // An empty caption list selects nothing.
  if (found != nullptr) found->SetSelected(true);
}

}  // namespace scoop::ui
