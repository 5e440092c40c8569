/*
 * Draws a tree view with cairo and Pango, for a TreePresenter that lays out the rows. Attach hands
 * the presenter this painter's text measure and row height, so the layout matches the font used
 * for drawing. Paint renders the whole client area to an offscreen image, row by row: lines,
 * expand button, cell background, check box, picture with overlay, caption and focus rectangle.
 * Then it copies that image through the clip rectangle. Pictures are cached as one cairo surface
 * per index of the image list last used. Captions arrive in the ANSI code page and are converted
 * to UTF-8 for Pango.
 */
#include "tree/cairo/tree_painter.h"

#include <algorithm>

#include "platform/code_page.h"
#include "tree/doc_tree_node.h"
#include "tree/image_list.h"

namespace scoop::tree {

namespace {

// Mid grey used for an inactive selection when InactiveFocusColor equals the window colour.
constexpr uint32_t kFallbackInactive = 0x808080;
// Length of the bars of the plus and minus in an expand button.
constexpr int kButtonBar = 5;
// Smallest row height: a 16-pixel picture with a pixel above and below.
constexpr int kMinRowHeight = 18;

// Splits 0xRRGGBB into channels scaled to 0..1; for example, 0x808080 gives 128/255, about 0.502,
// for each channel.
void SetColor(cairo_t* cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
}

// A zero or negative size draws nothing, so callers can pass sizes such as width - 2 for very
// small rectangles.
void FillRect(cairo_t* cr, int x, int y, int w, int h, uint32_t rgb) {
  if (w <= 0 || h <= 0) return;
  SetColor(cr, rgb);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// Dotted lines: one-pixel dots on every second pixel, on the client's checkerboard (x + y
// even), so lines of neighbouring rows join up and a horizontal line meets a vertical one
// without a double dot.
void DottedVertical(cairo_t* cr, int x, int y0, int y1) {
  // The start is moved to the next pixel where x + y is even; for example, x = 3 and y0 = 10
  // starts at y = 11. Dots are only added to the path; the caller sets the colour and fills.
  for (int y = y0 + ((x + y0) & 1); y < y1; y += 2) cairo_rectangle(cr, x, y, 1, 1);
}

void DottedHorizontal(cairo_t* cr, int x0, int x1, int y) {
  // This works like DottedVertical: x0 = 4 and y = 7 starts at x = 5.
  for (int x = x0 + ((x0 + y) & 1); x < x1; x += 2) cairo_rectangle(cr, x, y, 1, 1);
}

}  // namespace

// The 1x1 scratch surface exists only to give the measuring layout a cairo context. The height of
// "Ag", which covers ascender and descender, is taken once here and fixes the row height for the
// painter's lifetime.
TreePainter::TreePainter(const std::string& font, TreeColors colors) : colors_(colors) {
  font_ = pango_font_description_from_string(font.c_str());
  scratch_surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  scratch_ = cairo_create(scratch_surface_);
  measure_layout_ = pango_cairo_create_layout(scratch_);
  pango_layout_set_font_description(measure_layout_, font_);
  pango_layout_set_single_paragraph_mode(measure_layout_, TRUE);
  pango_layout_set_text(measure_layout_, "Ag", -1);
  int w = 0;
  pango_layout_get_pixel_size(measure_layout_, &w, &text_height_);
}

// Cached pictures are destroyed first; the layout is released before the context it was created
// from.
TreePainter::~TreePainter() {
  for (cairo_surface_t* s : pictures_) {
    if (s) cairo_surface_destroy(s);
  }
  g_object_unref(measure_layout_);
  cairo_destroy(scratch_);
  cairo_surface_destroy(scratch_surface_);
  pango_font_description_free(font_);
}

// Reuses the measuring layout and replaces its "Ag" text; this is harmless because text_height_
// was already stored.
int TreePainter::TextWidth(std::string_view ansi_text) {
  std::string utf8 = platform::AnsiToUtf8(ansi_text);
  pango_layout_set_text(measure_layout_, utf8.data(), static_cast<int>(utf8.size()));
  int w = 0, h = 0;
  pango_layout_get_pixel_size(measure_layout_, &w, &h);
  return w;
}

// A text height of 15 gives max(18, 17) = 18; a height of 20 gives 22.
int TreePainter::PreferredRowHeight() const { return std::max(kMinRowHeight, text_height_ + 2); }

void TreePainter::Attach(TreePresenter& presenter) {
  // The lambda captures this, so the presenter must not measure text after this painter is
  // destroyed.
  presenter.SetTextMeasure([this](std::string_view text) { return TextWidth(text); });
  presenter.SetRowHeight(PreferredRowHeight());
}

// The cache is keyed by the ImageList's address: a different list destroys every surface and
// resizes the cache to the new list's Count, all entries empty.
cairo_surface_t* TreePainter::PictureSurface(const ImageList& images, int index) {
  if (pictures_of_ != &images) {
    for (cairo_surface_t* s : pictures_) {
      if (s) cairo_surface_destroy(s);
    }
    pictures_.assign(images.Count(), nullptr);
    pictures_of_ = &images;
  }
  if (!pictures_[index]) {
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, images.Width(), images.Height());
    // Flushing before writing straight into the pixel data, and mark_dirty afterwards, follow
    // cairo's rules for direct access to an image surface.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    const auto& pixels = images.Pixels(index);
    for (int y = 0; y < images.Height(); ++y) {
      // Rows are addressed through the stride, which can be larger than width * 4; each pixel is
      // copied as one 32-bit word.
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < images.Width(); ++x) row[x] = pixels[y * images.Width() + x];
    }
    cairo_surface_mark_dirty(s);
    pictures_[index] = s;
  }
  return pictures_[index];
}

// Nothing is drawn while the client area is empty. The offscreen image is RGB24 because the window
// colour fills it first. Antialiasing is off so that 1-pixel rectangles and dots land on whole
// pixels.
void TreePainter::Paint(cairo_t* cr, TreePresenter& p, const TreeRect& clip) {
  const int width = p.ClientWidth();
  const int height = p.ClientHeight();
  if (width <= 0 || height <= 0) return;
  cairo_surface_t* off = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* oc = cairo_create(off);
  cairo_set_antialias(oc, CAIRO_ANTIALIAS_NONE);
  FillRect(oc, 0, 0, width, height, colors_.window);
  p.ForEachRow([&](const RowGeometry& g) { PaintRow(oc, p, g); });
  cairo_destroy(oc);
  cairo_surface_flush(off);

  cairo_save(cr);
  cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
  cairo_clip(cr);
  cairo_set_source_surface(cr, off, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(off);
}

void TreePainter::PaintRow(cairo_t* cr, TreePresenter& p, const RowGeometry& g) {
  DocTreeView* view = p.View();
  const DocTreeNode* node = g.node;
  // The clip to the row bounds keeps every part inside its own row; save and restore undo the clip
  // for the next row.
  cairo_save(cr);
  cairo_rectangle(cr, g.bounds.x, g.bounds.y, g.bounds.width, g.bounds.height);
  cairo_clip(cr);

  if (view->HasOption(tvoShowLines)) PaintLines(cr, p, g);
  if (!g.button.Empty()) PaintButton(cr, p, g);

  // Colours of the caption and its cell.
  uint32_t background = colors_.window;
  uint32_t foreground = colors_.window_text;
  // A focused selection uses the highlight colours. An unfocused one uses button face, or mid grey
  // when that equals the window colour, so it stays visible. With tvoHideSelection, an unfocused
  // selection keeps the window colour.
  if (g.selected) {
    if (p.Focused()) {
      background = colors_.highlight;
      foreground = colors_.highlight_text;
    } else if (!view->HasOption(tvoHideSelection)) {
      background = colors_.button_face == colors_.window ? kFallbackInactive : colors_.button_face;
    }
  }
  // Nodes with content are shown as links when tvoAutoURL is set; a focused selection keeps the
  // highlight text colour instead.
  bool underline = view->HasOption(tvoAutoURL) && !node->Content().empty();
  if (underline && !(g.selected && p.Focused())) foreground = colors_.hot_link;

  // Row select fills from the text start to the row's right edge; for example, bounds width 200
  // and text.x 40 give a fill 160 wide. This happens only when the background differs from the
  // window colour.
  if (view->HasOption(tvoRowSelect) && background != colors_.window) {
    FillRect(cr, g.text.x, g.bounds.y, g.bounds.width - g.text.x, g.bounds.height, background);
  } else {
    FillRect(cr, g.text.x, g.text.y, g.text.width, g.text.height, background);
  }
  if (!g.state.Empty()) PaintCheckBox(cr, p, g);
  if (g.show_picture) {
    const ImageList& images = *view->Images();
    // The picture is centred vertically: an 18-pixel row and a 16-pixel image give an offset of 1.
    // The overlay is drawn at the same spot, over the base picture.
    int y = g.bounds.y + (g.bounds.height - images.Height()) / 2;
    PaintPicture(cr, images, g.picture_index, g.picture.x, y);
    if (node->OverlayIndex() >= 0 && images.Contains(node->OverlayIndex())) {
      PaintPicture(cr, images, node->OverlayIndex(), g.picture.x, y);
    }
  }
  PaintCaption(cr, g, foreground, underline);

  // With highlight 0x3399FF, the XOR gives 0xCC6600. Right() - 1 and Bottom() - 1 are the last
  // pixels inside the cell; one fill draws all four sides.
  if (g.selected && p.Focused() && !view->HasOption(tvoRowSelect) && g.text.width > 1) {
    // Dotted focus rectangle around the text cell, in the inverse of the highlight.
    SetColor(cr, colors_.highlight ^ 0xFFFFFF);
    const TreeRect& t = g.text;
    DottedHorizontal(cr, t.x, t.Right(), t.y);
    DottedHorizontal(cr, t.x, t.Right(), t.Bottom() - 1);
    DottedVertical(cr, t.x, t.y, t.Bottom());
    DottedVertical(cr, t.Right() - 1, t.y, t.Bottom());
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void TreePainter::PaintLines(cairo_t* cr, TreePresenter& p, const RowGeometry& g) {
  DocTreeView* view = p.View();
  const int indent = view->Indent();
  const int top = g.bounds.y;
  const int bottom = g.bounds.Bottom();
  const int middle = top + g.bounds.height / 2;
  SetColor(cr, colors_.button_shadow);
  if (g.cells > 0) {
    const DocTreeNode* n = g.node;
    // The connector sits in column cells - 1. The first root starts at the middle of the row, and
    // a node without a next sibling stops at middle + 1, which makes an L. The horizontal line
    // stops 2 pixels short when a check box follows.
    int x = g.ColumnX(g.cells - 1, indent);
    bool very_first = !n->Parent() && !n->PrevSibling();
    DottedVertical(cr, x, very_first ? middle : top, n->NextSibling() ? bottom : middle + 1);
    int line_end = g.cells * indent;
    if (!g.state.Empty()) line_end -= 2;
    DottedHorizontal(cr, x, line_end, middle);
  }
  // Ancestors that have later siblings carry their line through this row.
  int cell = g.cells - 2;
  for (const DocTreeNode* a = g.node->Parent(); a && cell >= 0; a = a->Parent(), --cell) {
    if (a->NextSibling()) DottedVertical(cr, g.ColumnX(cell, indent), top, bottom);
  }
  cairo_fill(cr);
}

void TreePainter::PaintButton(cairo_t* cr, TreePresenter& p, const RowGeometry& g) {
  const TreeRect& b = g.button;
  // In 3D mode the button gets white top and left edges and shadow bottom and right edges;
  // otherwise it is a shadow frame around white. For a width of 9, cx = b.x + 4 and the bar spans
  // cx - 2 to cx + 2.
  if (p.View()->HasOption(tvoExpandButtons3D)) {
    FillRect(cr, b.x, b.y, b.width, b.height, colors_.button_face);
    FillRect(cr, b.x, b.y, b.width, 1, 0xFFFFFF);
    FillRect(cr, b.x, b.y, 1, b.height, 0xFFFFFF);
    FillRect(cr, b.x, b.Bottom() - 1, b.width, 1, colors_.button_shadow);
    FillRect(cr, b.Right() - 1, b.y, 1, b.height, colors_.button_shadow);
  } else {
    FillRect(cr, b.x, b.y, b.width, b.height, colors_.button_shadow);
    FillRect(cr, b.x + 1, b.y + 1, b.width - 2, b.height - 2, 0xFFFFFF);
  }
  int cx = b.x + b.width / 2;
  int cy = b.y + b.height / 2;
  FillRect(cr, cx - kButtonBar / 2, cy, kButtonBar, 1, 0x000000);
  // Collapsed nodes also get the vertical bar, which turns the minus into a plus.
  if (!p.Expanded(g.node)) FillRect(cr, cx, cy - kButtonBar / 2, 1, kButtonBar, 0x000000);
}

void TreePainter::PaintCheckBox(cairo_t* cr, TreePresenter& p, const RowGeometry& g) {
  const DocTreeNode* n = g.node;
  const bool flat = p.View()->HasOption(tvoFlatCheckBoxes);
  // The box is centred in the state cell and in the row. Grayed nodes use the shadow colour for
  // the mark and button face for the face.
  const int size = TreePresenter::CheckBoxSize(g.bounds.height);
  const int x = g.state.x + (g.state.width - size) / 2;
  const int y = g.bounds.y + (g.bounds.height - size) / 2;
  const uint32_t mark = n->Grayed() ? colors_.button_shadow : 0x000000;
  const uint32_t face = n->Grayed() ? colors_.button_face : 0xFFFFFF;
  // Type 2 is drawn round: antialiasing is switched on for the circle and restored by
  // cairo_restore. The inner dot has a radius of r / 2.6.
  if (n->CheckboxType() == 2) {
    double r = size / 2.0;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_arc(cr, x + r, y + r, r - 0.5, 0, 2 * G_PI);
    SetColor(cr, face);
    cairo_fill_preserve(cr);
    SetColor(cr, flat ? colors_.button_shadow : 0x404040);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (n->Checked()) {
      cairo_arc(cr, x + r, y + r, r / 2.6, 0, 2 * G_PI);
      SetColor(cr, mark);
      cairo_fill(cr);
    }
    cairo_restore(cr);
    return;
  }
  FillRect(cr, x, y, size, size, flat ? colors_.button_shadow : 0x404040);
  // The frame is 2 pixels thick, or 1 pixel with tvoFlatCheckBoxes.
  int inner = flat ? 1 : 2;
  FillRect(cr, x + inner, y + inner, size - 2 * inner, size - 2 * inner, face);
  if (n->Checked()) {
    // A tick: a short stroke down to the right, then a long one up to the right.
    SetColor(cr, mark);
    // With size 13, left is x + 3 and base is y + 8. The short stroke steps down for 3 columns,
    // then the long stroke rises for size - 8 = 5 columns; each column is 3 pixels tall.
    int left = x + 3, base = y + size - 5;
    for (int i = 0; i < 3; ++i) cairo_rectangle(cr, left + i, base - 2 + i, 1, 3);
    for (int i = 0; i < size - 8; ++i) cairo_rectangle(cr, left + 3 + i, base - i - 1, 1, 3);
    cairo_fill(cr);
  }
}

void TreePainter::PaintPicture(cairo_t* cr, const ImageList& images, int index, int x, int y) {
  cairo_set_source_surface(cr, PictureSurface(images, index), x, y);
  cairo_paint(cr);
}

void TreePainter::PaintCaption(cairo_t* cr, const RowGeometry& g, uint32_t color, bool underline) {
  // room runs from the text start to one pixel before the cell's right edge; with no room, nothing
  // is drawn.
  int room = g.text.Right() - 1 - g.text_x;
  if (room <= 0) return;
  std::string utf8 = platform::AnsiToUtf8(g.node->Text());
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font_);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  // Text is ellipsized only when the presenter marked it as cut, and then to exactly room pixels.
  if (g.text_cut) {
    pango_layout_set_width(layout, room * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  if (underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  cairo_save(cr);
  // The clip is inset one pixel on each side so the caption never covers the focus rectangle's
  // dots.
  cairo_rectangle(cr, g.text.x + 1, g.text.y, g.text.width - 2, g.text.height);
  cairo_clip(cr);
  SetColor(cr, color);
  // The caption is centred vertically on the row using the laid-out pixel height.
  cairo_move_to(cr, g.text_x, g.bounds.y + (g.bounds.height - h) / 2);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

// A one-pixel frame in the info text colour surrounds the info background, and the text starts at
// (3, 1). Nothing is clipped or ellipsized, so the caller must choose width and height to fit.
void TreePainter::PaintHint(cairo_t* cr, std::string_view ansi_text, int width, int height) {
  FillRect(cr, 0, 0, width, height, colors_.info_text);
  FillRect(cr, 1, 1, width - 2, height - 2, colors_.info_background);
  std::string utf8 = platform::AnsiToUtf8(ansi_text);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font_);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  SetColor(cr, colors_.info_text);
  cairo_move_to(cr, 3, 1);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

}  // namespace scoop::tree
