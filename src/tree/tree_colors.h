// The system colours the tree draws with, as 0xRRGGBB values.
#pragma once

#include <cstdint>

namespace scoop::tree {

struct TreeColors {
  uint32_t window = 0xFFFFFF;         // Color
  uint32_t window_text = 0x000000;    // the font colour
  uint32_t button_shadow = 0xA0A0A0;  // LineColor, expand button frame
  uint32_t button_face = 0xF0F0F0;    // InactiveFocusColor
  uint32_t highlight = 0x0078D7;      // selected row with focus
  uint32_t highlight_text = 0xFFFFFF;
  uint32_t info_background = 0xFFFFE1;  // hint window
  uint32_t info_text = 0x000000;
  uint32_t hot_link = 0x0000FF;  // hot-tracked and link captions
};

}  // namespace scoop::tree
