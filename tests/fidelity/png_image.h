// Small PNG pictures for the fidelity tests: writing the site's pictures and reading a
// browser's screenshots (8-bit RGB or RGBA, not interlaced), with zlib as the codec.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scoop::fidelity {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // 4 bytes per pixel, row by row
};

// An RGB picture of width × height whose pixel (x, y) has colour pixel(x, y) (0xRRGGBB).
template <typename Pixel>
Image MakeImage(int width, int height, Pixel pixel) {
  Image image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = pixel(x, y);
      uint8_t* p = &image.rgba[(size_t(y) * width + x) * 4];
      p[0] = c >> 16, p[1] = (c >> 8) & 0xFF, p[2] = c & 0xFF, p[3] = 0xFF;
    }
  }
  return image;
}

std::string EncodePng(const Image& image);
std::optional<Image> DecodePng(const std::string& bytes);

// The share of pixels (0..1) whose channels differ by at most tolerance; 0 when the sizes differ.
double EqualShare(const Image& a, const Image& b, int tolerance = 8);

}  // namespace scoop::fidelity
