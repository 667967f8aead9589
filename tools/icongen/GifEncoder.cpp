#include <gif_lib.h>

#include <memory>
#include <stdexcept>

#include "tools/icongen/Encoders.h"

namespace icongen {
namespace {

int AppendToString(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
  return length;
}

[[noreturn]] void GifFailed(const char* step, int error) {
  const char* text = GifErrorString(error);
  throw std::runtime_error(std::string("GIF encoding failed in ") + step + ": " +
                           (text ? text : "unknown error"));
}

struct TColourMapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

}  // namespace

std::string EncodeGif(const TPixelArt& art) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendToString, &error);
  if (!gif) GifFailed("EGifOpen", error);
  // Closes the handle on every path; a failure while closing is reported only when nothing
  // else went wrong first.
  auto close = [&](bool report) {
    int closeError = 0;
    bool ok = EGifCloseFile(gif, &closeError) == GIF_OK;
    gif = nullptr;
    if (report && !ok) GifFailed("EGifCloseFile", closeError);
  };
  try {
    GifColorType colours[256] = {};
    for (std::size_t i = 0; i < art.Palette.size(); ++i) {
      colours[i] = GifColorType{art.Palette[i].R, art.Palette[i].G, art.Palette[i].B};
    }
    std::unique_ptr<ColorMapObject, TColourMapDeleter> map(GifMakeMapObject(256, colours));
    if (!map) throw std::runtime_error("GIF encoding failed: out of memory");

    EGifSetGifVersion(gif, true);
    int background = art.TransparentIndex >= 0 ? art.TransparentIndex : 0;
    if (EGifPutScreenDesc(gif, art.Width, art.Height, 8, background, map.get()) != GIF_OK) {
      GifFailed("EGifPutScreenDesc", gif->Error);
    }
    if (art.TransparentIndex >= 0) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
      gcb.UserInputFlag = false;
      gcb.DelayTime = 0;
      gcb.TransparentColor = art.TransparentIndex;
      GifByteType block[4];
      EGifGCBToExtension(&gcb, block);
      if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof block, block) != GIF_OK) {
        GifFailed("EGifPutExtension", gif->Error);
      }
    }
    if (EGifPutImageDesc(gif, 0, 0, art.Width, art.Height, false, nullptr) != GIF_OK) {
      GifFailed("EGifPutImageDesc", gif->Error);
    }
    std::vector<GifPixelType> row(static_cast<std::size_t>(art.Width));
    for (int y = 0; y < art.Height; ++y) {
      for (int x = 0; x < art.Width; ++x) row[x] = art.At(x, y);
      if (EGifPutLine(gif, row.data(), art.Width) != GIF_OK) {
        GifFailed("EGifPutLine", gif->Error);
      }
    }
  } catch (...) {
    close(false);
    throw;
  }
  close(true);
  return out;
}

}  // namespace icongen
