// The launchers' palette bitmaps as committed: the header fields the IDE relies on, and the
// same bytes their text sources produce now.

#include <gtest/gtest.h>

#include <string>

#include "package/design/PaletteResources.h"
#include "tests/package/foundation/PictureFiles.h"
#include "tools/icongen/Encoders.h"
#include "tools/icongen/PixelArt.h"

namespace {

class PaletteBitmapTest : public ::testing::TestWithParam<std::string_view> {
 protected:
  std::string Relative(std::string_view ext) const {
    return "package/design/bitmaps/" + std::string(GetParam()) + std::string(ext);
  }
};

TEST_P(PaletteBitmapTest, Is24By24EightBitUncompressedWith256Colours) {
  std::string bmp = ReadSourceFile(Relative(".bmp"));
  ASSERT_GE(bmp.size(), 14u + 40u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(LittleEndian(bmp, 2, 4), bmp.size()) << "file size field";
  std::uint32_t pixelOffset = LittleEndian(bmp, 10, 4);
  EXPECT_EQ(LittleEndian(bmp, 14, 4), 40u) << "BITMAPINFOHEADER";
  EXPECT_EQ(static_cast<std::int32_t>(LittleEndian(bmp, 18, 4)), 24) << "width";
  EXPECT_EQ(static_cast<std::int32_t>(LittleEndian(bmp, 22, 4)), 24) << "height, bottom-up";
  EXPECT_EQ(LittleEndian(bmp, 26, 2), 1u) << "planes";
  EXPECT_EQ(LittleEndian(bmp, 28, 2), 8u) << "bits per pixel";
  EXPECT_EQ(LittleEndian(bmp, 30, 4), 0u) << "BI_RGB";
  EXPECT_EQ(LittleEndian(bmp, 46, 4), 256u) << "colours used";
  EXPECT_EQ(pixelOffset, 14u + 40u + 256u * 4u) << "pixels follow the full palette";
  EXPECT_EQ(bmp.size(), pixelOffset + 24u * 24u) << "rows of 24 bytes need no padding";
}

// The IDE takes the bottom-left pixel's colour as the see-through one, so that pixel must
// be the source's transparent colour and no drawn pixel may share its palette colour.
TEST_P(PaletteBitmapTest, BottomLeftPixelIsTheTransparentColour) {
  std::string bmp = ReadSourceFile(Relative(".bmp"));
  ASSERT_EQ(bmp.size(), 14u + 40u + 1024u + 576u);
  icongen::TPixelArt art = icongen::LoadPixelArt(SourcePath(Relative(".txt")));
  ASSERT_GE(art.TransparentIndex, 0);
  EXPECT_EQ(static_cast<unsigned char>(bmp[14 + 40 + 1024]), art.TransparentIndex);
  const icongen::TRgb see = art.Palette[art.TransparentIndex];
  for (std::size_t i = 0; i < art.Palette.size(); ++i) {
    if (static_cast<int>(i) != art.TransparentIndex) {
      EXPECT_FALSE(art.Palette[i] == see) << "colour " << i << " looks see-through";
    }
  }
}

TEST_P(PaletteBitmapTest, CommittedBitmapIsWhatItsSourceProducesNow) {
  std::string committed = ReadSourceFile(Relative(".bmp"));
  std::string fresh = icongen::EncodeBmp(icongen::LoadPixelArt(SourcePath(Relative(".txt"))));
  EXPECT_TRUE(committed == fresh) << GetParam() << ".bmp is stale: rebuild the `icons` target";
}

INSTANTIATE_TEST_SUITE_P(Launchers, PaletteBitmapTest,
                         ::testing::Values(kSecurityDlgBitmap, kFormPolicyDlgBitmap,
                                           kChangePasswordDlgBitmap),
                         [](const ::testing::TestParamInfo<std::string_view>& info) {
                           return std::string(info.param);
                         });

}  // namespace
