// TreePainter: draws a TreePresenter's rows with Cairo and Pango. Every pass paints the whole
// client into an off-screen surface filled with the window colour first, then copies the
// clipped region to the target, so rows never flicker. Captions are ANSI bytes, converted to
// UTF-8 for Pango, drawn on one line with "&" shown as it is.
//
// The painter owns its Pango objects and the Cairo surfaces of the pictures; it does not own
// the presenter. Nothing here throws.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <string_view>
#include <vector>

#include "tree/tree_colors.h"
#include "tree/tree_presenter.h"

namespace scoop::tree {

class ImageList;

class TreePainter {
 public:
  explicit TreePainter(const std::string& font = "Sans 9", TreeColors colors = TreeColors());
  ~TreePainter();
  TreePainter(const TreePainter&) = delete;
  TreePainter& operator=(const TreePainter&) = delete;

  const TreeColors& Colors() const { return colors_; }
  int TextWidth(std::string_view ansi_text);
  int TextHeight() const { return text_height_; }
  // A row fits a 16-pixel picture and a line of text.
  int PreferredRowHeight() const;
  // Gives the presenter this painter's caption measure and row height.
  void Attach(TreePresenter& presenter);

  // Paints the presenter's client area; only clip is copied to cr (client coordinates).
  void Paint(cairo_t* cr, TreePresenter& presenter, const TreeRect& clip);
  // Paints a hint window of width x height showing text.
  void PaintHint(cairo_t* cr, std::string_view ansi_text, int width, int height);

 private:
  void PaintRow(cairo_t* cr, TreePresenter& p, const RowGeometry& g);
  void PaintLines(cairo_t* cr, TreePresenter& p, const RowGeometry& g);
  void PaintButton(cairo_t* cr, TreePresenter& p, const RowGeometry& g);
  void PaintCheckBox(cairo_t* cr, TreePresenter& p, const RowGeometry& g);
  void PaintPicture(cairo_t* cr, const ImageList& images, int index, int x, int y);
  void PaintCaption(cairo_t* cr, const RowGeometry& g, uint32_t color, bool underline);
  cairo_surface_t* PictureSurface(const ImageList& images, int index);

  TreeColors colors_;
  PangoFontDescription* font_ = nullptr;
  cairo_surface_t* scratch_surface_ = nullptr;
  cairo_t* scratch_ = nullptr;
  PangoLayout* measure_layout_ = nullptr;
  int text_height_ = 0;
  const ImageList* pictures_of_ = nullptr;
  std::vector<cairo_surface_t*> pictures_;
};

}  // namespace scoop::tree
