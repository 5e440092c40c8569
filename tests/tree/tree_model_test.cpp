// The node model: structure, preorder walks, Item and its cache, setters and their rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/doc_tree_node.h"
#include "tree/doc_tree_nodes.h"
#include "tree/doc_tree_view.h"
#include "tree/tree_errors.h"

namespace scoop::tree {
namespace {

// Records what the model tells its presentation.
struct Recorder : TreeObserver {
  // Ordered log of notifications, each a verb followed by the node's caption, so a test can
  // compare a whole sequence with one EXPECT_EQ.
  std::vector<std::string> events;
  // When set, NodeAdded throws, so a test can check how insertion reacts when the presentation
  // cannot make a row for a node.
  bool refuse = false;
  // Throws before recording, so a refused node leaves no "add" entry in the log.
  void NodeAdded(DocTreeNode* n) override {
    if (refuse) throw std::runtime_error("no row");
    events.push_back("add " + n->Text());
  }
  void NodeRemoving(DocTreeNode* n) override { events.push_back("remove " + n->Text()); }
  // A null node is logged as "select none", so a cleared selection still shows up in the log.
  void SelectionChanged(DocTreeNode* n) override {
    events.push_back("select " + (n ? n->Text() : std::string("none")));
  }
};

// A
//   A1
//     A1a
//   A2
// B
// C
//   C1
struct Fixture : ::testing::Test {
  DocTreeView view;
  DocTreeNodes& items = view.Items();
  DocTreeNode *a, *a1, *a1a, *a2, *b, *c, *c1;
  // A2 is added before A1a, so positions have to come from the tree's shape and not from the order
  // of calls; C is placed with AddSibling of B.
  void SetUp() override {
    a = items.AddChild(nullptr, "A");
    b = items.AddChild(nullptr, "B");
    a1 = items.AddChild(a, "A1");
    a2 = items.AddChild(a, "A2");
    a1a = items.AddChild(a1, "A1a");
    c = items.AddSibling(b, "C");
    c1 = items.AddChild(c, "C1");
  }
  // Expected depth-first order; a node's position here is its expected absolute index, e.g. b is 4
  // and c1 is 6.
  std::vector<DocTreeNode*> Preorder() { return {a, a1, a1a, a2, b, c, c1}; }
};

using TreeStructure = Fixture;

TEST_F(TreeStructure, InsertionOrderRelationsAndCount) {
  EXPECT_EQ(items.Count(), 7);
  EXPECT_EQ(items.FirstNode(), a);
  EXPECT_EQ(a->FirstChild(), a1);
  EXPECT_EQ(a1->NextSibling(), a2);
  EXPECT_EQ(a2->NextSibling(), nullptr);
  EXPECT_EQ(b->NextSibling(), c);
  EXPECT_EQ(a1a->Parent(), a1);
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_EQ(a->ChildCount(), 2);
  EXPECT_EQ(b->ChildCount(), 0);
  // Level counts ancestors: A1a sits under A1 under A, giving 2, and a top-level node is 0.
  EXPECT_EQ(a1a->Level(), 2);
  EXPECT_EQ(c->Level(), 0);
  // AddSibling of a nested node appends to that node's parent; of none, at the top.
  DocTreeNode* a3 = items.AddSibling(a1a, "A1b");
  EXPECT_EQ(a3->Parent(), a1);
  DocTreeNode* d = items.AddSibling(nullptr, "D");
  EXPECT_EQ(c->NextSibling(), d);
  // The 7 fixture nodes plus A1b and D make 9.
  EXPECT_EQ(items.Count(), 9);
}

TEST_F(TreeStructure, PreorderWalksAndAbsoluteIndex) {
  auto order = Preorder();
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]->Text());
    EXPECT_EQ(order[i]->AbsoluteIndex(), static_cast<int>(i));
    // GetNext and GetPrev step through preorder across levels, e.g. A1a's next is A2 and B's
    // previous is A2; both ends give nullptr.
    EXPECT_EQ(order[i]->GetNext(), i + 1 < order.size() ? order[i + 1] : nullptr);
    EXPECT_EQ(order[i]->GetPrev(), i > 0 ? order[i - 1] : nullptr);
  }
}

TEST_F(TreeStructure, ItemWalksForwardBackwardAndJumps) {
  auto order = Preorder();
  // Forward, backward (neighbour steps through the cache) and jumps must all agree.
  std::vector<int> sequence = {0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0, 6, 2, 5, 3, 3, 0};
  // The sequence mixes single steps both ways, a repeat (3, 3) and jumps (0 to 6, 6 to 2), so
  // every way Item can move from its cached position is checked against the fixed order.
  for (int i : sequence) {
    EXPECT_EQ(items.Item(i), order[i]) << "index " << i;
    EXPECT_EQ(order[i]->AbsoluteIndex(), i);
  }
}

TEST_F(TreeStructure, ItemFailuresKeepTheCache) {
  struct Case {
    int index;
  } cases[] = {{-1}, {7}, {100}, {INT32_MAX}};
  // Puts the cache on A2; after each failing call, asking for the neighbour at 4 (B) shows the
  // cache was not corrupted.
  items.Item(3);
  // The cases are negative, one past the end (Count is 7), far past, and the largest int32 value.
  for (const auto& c : cases) {
    try {
      items.Item(c.index);
      ADD_FAILURE() << "Item(" << c.index << ") did not fail";
    } catch (const ETreeViewError& e) {
      EXPECT_STREQ(e.what(), "Invalid index");
    }
    EXPECT_EQ(items.Item(4), b);  // cached neighbour still right
    items.Item(3);
  }
  DocTreeView empty;
  // In an empty tree even index 0 is out of range.
  EXPECT_THROW(empty.Items().Item(0), ETreeViewError);
}

TEST_F(TreeStructure, CacheFollowsEveryStructuralChange) {
  // Each change shifts what index 4 means; a stale cache would answer with the old node.
  EXPECT_EQ(items.Item(4), b);
  // A3 becomes A's last child, after A2, so it takes index 4 (A, A1, A1a, A2, A3) and B moves to
  // 5.
  DocTreeNode* a3 = items.AddChild(a, "A3");
  EXPECT_EQ(items.Item(4), a3);
  EXPECT_EQ(items.Item(5), b);
  // Deleting A1 also removes A1a, so Count goes from 8 to 6 and B moves back to 3.
  items.Delete(a1);
  EXPECT_EQ(items.Count(), 6);
  EXPECT_EQ(items.Item(1), a2);
  EXPECT_EQ(items.Item(2), a3);
  EXPECT_EQ(b->AbsoluteIndex(), 3);
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
  EXPECT_THROW(items.Item(0), ETreeViewError);
}

TEST_F(TreeStructure, SelectionAndNewNodesDoNotTouchIt) {
  EXPECT_EQ(view.Selected(), nullptr);
  a1->SetSelected(true);
  EXPECT_EQ(view.Selected(), a1);
  items.AddChild(a1, "new");
  EXPECT_EQ(view.Selected(), a1);
  b->SetSelected(false);  // not the selection: nothing happens
  EXPECT_EQ(view.Selected(), a1);
  a1->SetSelected(false);
  EXPECT_EQ(view.Selected(), nullptr);
  c1->SetSelected(true);
  // C1 goes with C, and C1 was the selection.
  items.Delete(c);  // deleting the selection's subtree leaves no selection
  EXPECT_EQ(view.Selected(), nullptr);
}

TEST_F(TreeStructure, ClearFreesChildrenBeforeParentsFromTheEnd) {
  Recorder rec;
  view.AddObserver(&rec);
  b->SetSelected(true);
  // The selection event is dropped from the log, so only what Clear reports is compared.
  rec.events.clear();
  items.Clear();
  view.RemoveObserver(&rec);
  // Reverse preorder: the last top-level subtree first, and within each subtree every node before
  // its parent.
  std::vector<std::string> want = {"remove C1",  "remove C",  "remove B", "remove A2",
                                   "remove A1a", "remove A1", "remove A"};
  EXPECT_EQ(rec.events, want);  // no selection event while clearing
  EXPECT_EQ(view.Selected(), nullptr);
  EXPECT_EQ(items.FirstNode(), nullptr);
}

TEST(TreeInsertion, NewNodeDefaultsAndRefusedRow) {
  DocTreeView view;
  DocTreeNode* n = view.Items().AddChild(nullptr, "caption");
  EXPECT_EQ(n->Text(), "caption");
  EXPECT_EQ(n->ImageIndex(), 0);
  EXPECT_EQ(n->SelectedIndex(), 0);
  EXPECT_EQ(n->StateIndex(), -1);
  EXPECT_EQ(n->OverlayIndex(), -1);
  EXPECT_EQ(n->CheckboxType(), 0);
  EXPECT_FALSE(n->Checked());
  EXPECT_FALSE(n->Grayed());
  EXPECT_EQ(n->DataValue(), 0);
  EXPECT_EQ(n->Content(), "");
  EXPECT_EQ(n->Kind(), "");
  EXPECT_FALSE(n->Selected());

  Recorder rec;
  // NodeAdded now throws, so AddChild is expected to report EOutOfResources with this exact
  // message.
  rec.refuse = true;
  view.AddObserver(&rec);
  try {
    view.Items().AddChild(n, "x");
    ADD_FAILURE() << "refused row was inserted";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Unable to insert an item");
  }
  view.RemoveObserver(&rec);
  // The refused node must leave no trace: the count stays 1 and n gains no child.
  EXPECT_EQ(view.Items().Count(), 1);
  EXPECT_FALSE(n->HasChildren());
}

TEST(TreeInsertion, DeepAndWideTreesNeedNoRecursion) {
  DocTreeView view;
  DocTreeNode* node = nullptr;
  // Each node is a child of the previous one, giving a chain 200000 deep whose last node has level
  // 199999 and is also preorder index 199999.
  for (int i = 0; i < 200000; ++i) node = view.Items().AddChild(node, "d");
  EXPECT_EQ(node->Level(), 199999);
  EXPECT_EQ(view.Items().Item(199999), node);
  // Deleting the root frees the whole chain; the test's name asks that such depth be handled
  // without recursion.
  view.Items().Delete(view.Items().FirstNode());
  EXPECT_EQ(view.Items().Count(), 0);
  // 1000 top-level nodes are left for the view's destructor to free.
  for (int i = 0; i < 1000; ++i) view.Items().AddChild(nullptr, "w");
  // The destructor frees the rest.
}

TEST(TreeSetters, StateIndexAndCheckboxType) {
  struct Case {
    const char* name;
    uint8_t checkbox_type;  // set first
    int32_t state_before;   // then this state index
    int32_t set_state;      // then this one
    int32_t want;
  } cases[] = {
      {"zero means none", 0, 5, 0, -1},        {"plain node takes anything", 0, -1, 7, 7},
      {"check box refuses 2", 1, 1, 2, 1},     {"check box takes -1", 1, 1, -1, -1},
      {"check box 0 becomes -1", 1, 1, 0, -1}, {"radio takes anything", 2, 1, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DocTreeView view;
    DocTreeNode* n = view.Items().AddChild(nullptr, "n");
    // The order matters because setting the type also sets the state index: type 2 gives 1 and
    // type 0 gives -1.
    n->SetCheckboxType(c.checkbox_type);
    n->SetStateIndex(c.state_before);
    // E.g. a check box (type 1) at state 1 ignores 2 and stays at 1, while 0 is stored as -1.
    n->SetStateIndex(c.set_state);
    EXPECT_EQ(n->StateIndex(), c.want);
  }
  DocTreeView view;
  DocTreeNode* n = view.Items().AddChild(nullptr, "n");
  // A new node starts at state index -1; switching it to type 2 gives 1.
  n->SetCheckboxType(2);
  EXPECT_EQ(n->StateIndex(), 1);
  n->SetStateIndex(4);
  n->SetCheckboxType(2);  // unchanged type leaves the state index alone
  EXPECT_EQ(n->StateIndex(), 4);
  n->SetCheckboxType(0);
  EXPECT_EQ(n->StateIndex(), -1);
  n->SetImageIndex(99);  // no range check
  n->SetSelectedIndex(-7);
  n->SetOverlayIndex(12);
  EXPECT_EQ(n->ImageIndex(), 99);
  EXPECT_EQ(n->SelectedIndex(), -7);
  EXPECT_EQ(n->OverlayIndex(), 12);
}

TEST(TreeSetters, RadioButtonsAndCheckEvents) {
  DocTreeView view;
  auto& items = view.Items();
  DocTreeNode* parent = items.AddChild(nullptr, "p");
  DocTreeNode* box = items.AddChild(parent, "box");
  DocTreeNode* r1 = items.AddChild(parent, "r1");
  DocTreeNode* r2 = items.AddChild(parent, "r2");
  DocTreeNode* cousin = items.AddChild(nullptr, "cousin");
  box->SetCheckboxType(1);
  r1->SetCheckboxType(2);
  r2->SetCheckboxType(2);
  std::vector<std::string> toggled;
  // Records every node for which an event is raised, in order.
  view.OnToggleCheckbox = [&](DocTreeNode* n) { toggled.push_back(n->Text()); };

  box->SetChecked(true);
  cousin->SetChecked(true);
  // Checking r1 unchecks box and r2, which share parent p, but not the top-level cousin.
  r1->SetChecked(true);
  EXPECT_FALSE(box->Checked());  // siblings lose their marks, check boxes included
  EXPECT_TRUE(r1->Checked());
  EXPECT_TRUE(cousin->Checked());  // not a sibling
  r2->SetChecked(true);
  EXPECT_FALSE(r1->Checked());
  r2->SetChecked(false);  // unchecking touches nobody else
  EXPECT_FALSE(r1->Checked());
  EXPECT_FALSE(box->Checked());
  r2->SetChecked(false);  // unchanged: no event
  // One entry for each call that checked a node; r2's uncheck and the siblings cleared by r1 and
  // r2 add none.
  EXPECT_EQ(toggled, (std::vector<std::string>{"box", "cousin", "r1", "r2"}));

  r1->SetGrayed(true);  // a radio button grays all of its siblings
  EXPECT_TRUE(box->Grayed());
  EXPECT_TRUE(r2->Grayed());
  EXPECT_FALSE(parent->Grayed());
  box->SetGrayed(false);  // a check box keeps it to itself
  EXPECT_TRUE(r2->Grayed());
  // A radio button clears gray on all its siblings too, r1 included.
  r2->SetGrayed(false);
  EXPECT_FALSE(r1->Grayed());
}

}  // namespace
}  // namespace scoop::tree
