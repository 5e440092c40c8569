// ImageList: a list of equally sized pictures held as premultiplied ARGB32 pixels (the layout
// Cairo's image surfaces use), so the core can own pictures without any toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scoop::tree {

class ImageList {
 public:
  ImageList(int width, int height) : width_(width), height_(height) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }
  // Appends a picture of Width() x Height() pixels, row by row; returns its index.
  int Add(std::vector<uint32_t> pixels);
  // Pixels of picture index (0 <= index < Count()).
  const std::vector<uint32_t>& Pixels(int index) const { return images_[index]; }
  bool Contains(int index) const { return index >= 0 && index < Count(); }

 private:
  int width_;
  int height_;
  std::vector<std::vector<uint32_t>> images_;
};

// The dialog's twelve 16 x 16 pictures (document page, web page, page with pen, clipboard,
// program folder, box, book, binder, network share, film strip, dark program folder, open
// folder), built once and kept for the life of the process.
const ImageList& ImageList2();

}  // namespace scoop::tree
