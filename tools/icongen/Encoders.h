#pragma once
// Writers of the two picture files the package embeds. Both are deterministic: the same
// picture always gives the same bytes, so a committed file can be checked against its source.
#include <string>

#include "tools/icongen/PixelArt.h"

namespace icongen {

// A GIF89a file of exactly the picture's size: a 256-entry global colour table (unused
// entries black), a Graphic Control Extension naming the transparent index when the picture
// has one, and one LZW-compressed image. Throws std::runtime_error when giflib fails.
std::string EncodeGif(const TPixelArt& art);

// A Windows bitmap, 8 bits per pixel, uncompressed (BI_RGB), BITMAPINFOHEADER with a
// 256-entry palette and bottom-up rows padded to 4 bytes. The transparent colour is written
// as its fill colour.
std::string EncodeBmp(const TPixelArt& art);

}  // namespace icongen
