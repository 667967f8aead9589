// Helpers for the tests of the committed pictures: reading them from the source tree and
// picking little-endian fields out of their headers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

inline std::string SourcePath(std::string_view relative) {
  return std::string(ZAM_SOURCE_DIR) + "/" + std::string(relative);
}

// The whole file, or an empty string (with a test failure) when it cannot be read.
inline std::string ReadSourceFile(std::string_view relative) {
  std::ifstream in(SourcePath(relative), std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << relative;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}
