// The icon sources' text format: what it accepts, and that every broken source is refused
// with its file and line named, so a slip in an icon is found before a GIF is written.

#include "tools/icongen/PixelArt.h"

#include <gtest/gtest.h>

#include "tools/icongen/Encoders.h"

namespace {

using icongen::ParsePixelArt;

TEST(PixelArtTest, ReadsSizeColoursInOrderAndRowsFromTheTop) {
  icongen::TPixelArt art = ParsePixelArt(
      "# a comment\n"
      "size 3 2\n"
      "colour a #FF8000\n"
      "colour . transparent #C0C0C0\n"
      "colour B #00ff10\r\n"
      "pixels\n"
      "a.B\n"
      "BBa\n"
      "\n",
      "t.txt");
  EXPECT_EQ(art.Width, 3);
  EXPECT_EQ(art.Height, 2);
  ASSERT_EQ(art.Palette.size(), 3u);
  EXPECT_EQ(art.Palette[0], (icongen::TRgb{0xFF, 0x80, 0x00}));
  EXPECT_EQ(art.Palette[1], (icongen::TRgb{0xC0, 0xC0, 0xC0}));
  EXPECT_EQ(art.Palette[2], (icongen::TRgb{0x00, 0xFF, 0x10}));
  EXPECT_EQ(art.TransparentIndex, 1);
  EXPECT_EQ(art.Pixels, (std::vector<std::uint8_t>{0, 1, 2, 2, 2, 0}));
}

TEST(PixelArtTest, BrokenSourcesNameFileAndLine) {
  const std::string head = "size 2 2\ncolour . transparent\ncolour a #102030\n";  // lines 1-3
  struct TCase {
    const char* What;
    std::string Source;
    const char* Message;
  } cases[] = {
      {"row too narrow", head + "pixels\n..\na\n",
       "t.txt:6: row 2 is 1 pixels wide; the size line says 2"},
      {"row too wide", head + "pixels\n...\n..\n",
       "t.txt:5: row 1 is 3 pixels wide; the size line says 2"},
      {"unknown character", head + "pixels\n.a\nab\n",
       "t.txt:6: unknown pixel character 'b' in column 2"},
      {"too few rows", head + "pixels\n..\n", "t.txt:5: 1 rows of pixels; the size line says 2"},
      {"too many rows", head + "pixels\n..\n..\naa\n", "t.txt:7: more than 2 rows of pixels"},
      {"space in a row", head + "pixels\n. \n..\n", "t.txt:5: row 1 is 1 pixels wide"},
      {"bad colour", "size 2 2\ncolour a #12345\n", "t.txt:2: bad colour '#12345'"},
      {"colour given twice", "size 2 2\ncolour a #123456\ncolour a #654321\n",
       "t.txt:3: character 'a' already has a colour"},
      {"two transparent colours", "size 1 1\ncolour . transparent\ncolour , transparent\n",
       "t.txt:3: a second transparent colour"},
      {"hash as a pixel", "size 1 1\ncolour # #000000\n",
       "t.txt:2: a colour is named by one printable character"},
      {"no size", "colour a #000000\npixels\na\n",
       "t.txt:2: `pixels` comes before the `size` line"},
      {"zero size", "size 0 4\n", "t.txt:1: size must be between 1 and 1024"},
      {"unknown keyword", "size 1 1\ncolor a #000000\n", "t.txt:2: unknown keyword 'color'"},
      {"no pixels", "size 1 1\ncolour a #000000\n", "t.txt:2: no `pixels` line"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      ParsePixelArt(c.Source, "t.txt");
      ADD_FAILURE() << "accepted";
    } catch (const icongen::ESourceError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.Message)) << e.what();
    }
  }
}

TEST(PixelArtTest, MissingFileIsNamed) {
  try {
    icongen::LoadPixelArt("/nonexistent/icon.txt");
    ADD_FAILURE() << "no error";
  } catch (const icongen::ESourceError& e) {
    EXPECT_STREQ(e.what(), "/nonexistent/icon.txt: cannot be read");
  }
}

// The bitmap rows are written bottom-up and padded to four bytes; a picture whose width is
// not a multiple of four shows both.
TEST(PixelArtTest, BitmapRowsAreBottomUpAndPadded) {
  icongen::TPixelArt art =
      ParsePixelArt("size 3 2\ncolour a #000000\ncolour b #FFFFFF\npixels\naab\nbba\n", "t.txt");
  std::string bmp = icongen::EncodeBmp(art);
  const std::size_t pixels = 14 + 40 + 1024;
  ASSERT_EQ(bmp.size(), pixels + 8);
  EXPECT_EQ(bmp.substr(pixels), std::string("\1\1\0\0\0\0\1\0", 8));
}

}  // namespace
