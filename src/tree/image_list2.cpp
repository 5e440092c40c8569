// The dialog's picture list: twelve 16 x 16 pictures drawn here as character maps, one
// character a pixel, turned into premultiplied ARGB32 pixels at first use. "." is transparent.
#include <array>
#include <cstring>
#include <iterator>

#include "tree/image_list.h"

namespace scoop::tree {

namespace {

// Both sides of every picture: each CharMap has this many rows, and each row is read for exactly
// this many characters.
constexpr int kPictureSize = 16;

// Maps one map character to a 24-bit RGB colour; PixelOf adds the alpha byte.
struct PaletteEntry {
  char key;
  uint32_t rgb;
};

// Outline, paper, greys, blues, yellows, browns and the rest of the pictures' colours.
constexpr PaletteEntry kPalette[] = {
    {'k', 0x303030}, {'w', 0xFFFFFF}, {'g', 0xD4D4D4}, {'G', 0x8C8C8C}, {'b', 0x2858B8},
    {'B', 0x8CB8F0}, {'c', 0xB8DCF8}, {'e', 0x38A048}, {'y', 0xF4D470}, {'Y', 0xC89830},
    {'n', 0x8C5A28}, {'r', 0xC83828}, {'d', 0x5A3A18},
};

using CharMap = std::array<const char*, kPictureSize>;

// A picture's position here becomes its index in the list, so reordering the maps changes which
// picture each stored index shows. Every row string needs at least sixteen characters, because
// BuildImageList2 reads sixteen from each without checking length.
const CharMap kPictures[] = {
    // 0: grey document page
    {{
        "..kkkkkkkkk.....",
        "..kwwwwwwwkk....",
        "..kwwwwwwwkgk...",
        "..kwGGGGwwkkkk..",
        "..kwwwwwwwwwgk..",
        "..kwGGGGGGGwgk..",
        "..kwwwwwwwwwgk..",
        "..kwGGGGGGGwgk..",
        "..kwwwwwwwwwgk..",
        "..kwGGGGGGGwgk..",
        "..kwwwwwwwwwgk..",
        "..kwGGGGGwwwgk..",
        "..kwwwwwwwwwgk..",
        "..kgggggggggGk..",
        "..kkkkkkkkkkkk..",
        "................",
    }},
    // 1: web page document
    {{
        "..kkkkkkkkk.....",
        "..kwwwwwwwkk....",
        "..kwwwwwwwkgk...",
        "..kwwwwwwwkkkk..",
        "..kwwwbbbbwwgk..",
        "..kwwbBeeBbwgk..",
        "..kwbeeBBeebgk..",
        "..kwbBeBBBBbgk..",
        "..kwbBBeeBBbgk..",
        "..kwbBBBeeBbgk..",
        "..kwwbBBeBbwgk..",
        "..kwwwbbbbwwgk..",
        "..kwwwwwwwwwgk..",
        "..kgggggggggGk..",
        "..kkkkkkkkkkkk..",
        "................",
    }},
    // 2: grey document page with a pen
    {{
        "..kkkkkkkkk.....",
        "..kwwwwwwwkk....",
        "..kwwwwwwwkgk..r",
        "..kwGGGGwwkkkkrr",
        "..kwwwwwwwwwgryr",
        "..kwGGGGGGGwryrk",
        "..kwwwwwwwwryrk.",
        "..kwGGGGGGryrkk.",
        "..kwwwwwwryrwgk.",
        "..kwGGGGryrwwgk.",
        "..kwwwwnyrwwwgk.",
        "..kwGGGnnwwwwgk.",
        "..kwwwkwwwwwwgk.",
        "..kgggggggggGgk.",
        "..kkkkkkkkkkkkk.",
        "................",
    }},
    // 3: clipboard with a document
    {{
        "......kkkk......",
        "..nnnkggggknnn..",
        ".nYYkgGGGGgkYYn.",
        ".nYYkkkkkkkkYYn.",
        ".nYkwwwwwwwwkYn.",
        ".nYkwGGGGGwwkYn.",
        ".nYkwwwwwwwwkYn.",
        ".nYkwGGGGGGwkYn.",
        ".nYkwwwwwwwwkYn.",
        ".nYkwGGGGGGwkYn.",
        ".nYkwwwwwwwwkYn.",
        ".nYkwGGGGwwwkYn.",
        ".nYkwwwwwwwwkYn.",
        ".nYkkkkkkkkkkYn.",
        ".nYYYYYYYYYYYYn.",
        "..nnnnnnnnnnnn..",
    }},
    // 4: folder with a program window
    {{
        "................",
        ".kkkkk..........",
        "kyyyyyk.........",
        "kyyyyyykkkkkkkk.",
        "kyyyyyyyyyyyyyYk",
        "kyykkkkkkkkkkyYk",
        "kyykbbbbbbbbkyYk",
        "kyykwwwwwwwwkyYk",
        "kyykwGGwGGGwkyYk",
        "kyykwwwwwwwwkyYk",
        "kyykwGGGGwwwkyYk",
        "kyykkkkkkkkkkyYk",
        "kyyyyyyyyyyyyyYk",
        "kYYYYYYYYYYYYYYk",
        ".kkkkkkkkkkkkkk.",
        "................",
    }},
    // 5: grey box
    {{
        "................",
        "....kkkkkkkkkk..",
        "...kggggggggGk..",
        "..kggggggggGGk..",
        ".kkkkkkkkkkGGk..",
        ".kwgggggggkGGk..",
        ".kwgggggggkGGk..",
        ".kwggkkkggkGGk..",
        ".kwgggggggkGGk..",
        ".kwgggggggkGGk..",
        ".kwgggggggkGGk..",
        ".kwgggggggkGk...",
        ".kwgggggggkk....",
        ".kGGGGGGGGk.....",
        ".kkkkkkkkkk.....",
        "................",
    }},
    // 6: closed blue book
    {{
        "................",
        "...kkkkkkkkkkk..",
        "..kBbbbbbbbbbk..",
        "..kBbbbbbbbbbk..",
        "..kBbbwwwwbbbk..",
        "..kBbbbbbbbbbk..",
        "..kBbbwwwbbbbk..",
        "..kBbbbbbbbbbk..",
        "..kBbbbbbbbbbk..",
        "..kBbbbbbbbbbk..",
        "..kBbbbbbbbbbk..",
        "..kBbbbbbbbbbk..",
        "..kBkkkkkkkkkk..",
        "..kBwwwwwwwwwk..",
        "...kkkkkkkkkkk..",
        "................",
    }},
    // 7: open binder
    {{
        "................",
        "................",
        ".kkkkkk..kkkkkk.",
        "kwwwwwwkkwwwwwwk",
        "kwGGGGwgGwGGGGwk",
        "kwwwwwwgGwwwwwwk",
        "kwGGGGwGgwGGGGwk",
        "kwwwwwwgGwwwwwwk",
        "kwGGGGwGgwGGGGwk",
        "kwwwwwwgGwwwwwwk",
        "kwGGGwwGgwGGGwwk",
        "kwwwwwwgGwwwwwwk",
        "kbbbbbbkkbbbbbbk",
        "kBBBBBBBBBBBBBBk",
        ".kkkkkkkkkkkkkk.",
        "................",
    }},
    // 8: shared item on a network cable
    {{
        "................",
        "..kkkkkkkkkkkk..",
        "..kggggggggggk..",
        "..kgkkkkkkkkgk..",
        "..kgkccccccBgk..",
        "..kgkccccccBgk..",
        "..kgkccccccBgk..",
        "..kgBBBBBBBBgk..",
        "..kggggggggggk..",
        "..kkkkkkkkkkkk..",
        "......kGGk......",
        "......kggk......",
        "..kkkkkggkkkkk..",
        "kkGGGGGGGGGGGGkk",
        "kkkkkkkkkkkkkkkk",
        "................",
    }},
    // 9: film strip
    {{
        "................",
        ".kkkkkkkkkkkkkk.",
        ".kwkwkwkwkwkwkk.",
        ".kkkkkkkkkkkkkk.",
        ".kBBBBBkBBBBBBk.",
        ".kBcccBkBcccccB.",
        ".kBcecBkBccecBk.",
        ".kBeeeBkBceeecBk",
        ".kBBBBBkBBBBBBk.",
        ".kkkkkkkkkkkkkk.",
        ".kwkwkwkwkwkwkk.",
        ".kkkkkkkkkkkkkk.",
        "................",
        "................",
        "................",
        "................",
    }},
    // 10: dark folder with a program window
    {{
        "................",
        ".kkkkk..........",
        "knnnnnk.........",
        "knnnnnnkkkkkkkk.",
        "knnnnnnnnnnnnnnk",
        "knnkkkkkkkkkknnk",
        "knnkbbbbbbbbknnk",
        "knnkwwwwwwwwknnk",
        "knnkwGGwGGGwknnk",
        "knnkwwwwwwwwknnk",
        "knnkwGGGGwwwknnk",
        "knnkkkkkkkkkknnk",
        "knnnnnnnnnnnnnnk",
        "kddddddddddddddk",
        ".kkkkkkkkkkkkkk.",
        "................",
    }},
    // 11: light-blue open folder
    {{
        "................",
        "................",
        ".kkkk...........",
        "kBBBBk..........",
        "kBBBBBkkkkkkk...",
        "kBBBBBBBBBBBBk..",
        "kBBBkkkkkkkkkkkk",
        "kBBkccccccccccck",
        "kBBkcccccccccck.",
        "kBkccccccccccck.",
        "kBkcccccccccck..",
        "kkccccccccccck..",
        "kkcccccccccck...",
        "kkkkkkkkkkkkk...",
        "................",
        "................",
    }},
};

// Keeps the map count equal to the twelve pictures the header promises for ImageList2.
static_assert(std::size(kPictures) == 12, "the dialog's list holds twelve pictures");

// Searches the palette in order and takes the first entry whose key matches. For example 'w'
// yields 0xFFFFFFFF. A key found nowhere, '.' included, yields 0.
uint32_t PixelOf(char key) {
  for (const auto& entry : kPalette) {
    // Alpha 0xFF leaves each colour channel equal to its premultiplied value, so no scaling is
    // needed.
    if (entry.key == key) return 0xFF000000u | entry.rgb;  // opaque, so premultiplied as is
  }
  // Zero alpha with zero colour channels is the premultiplied form of a fully transparent pixel.
  return 0;  // transparent
}

// Emits pixels top row first and left to right within a row, the row-by-row order ImageList::Add
// expects.
ImageList BuildImageList2() {
  ImageList list(kPictureSize, kPictureSize);
  for (const CharMap& map : kPictures) {
    std::vector<uint32_t> pixels;
    // Reserves all 256 pixels of a picture at once, so the pushes below never reallocate.
    pixels.reserve(kPictureSize * kPictureSize);
    for (const char* row : map) {
      // Reads exactly sixteen characters and never reaches a row's terminating NUL.
      for (int x = 0; x < kPictureSize; ++x) pixels.push_back(PixelOf(row[x]));
    }
    // The returned index is dropped: maps are added in array order, so each picture's index equals
    // its position in kPictures. The resize inside Add changes nothing here, since the vector
    // already holds 256 pixels.
    list.Add(std::move(pixels));
  }
  return list;
}

}  // namespace

const ImageList& ImageList2() {
  // A function-local static, built on the first call (C++ makes that initialization thread-safe)
  // and kept until the process ends, so the returned reference never dangles.
  static const ImageList list = BuildImageList2();
  return list;
}

}  // namespace scoop::tree
