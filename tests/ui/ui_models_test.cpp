// Control models: memo text and capacity, radio groups, page changes, layout of the dialog's
// geometry, the splitter, tab order, and the guard with its error box.
#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "platform/process.h"
#include "tree/doc_tree_node.h"
#include "tree/doc_tree_nodes.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/doc_tree_adapter.h"
#include "ui/error_box.h"
#include "ui/form.h"
#include "ui/group_box.h"
#include "ui/memo.h"
#include "ui/message_box.h"
#include "ui/page_control.h"
#include "ui/panel.h"
#include "ui/radio_button.h"
#include "ui/splitter.h"
#include "ui/tab_sheet.h"
#include "ui/tree_host.h"
#include "ui/ui_errors.h"

namespace scoop::ui {
using namespace scoop::platform;
using namespace scoop::tree;
namespace {

// Test view that bumps a counter owned by the test on each Update, so a test can see that model
// changes reached the view.
class CountingView : public ControlView {
 public:
  explicit CountingView(int& count) : count_(count) {}
  void Update() override { ++count_; }

 private:
  // A reference, so the int it names must outlive this view.
  int& count_;
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearMessageBoxLog(); }
  Application app_{"Scooptest"};
  // Initialised after app_ because members are built in declaration order; moving it above app_
  // would create the form from an unbuilt application.
  Form* form_ = app_.CreateForm<Form>("TestForm");
};

TEST_F(ModelTest, MemoTextRoundTrips) {
  struct Case {
    const char* in;
    const char* text;
    int count;
  };
  // Each lone LF or lone CR becomes CR LF. A trailing break adds no empty line ("a\r\nb\r\n"
  // counts 2), but an inner one does ("a\n\nb" counts 3). In "x\r\r\ny" the lone CR becomes CR LF
  // and the existing CR LF stays, giving the lines x, "" and y.
  const Case cases[] = {
      {"a\nb", "a\r\nb", 2},       {"a\r\nb\r\n", "a\r\nb\r\n", 2},
      {"a\rb", "a\r\nb", 2},       {"", "", 0},
      {"\n\n", "\r\n\r\n", 2},     {"a\n\nb", "a\r\n\r\nb", 3},
      {"one line", "one line", 1}, {"x\r\r\ny", "x\r\n\r\ny", 3},
  };
  Memo memo(form_, "HtmlMemo");
  for (const auto& c : cases) {
    memo.SetText(c.in);
    EXPECT_EQ(memo.Text(), c.text) << c.in;
    EXPECT_EQ(memo.Lines().Count(), c.count) << c.in;
  }
  memo.SetText("a\nb\n");
  // Edits through Lines() keep the trailing break of the earlier text. After Clear below, a single
  // added line reads back with no break at all.
  memo.Lines().Insert(0, "<HTML>");
  memo.Lines().Add("</HTML>");
  EXPECT_EQ(memo.Text(), "<HTML>\r\na\r\nb\r\n</HTML>\r\n");
  memo.Clear();
  memo.Lines().Add("x");
  EXPECT_EQ(memo.Text(), "x");
}

TEST_F(ModelTest, MemoCapacityRefusesLongTextAndKeepsTheOld) {
  Memo memo(form_, "TextMemo");
  // Capacity is counted in bytes after breaks become CR LF, so "12345\n1234" is 11 bytes and is
  // refused.
  memo.SetCapacity(10);
  memo.SetText("12345\n123");  // 10 bytes once the break is CR LF
  EXPECT_EQ(memo.Text(), "12345\r\n123");
  try {
    memo.SetText("12345\n1234");
    // Reached only if SetText accepted 11 bytes under a capacity of 10.
    FAIL() << "no error";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Text exceeds memo capacity");
  }
  EXPECT_EQ(memo.Text(), "12345\r\n123");

  Memo big(form_, "Big");
  // Exactly the default capacity is accepted, and one byte more is refused. The refused call
  // leaves the full-size text in place.
  EXPECT_NO_THROW(big.SetText(std::string(kDefaultMemoCapacity, 'x')));
  EXPECT_THROW(big.SetText(std::string(kDefaultMemoCapacity + 1, 'x')), EInvalidOperation);
  EXPECT_EQ(big.Text().size(), kDefaultMemoCapacity);
}

TEST_F(ModelTest, MemoLineReadBackIsCutAtCharacterBoundary) {
  Memo memo(form_, "TextMemo");
  std::string long_ascii(5000, 'x');
  std::string cjk;
  for (int i = 0; i < 5000; ++i) cjk += "\xE4\xB8\xAD";  // one three-byte character each
  memo.SetText(long_ascii + "\r\n" + cjk + "\r\nshort");
  // A line read back is capped at 4096 characters: 4096 bytes of ASCII, or 4096 × 3 bytes of
  // three-byte characters, so the cut never splits a character.
  EXPECT_EQ(memo.Lines()[0].size(), 4096u);
  EXPECT_EQ(memo.Lines()[1].size(), 4096u * 3);
  EXPECT_EQ(memo.Lines()[2], "short");
  EXPECT_EQ(memo.Text().size(), 5000u + 2 + 15000 + 2 + 5);  // the whole text stays
  // Only three lines exist (indexes 0 to 2), so index 3 throws.
  EXPECT_THROW(memo.Lines()[3], EStringListError);
}

TEST_F(ModelTest, MemoChangesReachTheView) {
  Memo memo(form_, "HtmlMemo");
  int updates = 0;
  // The memo takes the view, while the counter stays on the test's stack.
  memo.SetView(std::make_unique<CountingView>(updates));
  unsigned long revision = memo.Revision();
  memo.SetText("a");
  memo.Lines().Add("b");
  // At least two updates, one for SetText and one for Add; more are allowed.
  EXPECT_GE(updates, 2);
  EXPECT_GT(memo.Revision(), revision);
}

TEST_F(ModelTest, RadioButtonsInOneParentAreExclusive) {
  Panel panel(form_, "Panel1");
  Panel other(form_, "Other");
  RadioButton all(&panel, "allmode"), html(&panel, "htmlmode"), text(&panel, "textmode");
  RadioButton elsewhere(&other, "elsewhere");
  // Checked in another parent, so it must survive the exclusive switch below.
  elsewhere.SetChecked(true);
  text.SetChecked(true);
  int clicks = 0;
  html.OnClick = [&](Control&) { ++clicks; };
  // Click checks the button, clears its siblings in the same panel and runs OnClick exactly once.
  html.Click();
  EXPECT_TRUE(html.Checked());
  EXPECT_FALSE(text.Checked());
  EXPECT_FALSE(all.Checked());
  EXPECT_TRUE(elsewhere.Checked());
  EXPECT_EQ(clicks, 1);
  all.SetChecked(true);
  // SetChecked also unchecks siblings, so exactly one of the three stays on.
  EXPECT_EQ(int(all.Checked()) + int(html.Checked()) + int(text.Checked()), 1);
}

TEST_F(ModelTest, PageChangeByUserRunsHandlers) {
  PageControl pc(form_, "PC");
  TabSheet s1(&pc, "TabSheet1"), s2(&pc, "TabSheet2"), s3(&pc, "TabSheet3");
  int changes = 0;
  pc.OnChange = [&](Control& sender) {
    EXPECT_EQ(&sender, &pc);
    ++changes;
  };
  // A change made from code fires no OnChange. Only SelectPage, the user's path, runs the
  // handlers.
  pc.SetActivePageIndex(1);  // from code: no handler
  EXPECT_EQ(changes, 0);
  pc.SelectPage(1);  // already active
  EXPECT_EQ(changes, 0);
  pc.SelectPage(0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(pc.ActivePage(), &s1);
  // An OnChanging handler that clears allow vetoes the switch: the index stays 0 and OnChange is
  // not called.
  pc.OnChanging = [](Control&, bool& allow) { allow = false; };
  pc.SelectPage(2);
  EXPECT_EQ(pc.ActivePageIndex(), 0);
  EXPECT_EQ(changes, 1);
  // Page indexes follow creation order.
  EXPECT_EQ(s3.PageIndex(), 2);
}

// The collector dialog's geometry: aligned controls land where the dialog's table puts them.
TEST_F(ModelTest, DialogGeometryFollowsAlignment) {
  // Layout reads the form's font, so it is set before any control is placed.
  form_->SetFont(Font{"\xE5\xAE\x8B\xE4\xBD\x93", 12, kColorWindowText, kGb2312Charset});
  form_->SetClientSize(478, 306);
  auto* group = new GroupBox(form_, "GroupBox1");
  group->SetBounds(0, 0, 478, 278);
  auto* panel2 = new Panel(group, "Panel2");
  panel2->SetBounds(0, 0, 100, 24);
  panel2->SetAlign(Align::kTop);
  auto* tv = new TreeHost(group, "TV");
  tv->SetBounds(0, 0, 119, 10);
  tv->SetAlign(Align::kLeft);
  auto* splitter = new Splitter(group, "Splitter1");
  splitter->SetBounds(200, 0, 3, 10);
  auto* pc = new PageControl(group, "PC");
  pc->SetAlign(Align::kClient);
  auto* sheet = new TabSheet(pc, "TabSheet1");
  auto* panel1 = new Panel(form_, "Panel1");
  panel1->SetBounds(0, 0, 478, 28);
  panel1->SetAlign(Align::kBottom);
  form_->Realign();

  // The group keeps its set bounds. Its children sit inside an inset of 2 at the sides and bottom
  // and 14 at the top: panel2 is 478 − 4 = 474 wide at y 14, and the tree starts at 14 + 24 = 38
  // with height 278 − 38 − 2 = 238.
  EXPECT_EQ(group->Bounds(), (Rect{0, 0, 478, 278}));
  EXPECT_EQ(panel2->Bounds(), (Rect{2, 14, 474, 24}));
  EXPECT_EQ(tv->Bounds(), (Rect{2, 38, 119, 238}));
  // The splitter is placed right after the tree (2 + 119 = 121), and the pages take the rest: 476
  // − 124 = 352.
  EXPECT_EQ(splitter->Bounds(), (Rect{121, 38, 3, 238}));
  EXPECT_EQ(pc->Bounds(), (Rect{124, 38, 352, 238}));
  // The bottom panel sits at 306 − 28 = 278.
  EXPECT_EQ(panel1->Bounds(), (Rect{0, 278, 478, 28}));
  EXPECT_GT(sheet->Width(), 0);
  EXPECT_LT(sheet->Height(), pc->Height());

  // Dragging the splitter widens the tree and narrows the pages; the drag stops short of
  // squeezing the pages below the splitter's minimum.
  EXPECT_EQ(splitter->Target(), tv);
  // MoveBy returns the distance actually moved. Here it is the full 20: the tree grows to 139, and
  // the pages move to 144 and shrink to 332.
  EXPECT_EQ(splitter->MoveBy(20), 20);
  EXPECT_EQ(tv->Width(), 139);
  EXPECT_EQ(pc->Bounds(), (Rect{144, 38, 332, 238}));
  // The oversized drag is clamped so the pages keep the splitter's minimum, and the negative one
  // is clamped so the tree keeps it.
  splitter->MoveBy(10000);
  EXPECT_EQ(pc->Width(), splitter->MinSize());
  splitter->MoveBy(-10000);
  EXPECT_EQ(tv->Width(), splitter->MinSize());
}

// A splitter on every side: it resizes the pane it touches, in its own direction, and the rest
// (client aligned) takes what is left.
TEST_F(ModelTest, SplittersOnEachSideResizeTheirPane) {
  struct Case {
    Align side;
    int delta;      // the user's drag: right or down is positive
    int pane_size;  // the pane's width (left, right) or height (top, bottom) after it
    Rect rest;      // the client-aligned control after it
  };
  // Left: 60 + 20 = 80, so the rest starts at 83 and is 200 − 83 = 117 wide. Right: dragging right
  // narrows the pane to 40, leaving 200 − 40 − 3 = 157. Top: 65, so the rest starts at 68 with
  // height 32. Bottom: dragging up by 5 grows the pane to 65, leaving 100 − 65 − 3 = 32.
  const Case cases[] = {
      {Align::kLeft, 20, 80, {83, 0, 117, 100}},
      {Align::kRight, 20, 40, {0, 0, 157, 100}},
      {Align::kTop, 5, 65, {0, 68, 200, 32}},
      {Align::kBottom, -5, 65, {0, 0, 200, 32}},
  };
  for (const Case& c : cases) {
    // A fresh parent for each case, destroyed at the end of the iteration, so the layouts never
    // share controls.
    Panel parent(form_, "Parent");
    parent.SetBounds(0, 0, 200, 100);
    Panel pane(&parent, "Pane");
    pane.SetBounds(0, 0, 60, 60);
    pane.SetAlign(c.side);
    Splitter splitter(&parent, "Splitter");
    splitter.SetBounds(0, 0, 3, 3);
    splitter.SetAlign(c.side);
    Panel rest(&parent, "Rest");
    rest.SetAlign(Align::kClient);
    parent.Realign();
    // Left and right splitters resize widths; top and bottom ones resize heights.
    bool across = c.side == Align::kLeft || c.side == Align::kRight;
    ASSERT_EQ(splitter.Target(), &pane) << static_cast<int>(c.side);
    EXPECT_EQ(splitter.MoveBy(c.delta), c.delta) << static_cast<int>(c.side);
    EXPECT_EQ(across ? pane.Width() : pane.Height(), c.pane_size) << static_cast<int>(c.side);
    EXPECT_EQ(rest.Bounds(), c.rest) << static_cast<int>(c.side);
  }
}

TEST_F(ModelTest, TabOrderAndLookupByName) {
  Panel panel(form_, "Panel1");
  RadioButton all(&panel, "allmode"), html(&panel, "htmlmode"), text(&panel, "textmode");
  Button close(&panel, "closebtn"), cancel(&panel, "cancelbtn");
  close.SetTabOrder(0);
  cancel.SetTabOrder(1);
  // Any control in the panel can ask for the list. Explicit orders 0 and 1 put the buttons first,
  // then the radio buttons follow in creation order.
  std::vector<Control*> order = close.TabOrderList();
  std::vector<Control*> want = {&close, &cancel, &all, &html, &text};
  EXPECT_EQ(order, want);
  // Lookup ignores case, and an unknown name gives nullptr.
  EXPECT_EQ(form_->FindControl("CLOSEBTN"), &close);
  EXPECT_EQ(form_->FindControl("missing"), nullptr);
}

TEST(ErrorBoxTest, FullStopRule) {
  struct Case {
    const char* message;
    int code_page;
    const char* shown;
  };
  // A full stop is added only when the last character sorts after ".": "!", ")", "-" and "."
  // itself get none, while "/" does. Empty text stays empty. The last character is found by the
  // code page, so a multibyte character, or a lone lead byte, counts as one character after ".".
  const Case cases[] = {
      {"Invalid index", 65001, "Invalid index."},
      {"Done.", 65001, "Done."},
      {"Really!", 65001, "Really!"},           // "!" sorts before "."
      {"(x)", 65001, "(x)"},                   // so does ")"
      {"path C:\\a/", 65001, "path C:\\a/."},  // "/" sorts after "."
      {"", 65001, ""},
      {"\xE4\xB8\xAD", 65001, "\xE4\xB8\xAD."},  // one three-byte character
      {"\xD6\xD0", 936, "\xD6\xD0."},            // one double-byte character
      {"a\xD6", 936, "a\xD6."},                  // a lone lead byte counts as a character
      {"x-", 1252, "x-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorBoxText(c.message, c.code_page), c.shown) << c.message;
  }
}

// Click runs OnClick inside the guard, so every throw is caught and each iteration still reaches
// ++after.
TEST_F(ModelTest, GuardShowsErrorsAndCarriesOn) {
  Button button(form_, "closebtn");
  int after = 0;
  struct Case {
    std::function<void()> raise;
    const char* shown;  // nullptr: nothing shown
  };
  const Case cases[] = {
      {[] { throw Exception("Cannot open file C:\\Box\\document.tvw"); },
       "Cannot open file C:\\Box\\document.tvw."},
      {[] { throw EOleSysError("Unspecified error", -2147467259); }, "Unspecified error."},
      {[] { throw EAbort("quiet"); }, nullptr},
      {[] { throw std::runtime_error("plain"); }, "plain."},
      {[] { throw 42; }, "Unknown error."},
  };
  for (const auto& c : cases) {
    ClearMessageBoxLog();
    button.OnClick = [&](Control&) { c.raise(); };
    button.Click();
    ++after;
    auto log = MessageBoxLog();
    if (c.shown == nullptr) {
      EXPECT_TRUE(log.empty());
      continue;
    }
    ASSERT_EQ(log.size(), 1u) << c.shown;
    EXPECT_EQ(log[0].text, c.shown);
    // The caption is the application's title given in ModelTest.
    EXPECT_EQ(log[0].caption, "Scooptest");
    EXPECT_EQ(log[0].icon, MessageIcon::kStop);
    EXPECT_EQ(log[0].buttons, MessageButtons::kOk);
  }
  EXPECT_EQ(after, 5);
}

TEST(DocTreeAdapterTest, SelectsByIndexAndByCaptionPath) {
  DocTreeView tree;
  DocTreeNode* web = tree.Items().AddChild(nullptr, "Web");
  DocTreeNode* news = tree.Items().AddChild(web, "News");
  tree.Items().AddChild(web, "Blogs");
  DocTreeNode* notes = tree.Items().AddChild(nullptr, "Notes");
  DocTreeNode* deep = tree.Items().AddChild(notes, "News");
  DocTreeAdapter adapter(tree);
  // Index 1 is News, Web's first child, so the index counts a node's children straight after it.
  adapter.SelectIndex(1);
  EXPECT_EQ(tree.Selected(), news);
  // The path walks captions from the root, which tells the two "News" nodes apart.
  adapter.SelectPath({"Notes", "News"});
  EXPECT_EQ(tree.Selected(), deep);
  adapter.SelectPath({"Web"});
  EXPECT_EQ(tree.Selected(), web);
  EXPECT_THROW(adapter.SelectIndex(5), Exception);
  try {
    adapter.SelectPath({"Web", "Missing"});
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // The message joins the requested captions with "/".
    EXPECT_EQ(e.Message(), "No tree node \"Web/Missing\"");
  }
  EXPECT_EQ(tree.Selected(), web);  // a failed selection leaves the old one
}

TEST(ApplicationTest, TitleDefaultsToTheHostProgram) {
  Application app;
  EXPECT_EQ(app.Title(), ApplicationTitle());
  // With no title given, the title is the host program's name, here the test binary's.
  EXPECT_EQ(app.Title(), "ui_models_test");  // first character kept as it is
}

}  // namespace
}  // namespace scoop::ui
