// TreePresenter: everything the tree control shows and does, without any toolkit. It keeps
// the expansion state of each node and the list of visible rows, and it computes each row's
// geometry in one traversal (ForEachRow) that painting, hit-testing and scrolling all use, so
// they can never disagree. Mouse and keyboard rules live here too; a toolkit widget only feeds
// it events and paints what it describes.
//
// Attaches itself to the view as an observer for its lifetime; the view must outlive it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tree/doc_tree_view.h"
#include "tree/tree_observer.h"

namespace scoop::tree {

struct TreeRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool Contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
};

// Where one visible row's parts lie, in client coordinates.
struct RowGeometry {
  DocTreeNode* node = nullptr;
  int row = 0;                // index into Rows()
  TreeRect bounds;            // the whole row across the client
  int level = 0;              // node's Level()
  int cells = 0;              // indent cells before the state and picture columns
  int offset = 0;             // connector column within an indent cell
  TreeRect button;            // expand button square; empty when none is shown
  TreeRect state;             // check box / state column; empty when none
  TreeRect picture;           // picture column; empty (width 0) when removed by index -2
  bool show_picture = false;  // a picture is drawn in the column
  int picture_index = -1;     // which one
  TreeRect text;              // text cell, clipped to the client's right edge
  int text_x = 0;             // where the caption starts
  int text_width = 0;         // the caption's full measured width
  bool text_cut = false;      // the caption does not fit its cell
  bool selected = false;

  // Connector column of indent cell i (0 = leftmost).
  int ColumnX(int cell, int indent) const { return cell * indent + offset; }
};

enum class HitPart { kNowhere, kIndent, kButton, kStateBox, kPicture, kText, kRight };

struct HitInfo {
  DocTreeNode* node = nullptr;
  HitPart part = HitPart::kNowhere;
};

enum class TreeKey {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kSpace,
  kPlus,
  kMinus
};
enum class MouseButton { kLeft, kMiddle, kRight };

class TreePresenter : public TreeObserver {
 public:
  using TextMeasure = std::function<int(std::string_view ansi_text)>;

  explicit TreePresenter(DocTreeView* view);
  ~TreePresenter() override;
  TreePresenter(const TreePresenter&) = delete;
  TreePresenter& operator=(const TreePresenter&) = delete;

  DocTreeView* View() const { return view_; }

  // Metrics, set by whoever draws: row height, client size, caption width measure.
  void SetRowHeight(int height);
  int RowHeight() const { return row_height_; }
  void SetClientSize(int width, int height);
  int ClientWidth() const { return client_width_; }
  int ClientHeight() const { return client_height_; }
  void SetTextMeasure(TextMeasure measure);

  // Expansion. Collapsing a node whose descendant is selected selects the node.
  bool Expanded(const DocTreeNode* node) const { return expanded_.count(node) != 0; }
  void SetExpanded(DocTreeNode* node, bool expanded);
  void Toggle(DocTreeNode* node) { SetExpanded(node, !Expanded(node)); }
  void ExpandAll();

  // Visible rows, top to bottom, and scrolling in whole rows.
  const std::vector<DocTreeNode*>& Rows();
  int RowOf(const DocTreeNode* node);  // -1 when not visible
  int TopRow() const { return top_row_; }
  void SetTopRow(int row);  // clamped to the scroll range
  int PageRows() const;     // rows that fit wholly in the client, at least 1
  int MaxTopRow();
  // Expands every collapsed ancestor and scrolls the node's row into view.
  void MakeVisible(DocTreeNode* node);

  // The one traversal: calls visit for each row that intersects the client, top to bottom.
  void ForEachRow(const std::function<void(const RowGeometry&)>& visit);
  RowGeometry GeometryOf(int row);
  HitInfo HitTest(int x, int y);

  // Focus of the control, which decides how the selection is drawn.
  void SetFocused(bool focused);
  bool Focused() const { return focused_; }

  // Input. Each returns whether the event was consumed.
  bool MouseDown(int x, int y, MouseButton button);
  bool DoubleClick(int x, int y, MouseButton button);
  bool KeyDown(TreeKey key);
  // The check-box toggle of a click or Space, honouring ReadOnly and the option set.
  void ToggleCheck(DocTreeNode* node);

  // Called whenever something visible changed (the widget queues a redraw) and when the
  // scroll range or position changed (the widget updates its scroll bar).
  std::function<void()> on_invalidate;
  std::function<void()> on_scroll;
  // Double click, after the option's own toggling.
  std::function<void(DocTreeNode*)> on_double_click;

  // TreeObserver.
  void NodeAdded(DocTreeNode* node) override;
  void NodeRemoving(DocTreeNode* node) override;
  void NodeChanged(DocTreeNode* node) override;
  void SelectionChanged(DocTreeNode* selected) override;

  // Number of pixels of the connector inside an indent cell for a row height.
  static int ConnectorOffset(int row_height);
  static int ButtonSize(int row_height);
  static int CheckBoxSize(int row_height);

 private:
  void Invalidate();
  void StructureChanged();
  void Select(DocTreeNode* node);
  int TextWidth(const DocTreeNode* node);
  // Whether the node is drawn in the selected state (selection shown for the focus state).
  bool ShowsAsSelected(const DocTreeNode* node) const;

  DocTreeView* view_;
  std::unordered_set<const DocTreeNode*> expanded_;
  std::vector<DocTreeNode*> rows_;
  bool rows_dirty_ = true;
  int row_height_ = 18;
  int client_width_ = 119;
  int client_height_ = 200;
  int top_row_ = 0;
  bool focused_ = false;
  TextMeasure measure_;
};

}  // namespace scoop::tree
