#include "Palette.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <ostream>
#include <vector>

#include "package/design/PaletteResources.h"
#include "package/design/uIWSecuReg.h"
#include "platform/ide/DesignRegistry.h"

namespace {

constexpr int kBitmapSize = 24;
constexpr int kButton = kBitmapSize + 6;
constexpr int kMargin = 6;
constexpr int kTabHeight = 14;
constexpr std::uint32_t kFace = 0xD4D0C8, kLight = 0xFFFFFF, kShadow = 0x808080, kDark = 0x404040,
                        kTab = 0xE8E6E0;

// A 24x24, 8-bit uncompressed Windows bitmap: its pixels as RGB, rows from the top. Returns
// false for anything else.
bool DecodeBitmap(std::string_view bmp, std::vector<std::uint32_t>& pixels) {
  auto u32 = [&](size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[at + 3])) << 24;
  };
  if (bmp.size() < 54 || bmp.substr(0, 2) != "BM") return false;
  const std::uint32_t dataAt = u32(10), headerSize = u32(14);
  const int width = static_cast<int>(u32(18)), height = static_cast<int>(u32(22));
  const int bits = static_cast<std::uint8_t>(bmp[28]) | static_cast<std::uint8_t>(bmp[29]) << 8;
  if (width != kBitmapSize || height != kBitmapSize || bits != 8 || u32(30) != 0) return false;
  const size_t paletteAt = 14 + headerSize;
  const size_t rowBytes = (kBitmapSize + 3) / 4 * 4;
  if (dataAt + rowBytes * kBitmapSize > bmp.size() || paletteAt + 256 * 4 > dataAt) return false;
  pixels.assign(kBitmapSize * kBitmapSize, 0);
  for (int y = 0; y < kBitmapSize; ++y)
    for (int x = 0; x < kBitmapSize; ++x) {
      const auto index =
          static_cast<std::uint8_t>(bmp[dataAt + (kBitmapSize - 1 - y) * rowBytes + x]);
      const size_t p = paletteAt + index * 4u;  // blue, green, red, reserved
      pixels[y * kBitmapSize + x] =
          static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[p + 2])) << 16 |
          static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[p + 1])) << 8 |
          static_cast<std::uint8_t>(bmp[p]);
    }
  return true;
}

const TResourceEntry* BitmapOf(const TClassInfo& cls) {
  return FindResource(PaletteResources(), UpperCase(cls.Name()));
}

void Bevel(TRgbImage& image, int x, int y, int w, int h) {
  image.Fill(x, y, w, h, kFace);
  image.Fill(x, y, w - 1, 1, kLight);
  image.Fill(x, y, 1, h - 1, kLight);
  image.Fill(x, y + h - 1, w, 1, kDark);
  image.Fill(x + w - 1, y, 1, h, kDark);
  image.Fill(x + 1, y + h - 2, w - 2, 1, kShadow);
  image.Fill(x + w - 2, y + 1, 1, h - 2, kShadow);
}

}  // namespace

void PrintPalette(std::ostream& out) {
  out << "package: " << kPackageDescription << '\n';
  const std::vector<TPaletteEntry>& pages = DesignRegistry().Palette();
  if (pages.empty()) out << "(no palette pages)\n";
  for (const TPaletteEntry& page : pages) {
    out << "page " << page.Page << '\n';
    int n = 0;
    for (const TClassInfo* cls : page.Classes) {
      out << "  " << ++n << "  " << cls->Name();
      std::vector<std::uint32_t> pixels;
      const TResourceEntry* bmp = BitmapOf(*cls);
      if (bmp && DecodeBitmap(bmp->Bytes, pixels))
        out << "  bitmap " << bmp->Name << " " << kBitmapSize << "x" << kBitmapSize << '\n';
      else
        out << "  no bitmap\n";
    }
  }
}

TRgbImage DrawPalette() {
  const std::vector<TPaletteEntry>& pages = DesignRegistry().Palette();
  size_t most = 1;
  for (const TPaletteEntry& page : pages) most = std::max(most, page.Classes.size());
  const int rowHeight = kTabHeight + kButton + kMargin;
  const int width = kMargin * 2 + static_cast<int>(most) * (kButton + 2);
  const int height = kMargin + static_cast<int>(std::max<size_t>(pages.size(), 1)) * rowHeight;
  TRgbImage image(width, height, kFace);
  int y = kMargin;
  for (const TPaletteEntry& page : pages) {
    // The page's tab, raised above the band of its buttons.
    image.Fill(kMargin, y, width - 2 * kMargin, kTabHeight + kButton + 2, kTab);
    image.Fill(kMargin, y, 1, kTabHeight, kLight);
    image.Fill(kMargin, y, width / 2, 1, kLight);
    image.Fill(kMargin + width / 2, y, 1, kTabHeight, kDark);
    int x = kMargin + 1;
    for (const TClassInfo* cls : page.Classes) {
      const int bx = x, by = y + kTabHeight;
      Bevel(image, bx, by, kButton, kButton);
      std::vector<std::uint32_t> pixels;
      const TResourceEntry* bmp = BitmapOf(*cls);
      if (bmp && DecodeBitmap(bmp->Bytes, pixels)) {
        const std::uint32_t clear = pixels[(kBitmapSize - 1) * kBitmapSize];
        for (int j = 0; j < kBitmapSize; ++j)
          for (int i = 0; i < kBitmapSize; ++i)
            if (const std::uint32_t c = pixels[j * kBitmapSize + i]; c != clear)
              image.Set(bx + 3 + i, by + 3 + j, c);
      }
      x += kButton + 2;
    }
    y += rowHeight;
  }
  return image;
}

void WritePalettePng(const std::string& path) {
  const std::string png = EncodePng(DrawPalette());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw Exception("Cannot write " + path + ": " + std::strerror(errno));
  file.write(png.data(), static_cast<std::streamsize>(png.size()));
  file.close();
  if (!file) throw Exception("Cannot write " + path);
}
