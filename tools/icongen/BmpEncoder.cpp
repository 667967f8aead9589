#include <cstdint>

#include "tools/icongen/Encoders.h"

namespace icongen {
namespace {

void Put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

}  // namespace

std::string EncodeBmp(const TPixelArt& art) {
  constexpr std::uint32_t kFileHeader = 14, kInfoHeader = 40, kPalette = 256 * 4;
  const std::uint32_t stride = (static_cast<std::uint32_t>(art.Width) + 3) & ~3u;
  const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(art.Height);
  const std::uint32_t offset = kFileHeader + kInfoHeader + kPalette;

  std::string out;
  out.reserve(offset + imageSize);
  // BITMAPFILEHEADER
  out += "BM";
  Put32(out, offset + imageSize);
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, offset);
  // BITMAPINFOHEADER; a positive height means the rows are stored bottom-up.
  Put32(out, kInfoHeader);
  Put32(out, static_cast<std::uint32_t>(art.Width));
  Put32(out, static_cast<std::uint32_t>(art.Height));
  Put16(out, 1);  // planes
  Put16(out, 8);  // bits per pixel
  Put32(out, 0);  // BI_RGB
  Put32(out, imageSize);
  Put32(out, 2835);  // 72 dpi, in pixels per metre
  Put32(out, 2835);
  Put32(out, 256);  // colours used
  Put32(out, 0);    // all colours important
  // Palette: blue, green, red, reserved.
  for (std::size_t i = 0; i < 256; ++i) {
    TRgb c = i < art.Palette.size() ? art.Palette[i] : TRgb{};
    out.push_back(static_cast<char>(c.B));
    out.push_back(static_cast<char>(c.G));
    out.push_back(static_cast<char>(c.R));
    out.push_back('\0');
  }
  for (int y = art.Height - 1; y >= 0; --y) {
    for (int x = 0; x < art.Width; ++x) out.push_back(static_cast<char>(art.At(x, y)));
    out.append(stride - static_cast<std::uint32_t>(art.Width), '\0');
  }
  return out;
}

}  // namespace icongen
