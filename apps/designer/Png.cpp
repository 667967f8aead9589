#include "Png.h"

#include <algorithm>
#include <array>

namespace {

std::uint32_t Crc32(const std::string& bytes, size_t from) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i)
    c = table[(c ^ static_cast<std::uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  const size_t start = out.size();
  out += type;
  out += data;
  Put32(out, Crc32(out, start));
}

}  // namespace

TRgbImage::TRgbImage(int width, int height, std::uint32_t rgb)
    : Width(width), Height(height), Pixels(static_cast<size_t>(width) * height * 3) {
  Fill(0, 0, width, height, rgb);
}

void TRgbImage::Set(int x, int y, std::uint32_t rgb) {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  const size_t at = (static_cast<size_t>(y) * Width + x) * 3;
  Pixels[at] = static_cast<std::uint8_t>(rgb >> 16);
  Pixels[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
  Pixels[at + 2] = static_cast<std::uint8_t>(rgb);
}

void TRgbImage::Fill(int x, int y, int w, int h, std::uint32_t rgb) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Set(i, j, rgb);
}

std::string EncodePng(const TRgbImage& image) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  Put32(header, static_cast<std::uint32_t>(image.Width));
  Put32(header, static_cast<std::uint32_t>(image.Height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, filter 0, no interlace
  Chunk(out, "IHDR", header);

  std::string raw;  // each row: filter type 0, then its pixels
  const size_t rowBytes = static_cast<size_t>(image.Width) * 3;
  for (int y = 0; y < image.Height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(image.Pixels.data()) + y * rowBytes, rowBytes);
  }
  std::string z = "\x78\x01";  // deflate, 32K window, no preset dictionary
  for (size_t at = 0; at < raw.size() || at == 0;) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n >= raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, at, n);
    at += n;
    if (last) break;
  }
  std::uint32_t a = 1, b = 0;  // Adler-32 of the uncompressed data
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", "");
  return out;
}
