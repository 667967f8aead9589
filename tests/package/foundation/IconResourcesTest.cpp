// The eleven embedded icons: found by the names the registrations use, well-formed GIF89a
// files as the browser receives them, and identical to what their text sources produce now.

#include "package/foundation/IconResources.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "tests/package/foundation/PictureFiles.h"
#include "tools/icongen/Encoders.h"
#include "tools/icongen/PixelArt.h"

// Names the icon in failure messages instead of dumping its bytes.
void PrintTo(const TIconResource& icon, std::ostream* os) {
  *os << icon.ResourceName;
}

namespace {

struct TMemoryReader {
  std::string_view Bytes;
  std::size_t Pos = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* r = static_cast<TMemoryReader*>(gif->UserData);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), r->Bytes.size() - r->Pos);
  std::copy_n(r->Bytes.data() + r->Pos, n, out);
  r->Pos += n;
  return static_cast<int>(n);
}

struct TGifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using TDecodedGif = std::unique_ptr<GifFileType, TGifCloser>;

// Decodes the whole file with giflib, as an independent reader of what the encoder wrote.
TDecodedGif Decode(std::string_view bytes, TMemoryReader& reader) {
  reader = TMemoryReader{bytes, 0};
  int error = 0;
  TDecodedGif gif(DGifOpen(&reader, ReadFromMemory, &error));
  if (!gif) {
    ADD_FAILURE() << "DGifOpen: " << GifErrorString(error);
    return gif;
  }
  if (DGifSlurp(gif.get()) != GIF_OK) {
    ADD_FAILURE() << "DGifSlurp: " << GifErrorString(gif->Error);
    return nullptr;
  }
  return gif;
}

// Offset of the first Graphic Control Extension before the image, or npos. Walks the blocks
// instead of searching for the bytes, which could also occur inside the colour table.
std::size_t FindGce(std::string_view gif) {
  std::size_t pos = 13;
  if (static_cast<unsigned char>(gif[10]) & 0x80) pos += 3u << ((gif[10] & 0x07) + 1);
  while (pos < gif.size() && gif[pos] == 0x21) {
    if (static_cast<unsigned char>(gif[pos + 1]) == 0xF9) return pos;
    pos += 2;
    while (pos < gif.size() && gif[pos] != 0) pos += 1 + static_cast<unsigned char>(gif[pos]);
    ++pos;
  }
  return std::string_view::npos;
}

std::string StemOf(std::string_view url) {
  std::string_view file = url.substr(url.rfind('/') + 1);
  return std::string(file.substr(0, file.rfind('.')));
}

class IconResourceTest : public ::testing::TestWithParam<TIconResource> {};

TEST_P(IconResourceTest, IsFoundByItsMixedCaseNameInAnyLetterCase) {
  const TIconResource& icon = GetParam();
  const TResourceEntry* entry = FindResource(FoundationResources(), icon.ResourceName);
  ASSERT_NE(entry, nullptr) << icon.ResourceName;
  EXPECT_EQ(entry->Name, UpperCase(icon.ResourceName)) << "stored under its upper-case name";
  EXPECT_EQ(FindResource(FoundationResources(), UpperCase(icon.ResourceName)), entry);
  EXPECT_EQ(FindResource(FoundationResources(), LowerCase(icon.ResourceName)), entry);
  EXPECT_EQ(IconGif(icon).data(), entry->Bytes.data());
}

TEST_P(IconResourceTest, IsA16By16Gif89aWithFullGlobalTableAndTransparency) {
  std::string_view gif = IconGif(GetParam());
  ASSERT_GE(gif.size(), 13u + 768u);
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_EQ(LittleEndian(gif, 6, 2), 16u) << "logical screen width";
  EXPECT_EQ(LittleEndian(gif, 8, 2), 16u) << "logical screen height";
  unsigned packed = static_cast<unsigned char>(gif[10]);
  EXPECT_TRUE(packed & 0x80) << "global colour table flag";
  EXPECT_EQ(packed & 0x07, 7u) << "global colour table of 2^(7+1) = 256 entries";
  EXPECT_EQ(gif.back(), ';') << "trailer";

  std::size_t gce = FindGce(gif);
  ASSERT_NE(gce, std::string_view::npos) << "no Graphic Control Extension before the image";
  EXPECT_EQ(gif[gce + 2], 4) << "GCE block size";
  EXPECT_TRUE(gif[gce + 3] & 0x01) << "transparency flag";

  TMemoryReader reader;
  TDecodedGif decoded = Decode(gif, reader);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->SWidth, 16);
  EXPECT_EQ(decoded->SHeight, 16);
  ASSERT_NE(decoded->SColorMap, nullptr);
  EXPECT_EQ(decoded->SColorMap->ColorCount, 256);
  ASSERT_EQ(decoded->ImageCount, 1);
  const SavedImage& image = decoded->SavedImages[0];
  EXPECT_EQ(image.ImageDesc.Width, 16);
  EXPECT_EQ(image.ImageDesc.Height, 16);
  EXPECT_EQ(image.ImageDesc.ColorMap, nullptr) << "no local table: the global one applies";
  GraphicsControlBlock gcb;
  ASSERT_EQ(DGifSavedExtensionToGCB(decoded.get(), 0, &gcb), GIF_OK);
  EXPECT_NE(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
}

// The decoded picture is the drawn one, pixel for pixel, transparent where the source says.
TEST_P(IconResourceTest, DecodesToItsSourcePicture) {
  std::string stem = StemOf(GetParam().Url);
  icongen::TPixelArt art =
      icongen::LoadPixelArt(SourcePath("package/foundation/icons/" + stem + ".txt"));
  TMemoryReader reader;
  TDecodedGif decoded = Decode(IconGif(GetParam()), reader);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->ImageCount, 1);
  GraphicsControlBlock gcb;
  ASSERT_EQ(DGifSavedExtensionToGCB(decoded.get(), 0, &gcb), GIF_OK);
  ASSERT_EQ(art.Width * art.Height, 256);
  int mismatches = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      int index = decoded->SavedImages[0].RasterBits[y * 16 + x];
      bool transparent = index == gcb.TransparentColor;
      bool wantTransparent = art.At(x, y) == art.TransparentIndex;
      const GifColorType& c = decoded->SColorMap->Colors[index];
      const icongen::TRgb& want = art.Palette[art.At(x, y)];
      if (transparent != wantTransparent ||
          (!transparent && (c.Red != want.R || c.Green != want.G || c.Blue != want.B))) {
        ++mismatches;
        ADD_FAILURE() << stem << ": pixel (" << x << "," << y << ") differs from the source";
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Catches a source edited without running the `icons` target, and an icon table row that
// points at another row's file.
TEST_P(IconResourceTest, CommittedGifIsWhatItsSourceProducesNow) {
  std::string stem = StemOf(GetParam().Url);
  std::string committed = ReadSourceFile("package/foundation/icons/" + stem + ".gif");
  std::string fresh = icongen::EncodeGif(
      icongen::LoadPixelArt(SourcePath("package/foundation/icons/" + stem + ".txt")));
  EXPECT_TRUE(committed == fresh) << stem << ".gif is stale: rebuild the `icons` target";
  EXPECT_TRUE(IconGif(GetParam()) == committed)
      << GetParam().ResourceName << " does not embed " << stem << ".gif";
}

INSTANTIATE_TEST_SUITE_P(AllIcons, IconResourceTest, ::testing::ValuesIn(kIconResources),
                         [](const ::testing::TestParamInfo<TIconResource>& info) {
                           return StemOf(info.param.Url);
                         });

TEST(FoundationResourcesTest, HoldsExactlyTheElevenIconsEachWithItsOwnPicture) {
  std::set<std::string> names, pictures;
  for (const TResourceEntry& entry : FoundationResources()) {
    names.insert(std::string(entry.Name));
    pictures.insert(std::string(entry.Bytes));
  }
  std::set<std::string> expected;
  for (const TIconResource& icon : kIconResources) expected.insert(UpperCase(icon.ResourceName));
  EXPECT_EQ(names, expected);
  EXPECT_EQ(pictures.size(), kIconResources.size()) << "two icons share one picture";
}

TEST(FoundationResourcesTest, UnknownNameFindsNothing) {
  EXPECT_EQ(FindResource(FoundationResources(), "IW_GFX_users"), nullptr);
  EXPECT_TRUE(IconGif(TIconResource{"IW_GFX_nothing", "/files/nothing.gif"}).empty());
}

}  // namespace
