// A minimal PNG encoder: 8-bit RGB, no interlace, the image data in stored (uncompressed)
// deflate blocks. Enough for the host's small pictures; no library needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TRgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // R, G, B per pixel, rows from the top

  TRgbImage(int width, int height, std::uint32_t rgb);
  void Set(int x, int y, std::uint32_t rgb);  // 0xRRGGBB; outside the image: nothing
  void Fill(int x, int y, int w, int h, std::uint32_t rgb);
};

// The PNG file's bytes.
std::string EncodePng(const TRgbImage& image);
