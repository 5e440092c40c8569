/*
 * Turns the DocTreeView's nodes into screen rows. It follows the model as an observer, keeps its
 * own set of expanded nodes, and rebuilds the flat list of visible rows lazily once a change marks
 * it dirty. From that list and the row height it places each row's button, state box, picture and
 * caption. It hit-tests mouse positions against them and maps mouse and key input to selection,
 * expansion and check changes on the view. Redraws and scroll-range updates go out through the
 * on_invalidate and on_scroll callbacks, either of which may be unset.
 */
#include "tree/tree_presenter.h"

#include <algorithm>

#include "tree/doc_tree_node.h"
#include "tree/image_list.h"

namespace scoop::tree {

namespace {

// Width of the state column, the size of a state picture.
constexpr int kStateColumnWidth = 16;
// Space between the picture and the caption's cell.
constexpr int kPictureGap = 2;
// The text cell is the caption plus a 2-pixel margin on each side; the caption starts after
// an inset of 1 pixel, moved 1 more to the right.
constexpr int kTextCellMargin = 4;
constexpr int kTextInset = 2;

}  // namespace

// Registration pairs with the destructor's removal, so the view must outlive the presenter.
TreePresenter::TreePresenter(DocTreeView* view) : view_(view) { view_->AddObserver(this); }

TreePresenter::~TreePresenter() { view_->RemoveObserver(this); }

// Example: h 16 gives min(6, 6) + 1 = 7; from h 16 up the offset stays 7.
int TreePresenter::ConnectorOffset(int h) { return std::min(h / 4 + 2, 6) + 1; }

// Always odd, so the button has a centre pixel, and at least 9: h 16 gives 9, h 24 gives 13.
int TreePresenter::ButtonSize(int h) { return 2 * (std::max(h / 2, 8) / 2) + 1; }

// Odd and capped at 13: h 8 gives 9, h 16 or more gives 13.
int TreePresenter::CheckBoxSize(int h) { return 2 * std::min(h / 4 + 2, 6) + 1; }

void TreePresenter::SetRowHeight(int height) {
  row_height_ = std::max(height, 1);
  // A new height changes PageRows and so the largest top row, hence the re-clamp. SetTopRow does
  // nothing when the value stays, so Invalidate still runs.
  SetTopRow(top_row_);
  Invalidate();
}

void TreePresenter::SetClientSize(int width, int height) {
  client_width_ = std::max(width, 0);
  client_height_ = std::max(height, 0);
  SetTopRow(top_row_);
  // The page size is part of the scroll range, so the listener hears of it even when the top row
  // stays.
  if (on_scroll) on_scroll();
  Invalidate();
}

void TreePresenter::SetTextMeasure(TextMeasure measure) {
  measure_ = std::move(measure);
  Invalidate();
}

void TreePresenter::Invalidate() {
  if (on_invalidate) on_invalidate();
}

void TreePresenter::StructureChanged() {
  // The row list is rebuilt on the next Rows() call, not here.
  rows_dirty_ = true;
  if (on_scroll) on_scroll();
  Invalidate();
}

void TreePresenter::SetExpanded(DocTreeNode* node, bool expanded) {
  if (!node || Expanded(node) == expanded) return;
  if (expanded) {
    expanded_.insert(node);
  } else {
    expanded_.erase(node);
    // The selection must stay on a visible row.
    for (DocTreeNode* n = view_->Selected(); n; n = n->Parent()) {
      if (n->Parent() == node) {
        Select(node);
        break;
      }
    }
  }
  StructureChanged();
  // Collapsing can lower the largest top row; MaxTopRow rebuilds the rows first.
  SetTopRow(top_row_);
}

void TreePresenter::ExpandAll() {
  for (DocTreeNode* n = view_->Items().FirstNode(); n; n = n->GetNext()) {
    if (n->HasChildren()) expanded_.insert(n);
  }
  StructureChanged();
}

const std::vector<DocTreeNode*>& TreePresenter::Rows() {
  if (!rows_dirty_) return rows_;
  rows_dirty_ = false;
  rows_.clear();
  DocTreeNode* node = view_->Items().FirstNode();
  while (node) {
    rows_.push_back(node);
    if (node->HasChildren() && Expanded(node)) {
      node = node->FirstChild();
      continue;
    }
    while (node && !node->NextSibling()) node = node->Parent();
    if (node) node = node->NextSibling();
  }
  // Clamped directly, without on_scroll, because callers such as SetTopRow read the range right
  // after.
  top_row_ = std::clamp(top_row_, 0, std::max(0, static_cast<int>(rows_.size()) - PageRows()));
  return rows_;
}

int TreePresenter::RowOf(const DocTreeNode* node) {
  const auto& rows = Rows();
  auto it = std::find(rows.begin(), rows.end(), node);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// Only whole rows count, and at least one: height 40 with rows of 16 gives 2.
int TreePresenter::PageRows() const { return std::max(1, client_height_ / row_height_); }

int TreePresenter::MaxTopRow() { return std::max(0, static_cast<int>(Rows().size()) - PageRows()); }

void TreePresenter::SetTopRow(int row) {
  int clamped = std::clamp(row, 0, MaxTopRow());
  if (clamped == top_row_) return;
  top_row_ = clamped;
  if (on_scroll) on_scroll();
  Invalidate();
}

void TreePresenter::MakeVisible(DocTreeNode* node) {
  if (!node) return;
  bool expanded_any = false;
  for (DocTreeNode* p = node->Parent(); p; p = p->Parent()) {
    // The comma operator both expands the ancestor and records that something changed.
    if (!Expanded(p)) expanded_.insert(p), expanded_any = true;
  }
  if (expanded_any) StructureChanged();
  int row = RowOf(node);
  if (row < 0) return;
  if (row < top_row_) {
    SetTopRow(row);
  } else if (row >= top_row_ + PageRows()) {
    // Scrolls just far enough that the row is the last full one: 10 page rows, row 25 gives top
    // row 16.
    SetTopRow(row - PageRows() + 1);
  }
}

int TreePresenter::TextWidth(const DocTreeNode* node) {
  // Without a measure, each byte of the caption is estimated at 6 pixels.
  if (!measure_) return 6 * static_cast<int>(node->Text().size());
  return measure_(node->Text());
}

RowGeometry TreePresenter::GeometryOf(int row) {
  const auto& rows = Rows();
  RowGeometry g;
  g.node = rows[row];
  g.row = row;
  const int h = row_height_;
  const int indent = view_->Indent();
  const DocTreeNode* n = g.node;
  // y counts from the top row, so rows above it get negative y.
  g.bounds = {0, (row - top_row_) * h, client_width_, h};
  g.level = n->Level();
  // One indent cell per level, plus one more when tvoShowRoot is set.
  g.cells = g.level + (view_->HasOption(tvoShowRoot) ? 1 : 0);
  g.offset = ConnectorOffset(h);
  g.selected = view_->Selected() == n;
  const int middle = g.bounds.y + h / 2;

  // The button sits centred on the row's middle and on the column ColumnX gives for the last
  // indent cell; with no cells there is no button.
  if (view_->HasOption(tvoShowButtons) && n->HasChildren() && g.cells > 0) {
    int size = ButtonSize(h);
    int cx = g.ColumnX(g.cells - 1, indent);
    g.button = {cx - size / 2, middle - size / 2, size, size};
  }
  int x = g.cells * indent;
  // Only check box and radio types with a positive state index take the 16-pixel state column.
  if ((n->CheckboxType() == 1 || n->CheckboxType() == 2) && n->StateIndex() > 0) {
    g.state = {x, g.bounds.y, kStateColumnWidth, h};
    x += kStateColumnWidth;
  }
  const ImageList* images = view_->Images();
  // An image index of -2 takes no picture space. Any other index keeps the picture's width, even
  // when the list lacks it, so captions line up; the picture is only drawn for a valid index.
  if (images && n->ImageIndex() != -2) {
    g.picture = {x, g.bounds.y, images->Width(), h};
    if (images->Contains(n->ImageIndex())) {
      g.show_picture = true;
      g.picture_index =
          g.selected && images->Contains(n->SelectedIndex()) ? n->SelectedIndex() : n->ImageIndex();
    }
    x += images->Width() + kPictureGap;
  } else {
    g.picture = {x, g.bounds.y, 0, h};
  }
  g.text_width = TextWidth(n);
  int cell = g.text_width + kTextCellMargin;
  int room = std::max(0, client_width_ - x);
  // The caption cell is cut to the room left in the client, and text_cut records that it was cut.
  g.text = {x, g.bounds.y, std::min(cell, room), h};
  g.text_cut = cell > room;
  g.text_x = x + kTextInset;
  return g;
}

void TreePresenter::ForEachRow(const std::function<void(const RowGeometry&)>& visit) {
  const int count = static_cast<int>(Rows().size());
  // A row is visited while its top is above the client's bottom, so a partly shown last row
  // counts.
  for (int row = top_row_; row < count && (row - top_row_) * row_height_ < client_height_; ++row) {
    visit(GeometryOf(row));
  }
}

HitInfo TreePresenter::HitTest(int x, int y) {
  HitInfo hit;
  ForEachRow([&](const RowGeometry& g) {
    // The first row containing the point wins; later rows are skipped.
    if (hit.node || !g.bounds.Contains(x, y)) return;
    hit.node = g.node;
    // The button answers for the whole indent cell it sits in, as a small square is hard to hit.
    int indent = view_->Indent();
    // Only the x range of the button's cell is checked, as y is already inside the row.
    if (!g.button.Empty() && x >= (g.cells - 1) * indent && x < g.cells * indent) {
      hit.part = HitPart::kButton;
    } else if (!g.state.Empty() && g.state.Contains(x, y)) {
      hit.part = HitPart::kStateBox;
    } else if (x < g.cells * indent) {
      hit.part = HitPart::kIndent;
    } else if (g.picture.width > 0 && x >= g.picture.x && x < g.picture.Right()) {
      hit.part = HitPart::kPicture;
    } else if (x < g.picture.Right() || g.text.Contains(x, y)) {
      hit.part = HitPart::kText;
    } else {
      hit.part = HitPart::kRight;
    }
  });
  return hit;
}

void TreePresenter::SetFocused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  Invalidate();
}

void TreePresenter::Select(DocTreeNode* node) {
  if (node) view_->SetSelected(node);
}

void TreePresenter::ToggleCheck(DocTreeNode* node) {
  if (!node || view_->ReadOnly()) return;
  // A radio button only ever becomes checked. With tvo3StateCheckbox the cycle runs unchecked,
  // checked, checked and grayed, unchecked; without it, Checked just flips.
  if (node->CheckboxType() == 2) {
    node->SetGrayed(false);
    node->SetChecked(true);
  } else if (view_->HasOption(tvo3StateCheckbox) && node->Checked() && !node->Grayed()) {
    node->SetGrayed(true);
  } else {
    node->SetChecked(!node->Checked());
    node->SetGrayed(false);
  }
}

bool TreePresenter::MouseDown(int x, int y, MouseButton button) {
  HitInfo hit = HitTest(x, y);
  if (!hit.node) return false;
  if (button == MouseButton::kRight) {
    // A right click on a row is taken even when it does not select.
    if (view_->RightClickSelects()) Select(hit.node);
    return true;
  }
  if (button != MouseButton::kLeft) return false;
  switch (hit.part) {
    case HitPart::kButton:
      Toggle(hit.node);
      break;
    case HitPart::kStateBox:
      ToggleCheck(hit.node);
      break;
    default:
      Select(hit.node);
      break;
  }
  return true;
}

bool TreePresenter::DoubleClick(int x, int y, MouseButton button) {
  if (button != MouseButton::kLeft) return false;
  HitInfo hit = HitTest(x, y);
  // Double clicks on the button or state box are left alone, since the mouse-down already acted on
  // them.
  if (!hit.node || hit.part == HitPart::kButton || hit.part == HitPart::kStateBox) return false;
  if (view_->HasOption(tvoExpandOnDblClk) && hit.node->HasChildren()) Toggle(hit.node);
  if (on_double_click) on_double_click(hit.node);
  return true;
}

bool TreePresenter::KeyDown(TreeKey key) {
  DocTreeNode* selected = view_->Selected();
  const auto& rows = Rows();
  if (key == TreeKey::kSpace) {
    // Space toggles the selected node as a click on its box would, box or not; the key is
    // taken even when nothing may change.
    if (selected) ToggleCheck(selected);
    return true;
  }
  if (rows.empty()) return false;
  // row is -1 with no selection or a hidden one, and go clamps every target, so Down then lands on
  // row 0.
  int row = selected ? RowOf(selected) : -1;
  int last = static_cast<int>(rows.size()) - 1;
  auto go = [&](int target) { Select(rows[std::clamp(target, 0, last)]); };
  switch (key) {
    case TreeKey::kUp:
      go(row < 0 ? 0 : row - 1);
      return true;
    case TreeKey::kDown:
      go(row + 1);
      return true;
    case TreeKey::kHome:
      go(0);
      return true;
    case TreeKey::kEnd:
      go(last);
      return true;
    case TreeKey::kPageUp:
      // Moves by a page less one row, at least 1: 10 page rows move 9.
      go(row - std::max(1, PageRows() - 1));
      return true;
    case TreeKey::kPageDown:
      go(row < 0 ? 0 : row + std::max(1, PageRows() - 1));
      return true;
    case TreeKey::kLeft:
      if (!selected) return true;
      if (selected->HasChildren() && Expanded(selected)) {
        SetExpanded(selected, false);
      } else if (selected->Parent()) {
        Select(selected->Parent());
      }
      return true;
    case TreeKey::kRight:
      if (!selected || !selected->HasChildren()) return true;
      if (!Expanded(selected)) {
        SetExpanded(selected, true);
      } else {
        Select(selected->FirstChild());
      }
      return true;
    case TreeKey::kPlus:
      if (selected) SetExpanded(selected, true);
      return true;
    case TreeKey::kMinus:
      if (selected) SetExpanded(selected, false);
      return true;
    // Space is handled before the switch; it is listed so the switch names every key.
    case TreeKey::kSpace:
      break;
  }
  return false;
}

void TreePresenter::NodeAdded(DocTreeNode* node) {
  // A child of a collapsed parent adds no row, but the parent gains its button. The scroll
  // range is read back at the next paint, so a load of many nodes costs one rebuild.
  rows_dirty_ = true;
  Invalidate();
}

void TreePresenter::NodeRemoving(DocTreeNode* node) {
  // Forgetting the node keeps a freed pointer out of expanded_, so a later node at the same
  // address does not start expanded.
  expanded_.erase(node);
  rows_dirty_ = true;
  Invalidate();
}

void TreePresenter::NodeChanged(DocTreeNode* node) { Invalidate(); }

void TreePresenter::SelectionChanged(DocTreeNode* selected) {
  // MakeVisible expands every collapsed ancestor and scrolls the row into the page.
  if (selected) MakeVisible(selected);
  Invalidate();
}

}  // namespace scoop::tree
