#pragma once
// A small picture drawn as text, the source of the package's icons and palette bitmaps.
//
// Source format (one item per line):
//   # a comment (only before the `pixels` line)
//   size 16 16                    width and height in pixels
//   colour k #1E1E1E              pixel character `k` is that colour
//   colour . transparent #FFFFFF  `.` is the see-through colour; the optional #RRGGBB is
//                                 what it shows where transparency is not honoured
//   pixels                        then exactly `height` rows of `width` characters
//
// Pixel characters are printable ASCII other than space and '#'. Colours keep the order of
// their `colour` lines, which becomes the order of the written colour table.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace icongen {

struct TRgb {
  std::uint8_t R = 0, G = 0, B = 0;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

struct TPixelArt {
  int Width = 0;
  int Height = 0;
  std::vector<TRgb> Palette;  // one per pixel character, so at most 93: fits a 256-entry table
  int TransparentIndex = -1;  // index into Palette, -1 when the picture has none
  std::vector<std::uint8_t> Pixels;  // palette indices, row by row from the top

  std::uint8_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

// A source that breaks the format; what() reads "<file>:<line>: <problem>".
class ESourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses `text`; `fileName` only names the source in error messages.
TPixelArt ParsePixelArt(std::string_view text, std::string_view fileName);

// Reads and parses a source file; a file that cannot be read is an ESourceError too.
TPixelArt LoadPixelArt(const std::string& path);

}  // namespace icongen
