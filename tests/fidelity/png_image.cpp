/*
 * Writes and reads PNG files, with zlib doing the deflate work. EncodePng emits one unfiltered
 * 8-bit RGB IDAT chunk. DecodePng accepts 8-bit RGB or RGBA without interlace, joins all IDAT
 * chunks and undoes the per-row filters. Both use the RGBA Image: the encoder drops alpha and the
 * decoder sets it to 0xFF for RGB. EqualShare then compares two images pixel by pixel.
 */
#include "png_image.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace scoop::fidelity {

namespace {

// sizeof is one more than the signature because of the terminating zero, hence the explicit 8
// wherever it is used.
constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";

// Big-endian, as PNG stores its numbers: 0x01020304 appends the bytes 01 02 03 04.
void Put32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// Reads four bytes at at, big-endian; the caller must make sure at + 4 fits in s.
uint32_t Get32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// A chunk is its length, then type and data, then a CRC-32 over type and data but not the length.
void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  Put32(out, crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
}

// Picks whichever of a, b and c is closest to a + b - c, preferring a, then b, on ties: a=10,
// b=20, c=15 gives p=15 and distances 5, 5, 0, so c.
int Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::string EncodePng(const Image& image) {
  std::string raw;
  for (int y = 0; y < image.height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
      // Only the first three bytes of each pixel are written, so alpha is dropped.
      raw.append(reinterpret_cast<const char*>(p), 3);
    }
  }
  // compressBound sizes the buffer for the worst case; compress2 at level 6 writes the real size
  // back and the string is cut to it.
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  packed.resize(size);
  std::string header;
  Put32(header, image.width);
  Put32(header, image.height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  std::string out(kSignature, 8);
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", "");
  return out;
}

std::optional<Image> DecodePng(const std::string& bytes) {
  // Anything not starting with the signature is refused.
  if (bytes.size() < 8 || bytes.compare(0, 8, std::string(kSignature, 8)) != 0) return {};
  Image image;
  int channels = 0;
  std::string packed;
  // Walks the chunks while a whole 12-byte frame still fits; a length reaching past the end
  // refuses the file.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    uint32_t length = Get32(bytes, at);
    if (at + 12 + length > bytes.size()) return {};
    std::string type = bytes.substr(at + 4, 4);
    std::string data = bytes.substr(at + 8, length);
    at += 12 + length;
    if (type == "IHDR") {
      // Only bit depth 8 without interlace; colour type 2 gives 3 channels and 6 gives 4, any
      // other is refused.
      if (data.size() < 13 || data[8] != 8 || data[12] != 0) return {};
      image.width = static_cast<int>(Get32(data, 0));
      image.height = static_cast<int>(Get32(data, 4));
      channels = data[9] == 2 ? 3 : data[9] == 6 ? 4 : 0;
      if (channels == 0 || image.width <= 0 || image.height <= 0) return {};
    } else if (type == "IDAT") {
      // Image data may be split over several IDAT chunks, which together form one zlib stream.
      packed += data;
    } else if (type == "IEND") {
      break;
    }
  }
  // No IHDR was seen, so there is no size to decode into.
  if (channels == 0) return {};
  const size_t stride = size_t(image.width) * channels;
  // Each row is one filter byte plus stride bytes, and inflation must fill that exactly: a 2×1 RGB
  // image needs 7 bytes.
  std::string raw((stride + 1) * image.height, '\0');
  uLongf size = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                 reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK ||
      size != raw.size()) {
    return {};
  }
  // previous starts as zeros because the row above the first counts as all zero; row and previous
  // swap after each row.
  std::vector<uint8_t> previous(stride, 0), row(stride);
  image.rgba.resize(size_t(image.width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const auto* in = reinterpret_cast<const uint8_t*>(&raw[y * (stride + 1) + 1]);
    for (size_t i = 0; i < stride; ++i) {
      // a is the same channel one pixel to the left, b the byte above, c the byte above-left;
      // bytes left of the first pixel count as 0.
      int a = i >= size_t(channels) ? row[i - channels] : 0;
      int b = previous[i];
      int c = i >= size_t(channels) ? previous[i - channels] : 0;
      // Filter types 1 to 4 are Sub, Up, Average and Paeth; type 0 and unknown types add nothing.
      int predictor = filter == 1   ? a
                      : filter == 2 ? b
                      : filter == 3 ? (a + b) / 2
                      : filter == 4 ? Paeth(a, b, c)
                                    : 0;
      // The sum wraps modulo 256, as the PNG filters are defined.
      row[i] = static_cast<uint8_t>(in[i] + predictor);
    }
    for (int x = 0; x < image.width; ++x) {
      uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
      std::memcpy(p, &row[size_t(x) * channels], 3);
      // RGB pixels become fully opaque.
      p[3] = channels == 4 ? row[size_t(x) * channels + 3] : 0xFF;
    }
    previous.swap(row);
  }
  return image;
}

double EqualShare(const Image& a, const Image& b, int tolerance) {
  // Different sizes or empty images share nothing, which also keeps pixels above zero for the
  // division.
  if (a.width != b.width || a.height != b.height || a.rgba.empty()) return 0;
  size_t equal = 0;
  const size_t pixels = a.rgba.size() / 4;
  for (size_t i = 0; i < pixels; ++i) {
    bool same = true;
    for (int k = 0; k < 4 && same; ++k)
      same = std::abs(a.rgba[i * 4 + k] - b.rgba[i * 4 + k]) <= tolerance;
    equal += same;
  }
  return static_cast<double>(equal) / pixels;
}

}  // namespace scoop::fidelity
