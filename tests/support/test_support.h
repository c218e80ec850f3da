#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "surface/bitmap.h"

namespace lanternslide::testing {

// A fresh folder, removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The folder where tests leave pictures for a person to look at (created on demand).
std::filesystem::path TestOutputDir();

// Writes a bitmap as a PNG file.
void SavePng(const surface::Bitmap& bitmap, const std::filesystem::path& file);

// Compares two bitmaps; on a difference, saves both (and a difference mask) as PNG under
// TestOutputDir() named after `name` and describes the first differing pixel.
::testing::AssertionResult BitmapsEqual(const surface::Bitmap& actual,
                                        const surface::Bitmap& expected, std::string_view name);

}  // namespace lanternslide::testing
