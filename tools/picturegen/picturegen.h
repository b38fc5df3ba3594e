// Picture files of every kind the program shows, made from scratch for tests and the demo share.
// Plain C++: each function returns the bytes of a whole file, the same bytes for the same
// arguments. Colours are 0xRRGGBB.
//
// Bitmaps and icons show one pattern, in picture coordinates (x to the right, y down from the
// top-left corner), split at w / 2 and h / 2:
//   top-left red 0xFF0000, top-right green 0x00FF00, bottom-left blue 0x0000FF,
//   bottom-right a checkerboard: white 0xFFFFFF where x + y is even, black 0x000000 where odd.
// With 1 bit per pixel only black and white exist: top-left black, top-right and bottom-left
// white, the checkerboard as above. PatternPixel() gives the colour of any pixel.
//
// Metafiles (Wmf, Emf) draw one scene on a transparent background, in pixels of the picture at
// 96 dpi (w × h the requested size):
//   - a blue 0x0000FF rectangle without outline filling (w/10, h/10)–(w/2, h/2);
//   - a red 0xFF0000 ellipse without outline filling (w*6/10, h/10)–(w*9/10, h/2);
//   - in green 0x00FF00: two small filled squares left of the rectangle; 3 px outlines of a
//     triangle inside the ellipse, a round rectangle around it, a zigzag above the rectangle and
//     a line (w/10, h*11/20)–(w*9/10, h*11/20);
//   - the text in black 0x000000, font "Arial" h/6 px high (character height), its baseline
//     at y = h*17/20, starting at x = w/10. Nothing else is drawn below y = h*3/5.
// Sizes that are multiples of 48 map to whole pixels in both kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace picturegen {

// ---- Bitmaps --------------------------------------------------------------------------------

enum class BmpHeader {
    Core,  // 12-byte header of the oldest bitmaps (1, 4, 8 or 24 bits, no compression)
    Info,  // the usual 40-byte header
    V5,    // 124-byte header; with 16 or 32 bits it carries explicit colour masks
};

struct BmpOptions {
    int width = 32;
    int height = 32;
    int bits = 24;         // 1, 4, 8, 16 (5-5-5, or 5-6-5 masks with V5), 24 or 32
    bool rle = false;      // run-length encoded: RLE8 with 8 bits, RLE4 with 4 bits
    bool topDown = false;  // rows stored top row first (a negative height); not with rle
    BmpHeader header = BmpHeader::Info;
};

// A .bmp file showing the pattern.
std::string Bmp(const BmpOptions& options);

// The colour of the pattern at (x, y) for a picture of that size and depth.
std::uint32_t PatternPixel(int width, int height, int bits, int x, int y);

// ---- Icons ------------------------------------------------------------------------------------

struct IconEntry {
    int size = 32;     // width and height, 1 to 256
    int bits = 32;     // 1, 4, 8, 24 or 32 (ignored for png)
    bool png = false;  // the entry holds a PNG file instead of a bitmap
};

// A .ico file with the entries in the order given. Each shows the pattern; in the bottom-right
// quarter the black squares are transparent (mask bit set, or alpha 0 at 32 bits and in PNG).
std::string Ico(const std::vector<IconEntry>& entries);

// A PNG file (8-bit RGBA, stored without compression) showing the pattern, the black squares of
// the checkerboard transparent as in icons.
std::string Png(int width, int height);

// ---- Metafiles --------------------------------------------------------------------------------

struct MetafileOptions {
    int width = 240;  // picture size in pixels at 96 dpi
    int height = 144;
    std::string text = "Привет, мир!";  // UTF-8; Wmf writes it in code page 1251
    bool extTextOut = false;            // Wmf: ExtTextOut with character advances instead of
                                        // TextOut (Emf always writes wide ExtTextOut)
};

// A placeable Windows metafile (.wmf), 1440 units per inch, window origin (0, 0).
std::string Wmf(const MetafileOptions& options);

// An enhanced metafile (.emf) whose frame is the picture size; drawn in an anisotropic mapping
// with two logical units per pixel.
std::string Emf(const MetafileOptions& options);

// ---- Helpers ----------------------------------------------------------------------------------

// The first `size` bytes of a file (all of it when shorter): a copy cut short.
std::string Truncated(std::string_view file, std::size_t size);

}  // namespace picturegen
