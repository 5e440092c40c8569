/*
 * Appends a picture after forcing its pixel vector to Width() x Height(), cutting long input and
 * padding short input with zero pixels.
 */
#include "tree/image_list.h"

namespace scoop::tree {

int ImageList::Add(std::vector<uint32_t> pixels) {
  pixels.resize(static_cast<size_t>(width_) * height_);
  images_.push_back(std::move(pixels));
  return Count() - 1;
}

}  // namespace scoop::tree
