// icongen: turns a text pixel-art source into the GIF or BMP file the package embeds.
//   icongen [--size WxH] SOURCE.txt OUTPUT.gif
//   icongen --bmp SOURCE.txt OUTPUT.bmp      (palette bitmaps: 24x24 only)
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "tools/icongen/Encoders.h"
#include "tools/icongen/PixelArt.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: icongen [--size WxH] SOURCE.txt OUTPUT.gif\n"
               "       icongen --bmp SOURCE.txt OUTPUT.bmp\n");
  return 2;
}

bool ParseSize(const std::string& text, int& width, int& height) {
  std::size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
  try {
    std::size_t used = 0;
    width = std::stoi(text.substr(0, x), &used);
    if (used != x) return false;
    height = std::stoi(text.substr(x + 1), &used);
    return used == text.size() - x - 1;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool bmp = false;
  int wantWidth = 0, wantHeight = 0;
  std::string source, output;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--bmp") {
      bmp = true;
    } else if (arg == "--size" && i + 1 < argc) {
      if (!ParseSize(argv[++i], wantWidth, wantHeight)) return Usage();
    } else if (arg.starts_with("--")) {
      return Usage();
    } else if (source.empty()) {
      source = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      return Usage();
    }
  }
  if (output.empty()) return Usage();
  if (bmp) wantWidth = wantHeight = 24;

  try {
    icongen::TPixelArt art = icongen::LoadPixelArt(source);
    if (wantWidth && (art.Width != wantWidth || art.Height != wantHeight)) {
      std::fprintf(stderr, "%s: the picture is %dx%d, expected %dx%d\n", source.c_str(), art.Width,
                   art.Height, wantWidth, wantHeight);
      return 1;
    }
    std::string bytes = bmp ? icongen::EncodeBmp(art) : icongen::EncodeGif(art);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
