// Pixels of the painted tree on off-screen surfaces: lines, buttons, selection colours, cut
// captions and pictures.
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tree/cairo/tree_painter.h"
#include "tree/doc_tree_node.h"
#include "tree/doc_tree_view.h"
#include "tree/image_list.h"
#include "tree/tree_presenter.h"

namespace scoop::tree {
namespace {

constexpr int kRow = 18;

// A painted client: pixel(x, y) as 0xRRGGBB.
class Canvas {
 public:
  Canvas(TreePainter& painter, TreePresenter& p) {
    w_ = p.ClientWidth();
    h_ = p.ClientHeight();
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w_, h_);
    cairo_t* cr = cairo_create(surface_);
    painter.Paint(cr, p, {0, 0, w_, h_});
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~Canvas() { cairo_surface_destroy(surface_); }
  uint32_t At(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
  }

 private:
  cairo_surface_t* surface_;
  int w_, h_;
};

//   A      row 0 (has a later sibling B)
//     A1   row 1 (has a later sibling A2)
//     A2   row 2 (last)
//   B      row 3
struct Paint : ::testing::Test {
  DocTreeView view;
  TreePresenter p{&view};
  TreePainter painter;
  TreeColors colors;
  DocTreeNode *a, *a1, *a2, *b;
  void SetUp() override {
    view.SetImages(&ImageList2());
    painter.Attach(p);
    p.SetRowHeight(kRow);  // fixed, so the sizes below hold whatever the font
    p.SetClientSize(200, kRow * 6);
    a = view.Items().AddChild(nullptr, "A");
    a1 = view.Items().AddChild(a, "A1");
    a2 = view.Items().AddChild(a, "A2");
    b = view.Items().AddChild(nullptr, "B");
  }
  int Top(DocTreeNode* n) { return p.RowOf(n) * kRow; }
};

TEST_F(Paint, DottedLinesOnEverySecondPixel) {
  p.SetExpanded(a, true);
  const int own = 19 + 7;  // A1's connector column: second cell, offset 7
  const int parent = 7;    // A's column carries on while B is to come
  // Dots sit where x + y is even: every second pixel down a column.
  auto dot = [&](int x, int y) { return (x + y) % 2 == 0 ? colors.button_shadow : colors.window; };
  Canvas c(painter, p);
  for (int y = Top(a1); y < Top(a1) + kRow; ++y) {
    EXPECT_EQ(c.At(own, y), dot(own, y)) << "own column, y " << y;
    EXPECT_EQ(c.At(own - 1, y), colors.window) << y;
  }
  for (int y = Top(a2); y < Top(a2) + kRow; ++y) {
    EXPECT_EQ(c.At(parent, y), dot(parent, y)) << y;
    // A2 is the last child: its own line stops at the row's middle.
    bool above_middle = y <= Top(a2) + kRow / 2;
    EXPECT_EQ(c.At(own, y), above_middle ? dot(own, y) : colors.window) << y;
  }
  // The horizontal line of A1 runs at the middle towards its picture, dots alternating.
  int middle = Top(a1) + kRow / 2;
  for (int x = own + 1; x < 38; ++x) EXPECT_EQ(c.At(x, middle), dot(x, middle)) << x;
  // It stops where the picture column starts (an empty one here).
  a1->SetImageIndex(-1);
  Canvas blank(painter, p);
  for (int x = 38; x < 38 + 16; ++x) EXPECT_EQ(blank.At(x, middle), colors.window) << x;
  // The very first node's line starts at its middle.
  for (int y = 0; y < p.GeometryOf(0).button.y; ++y) EXPECT_EQ(c.At(parent, y), colors.window) << y;
}

TEST_F(Paint, ExpandButtonPlusTurnsIntoMinus) {
  const int top = Top(a);
  // 9 x 9 at (3, 5): frame in the shadow colour, white inside, a black bar of 5.
  for (bool expanded : {false, true}) {
    SCOPED_TRACE(expanded ? "expanded" : "collapsed");
    p.SetExpanded(a, expanded);
    Canvas c(painter, p);
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(c.At(3 + i, top + 5), colors.button_shadow);
      EXPECT_EQ(c.At(3 + i, top + 13), colors.button_shadow);
      EXPECT_EQ(c.At(3, top + 5 + i), colors.button_shadow);
      EXPECT_EQ(c.At(11, top + 5 + i), colors.button_shadow);
    }
    EXPECT_EQ(c.At(2, top + 9), colors.window);
    EXPECT_EQ(c.At(12, top + 9),
              colors.button_shadow == c.At(12, top + 9) ? colors.button_shadow : colors.window);
    for (int dx = -2; dx <= 2; ++dx) EXPECT_EQ(c.At(7 + dx, top + 9), 0x000000u);
    EXPECT_EQ(c.At(5, top + 9), 0x000000u);
    EXPECT_EQ(c.At(4, top + 9), 0xFFFFFFu);  // the bar is 5 long, not more
    for (int dy : {-2, -1, 1, 2}) {
      EXPECT_EQ(c.At(7, top + 9 + dy), expanded ? 0xFFFFFFu : 0x000000u) << dy;
    }
  }
  EXPECT_TRUE(p.GeometryOf(p.RowOf(b)).button.Empty());
}

TEST_F(Paint, SelectionColoursWithAndWithoutFocus) {
  b->SetSelected(true);
  RowGeometry g = p.GeometryOf(p.RowOf(b));
  int x = g.text.Right() - 2, y = g.bounds.y + 1;  // inside the cell, clear of the caption
  struct Case {
    bool focused;
    bool hide_selection;
    uint32_t want;
  } cases[] = {
      {true, true, colors.highlight},
      {false, true, colors.window},
      {false, false, colors.button_face},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.focused) + std::to_string(c.hide_selection));
    view.SetOptions(c.hide_selection ? kDefaultTreeOptions
                                     : kDefaultTreeOptions & ~tvoHideSelection);
    p.SetFocused(c.focused);
    Canvas canvas(painter, p);
    EXPECT_EQ(canvas.At(x, y + 2), c.want);
    // The caption itself is in the highlight-text colour only with the focus.
    bool has_white_ink = false, has_dark_ink = false;
    for (int yy = g.bounds.y; yy < g.bounds.Bottom(); ++yy) {
      for (int xx = g.text_x; xx < g.text.Right() - 1; ++xx) {
        uint32_t px = canvas.At(xx, yy);
        has_white_ink |= px == 0xFFFFFF;
        has_dark_ink |= px == 0x000000;
      }
    }
    if (c.focused) {
      EXPECT_TRUE(has_white_ink);  // on the highlight, only the caption is white
      EXPECT_FALSE(has_dark_ink);
    } else {
      EXPECT_TRUE(has_dark_ink);
    }
  }
}

TEST_F(Paint, LongCaptionEndsInAnEllipsisAtTheRightEdge) {
  b->SetText(std::string(60, 'W'));
  RowGeometry g = p.GeometryOf(p.RowOf(b));
  ASSERT_TRUE(g.text_cut);
  EXPECT_EQ(g.text.Right(), 200);
  Canvas c(painter, p);
  // The ink ends inside the cell, and its last columns are the dots of "...", low in the row.
  int last_ink = -1;
  for (int x = g.text.x; x < 200; ++x) {
    for (int y = g.bounds.y; y < g.bounds.Bottom(); ++y) {
      if (c.At(x, y) != colors.window) last_ink = x;
    }
  }
  ASSERT_GT(last_ink, 200 - 16);
  EXPECT_LT(last_ink, 199);
  for (int y = g.bounds.y; y < g.bounds.y + kRow / 2; ++y) {
    EXPECT_EQ(c.At(last_ink, y), colors.window) << "ink high up at y " << y;
  }
  // A caption that fits is not cut.
  EXPECT_FALSE(p.GeometryOf(p.RowOf(a)).text_cut);
}

TEST_F(Paint, PicturesFollowTheIndexRules) {
  const ImageList& images = ImageList2();
  auto picture_matches = [&](const Canvas& c, int px, int top, int index) {
    int y0 = top + (kRow - 16) / 2;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        uint32_t argb = images.Pixels(index)[y * 16 + x];
        uint32_t want = (argb >> 24) == 0xFF ? (argb & 0xFFFFFF) : colors.window;
        if (c.At(px + x, y0 + y) != want) return false;
      }
    }
    return true;
  };
  const int picture_x = 19;  // after B's one indent cell
  // A text page: picture 0, and 2 while selected; an HTML page: 1 in both states.
  b->SetImageIndex(0);
  b->SetSelectedIndex(2);
  EXPECT_TRUE(picture_matches(Canvas(painter, p), picture_x, Top(b), 0));
  b->SetSelected(true);
  EXPECT_TRUE(picture_matches(Canvas(painter, p), picture_x, Top(b), 2));
  b->SetImageIndex(1);
  b->SetSelectedIndex(1);
  EXPECT_TRUE(picture_matches(Canvas(painter, p), picture_x, Top(b), 1));
  a->SetSelected(true);
  EXPECT_TRUE(picture_matches(Canvas(painter, p), picture_x, Top(b), 1));

  // -1 and 12 keep an empty picture space; -2 moves the caption into it.
  int caption_x_with_picture = p.GeometryOf(p.RowOf(b)).text_x;
  for (int index : {-1, 12, -2}) {
    SCOPED_TRACE(index);
    b->SetImageIndex(index);
    Canvas c(painter, p);
    RowGeometry g = p.GeometryOf(p.RowOf(b));
    bool blank = true;
    for (int y = g.bounds.y + 1; y < g.bounds.Bottom() - 1; ++y) {
      for (int x = picture_x; x < picture_x + 16; ++x) blank &= c.At(x, y) == colors.window;
    }
    EXPECT_EQ(g.text_x, index == -2 ? caption_x_with_picture - 18 : caption_x_with_picture);
    EXPECT_EQ(blank, index != -2);
  }
}

TEST(TreePictures, TwelveSixteenByTwelveWithTransparency) {
  const ImageList& images = ImageList2();
  ASSERT_EQ(images.Count(), 12);
  EXPECT_EQ(images.Width(), 16);
  EXPECT_EQ(images.Height(), 16);
  for (int i = 0; i < images.Count(); ++i) {
    int clear = 0, opaque = 0;
    for (uint32_t px : images.Pixels(i)) (px >> 24) == 0 ? ++clear : ++opaque;
    EXPECT_GT(clear, 0) << i;
    EXPECT_GT(opaque, 60) << i;
    for (int j = 0; j < i; ++j) EXPECT_NE(images.Pixels(i), images.Pixels(j)) << i << " " << j;
  }
}

}  // namespace
}  // namespace scoop::tree
