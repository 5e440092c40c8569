// The presentation's rules without any toolkit: visible rows, geometry, mouse and keyboard,
// scrolling a selection into view, and the hint timing under a fake clock.
#include "tree/tree_presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/doc_tree_node.h"
#include "tree/doc_tree_view.h"
#include "tree/image_list.h"
#include "tree/tree_hint.h"

namespace scoop::tree {
namespace {

// Rows are 18 pixels; captions measure 6 pixels a byte.
//   A          row 0
//     A1         (hidden until A expands)
//       A1a
//     A2
//   B
struct Presenter : ::testing::Test {
  DocTreeView view;
  TreePresenter p{&view};
  DocTreeNode *a, *a1, *a1a, *a2, *b;
  void SetUp() override {
    view.SetImages(&ImageList2());
    p.SetRowHeight(18);
    p.SetClientSize(200, 18 * 10);
    a = view.Items().AddChild(nullptr, "A");
    a1 = view.Items().AddChild(a, "A1");
    a1a = view.Items().AddChild(a1, "A1a");
    a2 = view.Items().AddChild(a, "A2");
    b = view.Items().AddChild(nullptr, "B");
  }
  // Middle of a row's caption / button / check box.
  std::pair<int, int> TextPoint(DocTreeNode* n) {
    RowGeometry g = p.GeometryOf(p.RowOf(n));
    return {g.text.x + 2, g.bounds.y + 9};
  }
  std::pair<int, int> ButtonPoint(DocTreeNode* n) {
    RowGeometry g = p.GeometryOf(p.RowOf(n));
    return {g.button.x + 4, g.button.y + 4};
  }
  std::pair<int, int> BoxPoint(DocTreeNode* n) {
    RowGeometry g = p.GeometryOf(p.RowOf(n));
    return {g.state.x + 8, g.bounds.y + 9};
  }
  bool Click(std::pair<int, int> at, MouseButton button = MouseButton::kLeft) {
    return p.MouseDown(at.first, at.second, button);
  }
};

TEST_F(Presenter, RowsFollowExpansionAndInsertions) {
  EXPECT_EQ(p.Rows(), (std::vector<DocTreeNode*>{a, b}));
  p.SetExpanded(a, true);
  EXPECT_EQ(p.Rows(), (std::vector<DocTreeNode*>{a, a1, a2, b}));
  DocTreeNode* a3 = view.Items().AddChild(a, "A3");  // expanded parent: a new row
  DocTreeNode* b1 = view.Items().AddChild(b, "B1");  // collapsed parent: no row, a button
  EXPECT_EQ(p.Rows(), (std::vector<DocTreeNode*>{a, a1, a2, a3, b}));
  EXPECT_FALSE(p.Expanded(b));
  EXPECT_FALSE(p.GeometryOf(4).button.Empty());
  view.Items().Delete(a1);
  EXPECT_EQ(p.Rows(), (std::vector<DocTreeNode*>{a, a2, a3, b}));
  (void)b1;
}

TEST_F(Presenter, GeometryOfColumnsButtonsAndPictures) {
  p.SetExpanded(a, true);
  RowGeometry top = p.GeometryOf(0);
  RowGeometry child = p.GeometryOf(1);
  // Connector offset min(18/4+2, 6)+1 = 7, button 9x9 centred on it and the row's middle.
  EXPECT_EQ(top.ColumnX(top.cells - 1, 19), 7);
  EXPECT_EQ(top.button.x, 3);
  EXPECT_EQ(top.button.y, 5);
  EXPECT_EQ(top.button.width, 9);
  EXPECT_EQ(child.cells, 2);
  EXPECT_EQ(child.picture.x, 38);
  EXPECT_EQ(child.text.x, 38 + 16 + 2);
  EXPECT_TRUE(p.GeometryOf(2).button.Empty());  // A2 has no children

  struct Case {
    int image;
    bool show;
    int picture_width;
  } cases[] = {{0, true, 16}, {11, true, 16}, {12, false, 16}, {-1, false, 16}, {-2, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    b->SetImageIndex(c.image);
    RowGeometry g = p.GeometryOf(p.RowOf(b));
    EXPECT_EQ(g.show_picture, c.show);
    EXPECT_EQ(g.picture.width, c.picture_width);
  }
  // Sizes for other row heights.
  EXPECT_EQ(TreePresenter::ButtonSize(19), 9);
  EXPECT_EQ(TreePresenter::ButtonSize(24), 13);
  EXPECT_EQ(TreePresenter::CheckBoxSize(16), 13);
  EXPECT_EQ(TreePresenter::CheckBoxSize(12), 11);
}

TEST_F(Presenter, MouseSelectsTogglesAndRespectsTheRightButton) {
  EXPECT_TRUE(Click(TextPoint(b)));
  EXPECT_EQ(view.Selected(), b);
  EXPECT_TRUE(Click(ButtonPoint(a)));  // the button toggles and leaves the selection
  EXPECT_TRUE(p.Expanded(a));
  EXPECT_EQ(view.Selected(), b);
  EXPECT_TRUE(Click(TextPoint(a2), MouseButton::kRight));
  EXPECT_EQ(view.Selected(), b);
  view.SetRightClickSelects(true);
  Click(TextPoint(a2), MouseButton::kRight);
  EXPECT_EQ(view.Selected(), a2);
  EXPECT_FALSE(p.MouseDown(5, 18 * 9, MouseButton::kLeft));  // below the last row

  // Double click toggles expansion (the dialog's options include it).
  auto at = TextPoint(a1);
  EXPECT_TRUE(p.DoubleClick(at.first, at.second, MouseButton::kLeft));
  EXPECT_TRUE(p.Expanded(a1));
  p.DoubleClick(at.first, at.second, MouseButton::kLeft);
  EXPECT_FALSE(p.Expanded(a1));
  view.SetOptions(view.Options() & ~tvoExpandOnDblClk);
  p.DoubleClick(at.first, at.second, MouseButton::kLeft);
  EXPECT_FALSE(p.Expanded(a1));
}

TEST_F(Presenter, CheckBoxClicksAndSpace) {
  p.SetExpanded(a, true);
  a1->SetCheckboxType(2);
  a2->SetCheckboxType(2);
  b->SetCheckboxType(1);
  a2->SetChecked(true);
  a1->SetGrayed(true);
  Click(BoxPoint(a1));  // radio: clears grayed, becomes checked, sibling unchecked
  EXPECT_TRUE(a1->Checked());
  EXPECT_FALSE(a1->Grayed());
  EXPECT_FALSE(a2->Checked());
  EXPECT_EQ(view.Selected(), nullptr);  // the box is not the caption

  struct Step {
    bool three_state;
    bool checked, grayed;  // before
    bool want_checked, want_grayed;
  } steps[] = {
      {false, false, false, true, false}, {false, true, false, false, false},
      {false, true, true, false, false},  {true, true, false, true, true},
      {true, true, true, false, false},   {true, false, true, true, false},
  };
  for (const auto& s : steps) {
    view.SetOptions(s.three_state ? kDefaultTreeOptions | tvo3StateCheckbox : kDefaultTreeOptions);
    b->SetChecked(s.checked);
    b->SetGrayed(s.grayed);
    Click(BoxPoint(b));
    EXPECT_EQ(b->Checked(), s.want_checked) << s.three_state << s.checked << s.grayed;
    EXPECT_EQ(b->Grayed(), s.want_grayed) << s.three_state << s.checked << s.grayed;
  }
  view.SetOptions(kDefaultTreeOptions);

  // Space toggles the selected node, box or not; consumed even when read-only.
  EXPECT_TRUE(p.KeyDown(TreeKey::kSpace));  // nothing selected
  a->SetSelected(true);
  EXPECT_TRUE(p.KeyDown(TreeKey::kSpace));
  EXPECT_TRUE(a->Checked());
  view.SetReadOnly(true);
  EXPECT_TRUE(p.KeyDown(TreeKey::kSpace));
  EXPECT_TRUE(a->Checked());
  Click(BoxPoint(b));
  EXPECT_TRUE(b->Checked());  // read-only: the click changes nothing
}

TEST_F(Presenter, KeyboardMovesTheSelection) {
  struct Step {
    TreeKey key;
    DocTreeNode* Presenter::*want;
    bool a_expanded;
  } steps[] = {
      {TreeKey::kDown, &Presenter::a, false},   // nothing selected: the first row
      {TreeKey::kRight, &Presenter::a, true},   // expand
      {TreeKey::kRight, &Presenter::a1, true},  // into the first child
      {TreeKey::kDown, &Presenter::a2, true},
      {TreeKey::kDown, &Presenter::b, true},
      {TreeKey::kDown, &Presenter::b, true},  // stays on the last row
      {TreeKey::kHome, &Presenter::a, true},
      {TreeKey::kEnd, &Presenter::b, true},
      {TreeKey::kUp, &Presenter::a2, true},
      {TreeKey::kLeft, &Presenter::a, true},   // to the parent
      {TreeKey::kLeft, &Presenter::a, false},  // collapse
  };
  for (const auto& s : steps) {
    p.KeyDown(s.key);
    EXPECT_EQ(view.Selected(), this->*s.want) << static_cast<int>(s.key);
    EXPECT_EQ(p.Expanded(a), s.a_expanded);
  }
  // Collapsing the parent of the selection selects the parent.
  p.SetExpanded(a, true);
  a2->SetSelected(true);
  p.SetExpanded(a, false);
  EXPECT_EQ(view.Selected(), a);
}

TEST_F(Presenter, SelectingAHiddenNodeExpandsAndScrolls) {
  p.SetClientSize(200, 18 * 3);  // three rows
  DocTreeNode* last = nullptr;
  for (int i = 0; i < 20; ++i) last = view.Items().AddChild(a1a, "leaf " + std::to_string(i));
  last->SetSelected(true);
  EXPECT_TRUE(p.Expanded(a));
  EXPECT_TRUE(p.Expanded(a1));
  EXPECT_TRUE(p.Expanded(a1a));
  int row = p.RowOf(last);
  EXPECT_EQ(row, 22);
  EXPECT_EQ(p.TopRow(), row - 2);  // the row is the bottom one of the page
  a->SetSelected(true);
  EXPECT_EQ(p.TopRow(), 0);
  // Scrolling is clamped to the rows there are.
  p.SetTopRow(1000);
  EXPECT_EQ(p.TopRow(), p.MaxTopRow());
  std::vector<DocTreeNode*> painted;
  p.ForEachRow([&](const RowGeometry& g) { painted.push_back(g.node); });
  EXPECT_EQ(painted.size(), 3u);
  EXPECT_EQ(painted.back(), p.Rows().back());
  EXPECT_EQ(p.HitTest(30, 18 * 2 + 5).node, p.Rows().back());
}

TEST_F(Presenter, HintOpensForCutCaptionsAndTimesOut) {
  DocTreeNode* longer = view.Items().AddChild(nullptr, std::string(40, 'x'));  // 240 px
  RowGeometry fits = p.GeometryOf(p.RowOf(b));
  RowGeometry cut = p.GeometryOf(p.RowOf(longer));
  TreeHint hint;
  using A = TreeHint::Action;
  EXPECT_EQ(hint.MouseMove(&fits, 200, 14), A::kNone);
  EXPECT_EQ(hint.MouseMove(&cut, 200, 14), A::kShow);
  EXPECT_EQ(hint.Bounds().x, cut.text_x - 1);
  EXPECT_EQ(hint.Bounds().width, 240 + 6);
  EXPECT_EQ(hint.Bounds().height, 14 + 2);
  EXPECT_EQ(hint.MouseMove(&cut, 200, 14), A::kNone);  // same row: nothing new
  for (int tick = 1; tick <= TreeHint::kMaxTicks; ++tick) EXPECT_EQ(hint.Tick(true), A::kNone);
  EXPECT_EQ(hint.Tick(true), A::kClose);  // after more than 16 ticks
  EXPECT_FALSE(hint.Shown());
  EXPECT_EQ(hint.MouseMove(&cut, 200, 14), A::kNone);  // still remembered
  EXPECT_EQ(hint.MouseMove(&fits, 200, 14), A::kNone);
  EXPECT_EQ(hint.MouseMove(&cut, 200, 14), A::kShow);  // back after another row
  EXPECT_EQ(hint.MouseMove(&fits, 200, 14), A::kClose);
  EXPECT_EQ(hint.MouseMove(&cut, 200, 14), A::kShow);
  EXPECT_EQ(hint.Tick(false), A::kClose);  // mouse left the control: forgotten
  EXPECT_EQ(hint.MouseMove(&cut, 200, 14), A::kShow);
  // Edge: the caption's right end must reach beyond the client width less 4.
  RowGeometry edge = fits;
  edge.text_width = 200 - 4 - edge.text_x;
  TreeHint h2;
  EXPECT_EQ(h2.MouseMove(&edge, 200, 14), A::kNone);
  edge.text_width += 1;
  EXPECT_EQ(h2.MouseMove(&edge, 200, 14), A::kShow);
}

}  // namespace
}  // namespace scoop::tree
