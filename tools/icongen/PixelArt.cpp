#include "tools/icongen/PixelArt.h"

#include <array>
#include <fstream>
#include <sstream>

namespace icongen {
namespace {

class TParser {
 public:
  TParser(std::string_view text, std::string_view fileName) : FText(text), FFile(fileName) {
    FIndexOf.fill(-1);
  }

  TPixelArt Parse() {
    std::string_view line;
    bool inPixels = false;
    while (NextLine(line)) {
      if (inPixels) {
        PixelRow(line);
        continue;
      }
      std::string_view body = Trim(line);
      if (body.empty() || body.front() == '#') continue;
      std::string_view word = NextWord(body);
      if (word == "size") {
        SizeLine(body);
      } else if (word == "colour") {
        ColourLine(body);
      } else if (word == "pixels") {
        if (FArt.Width == 0) Fail("`pixels` comes before the `size` line");
        if (FArt.Palette.empty()) Fail("`pixels` comes before any `colour` line");
        inPixels = true;
      } else {
        Fail("unknown keyword '" + std::string(word) + "' (expected size, colour or pixels)");
      }
    }
    if (!inPixels) Fail("no `pixels` line");
    if (FRows != FArt.Height) {
      Fail(std::to_string(FRows) + " rows of pixels; the size line says " +
           std::to_string(FArt.Height));
    }
    return std::move(FArt);
  }

 private:
  bool NextLine(std::string_view& line) {
    if (FPos >= FText.size()) return false;
    std::size_t end = FText.find('\n', FPos);
    if (end == std::string_view::npos) end = FText.size();
    line = FText.substr(FPos, end - FPos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    FPos = end + 1;
    ++FLine;
    return true;
  }

  static std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  }

  static std::string_view NextWord(std::string_view& s) {
    s = Trim(s);
    std::size_t end = s.find_first_of(" \t");
    if (end == std::string_view::npos) end = s.size();
    std::string_view word = s.substr(0, end);
    s = Trim(s.substr(end));
    return word;
  }

  [[noreturn]] void Fail(const std::string& problem) const {
    throw ESourceError(std::string(FFile) + ":" + std::to_string(FLine) + ": " + problem);
  }

  int Number(std::string_view word) const {
    int value = 0;
    if (word.empty() || word.size() > 4) Fail("bad number '" + std::string(word) + "'");
    for (char c : word) {
      if (c < '0' || c > '9') Fail("bad number '" + std::string(word) + "'");
      value = value * 10 + (c - '0');
    }
    return value;
  }

  void SizeLine(std::string_view rest) {
    if (FArt.Width != 0) Fail("second `size` line");
    int width = Number(NextWord(rest));
    int height = Number(NextWord(rest));
    if (!rest.empty()) Fail("`size` takes a width and a height");
    if (width < 1 || height < 1 || width > 1024 || height > 1024) {
      Fail("size must be between 1 and 1024 in each direction");
    }
    FArt.Width = width;
    FArt.Height = height;
  }

  TRgb Colour(std::string_view word) const {
    auto hex = [&](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      Fail("bad colour '" + std::string(word) + "' (expected #RRGGBB)");
    };
    if (word.size() != 7 || word[0] != '#') {
      Fail("bad colour '" + std::string(word) + "' (expected #RRGGBB)");
    }
    auto byte = [&](int i) {
      return static_cast<std::uint8_t>(hex(word[i]) * 16 + hex(word[i + 1]));
    };
    return TRgb{byte(1), byte(3), byte(5)};
  }

  void ColourLine(std::string_view rest) {
    std::string_view key = NextWord(rest);
    if (key.size() != 1 || !IsPixelChar(key[0])) {
      Fail("a colour is named by one printable character other than '#', not '" + std::string(key) +
           "'");
    }
    unsigned char c = static_cast<unsigned char>(key[0]);
    if (FIndexOf[c] >= 0) Fail(std::string("character '") + key[0] + "' already has a colour");
    std::string_view value = NextWord(rest);
    TRgb rgb{255, 255, 255};
    if (value == "transparent") {
      if (FArt.TransparentIndex >= 0) Fail("a second transparent colour");
      FArt.TransparentIndex = static_cast<int>(FArt.Palette.size());
      value = NextWord(rest);
      if (!value.empty()) rgb = Colour(value);
    } else {
      rgb = Colour(value);
    }
    if (!rest.empty()) Fail("unexpected '" + std::string(rest) + "' after the colour");
    FIndexOf[c] = static_cast<int>(FArt.Palette.size());
    FArt.Palette.push_back(rgb);
  }

  static bool IsPixelChar(char c) { return c > ' ' && c < 127 && c != '#'; }

  void PixelRow(std::string_view line) {
    std::string_view row = Trim(line);
    if (row.empty() && FRows == FArt.Height) return;  // blank lines at the end
    if (FRows == FArt.Height) {
      Fail("more than " + std::to_string(FArt.Height) + " rows of pixels (the size line)");
    }
    if (static_cast<int>(row.size()) != FArt.Width) {
      Fail("row " + std::to_string(FRows + 1) + " is " + std::to_string(row.size()) +
           " pixels wide; the size line says " + std::to_string(FArt.Width));
    }
    for (std::size_t x = 0; x < row.size(); ++x) {
      int index = FIndexOf[static_cast<unsigned char>(row[x])];
      if (index < 0) {
        Fail(std::string("unknown pixel character '") + row[x] + "' in column " +
             std::to_string(x + 1));
      }
      FArt.Pixels.push_back(static_cast<std::uint8_t>(index));
    }
    ++FRows;
  }

  std::string_view FText;
  std::string_view FFile;
  std::size_t FPos = 0;
  int FLine = 0;
  int FRows = 0;
  std::array<int, 256> FIndexOf;
  TPixelArt FArt;
};

}  // namespace

TPixelArt ParsePixelArt(std::string_view text, std::string_view fileName) {
  return TParser(text, fileName).Parse();
}

TPixelArt LoadPixelArt(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ESourceError(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return ParsePixelArt(text.str(), path);
}

}  // namespace icongen
