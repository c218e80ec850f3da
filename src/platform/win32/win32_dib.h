#pragma once

// Device-independent bitmaps as the backend hands them to GDI. Included only by the backend's
// own sources: it brings in <windows.h>.

#include <windows.h>

#include <cstddef>

namespace lanternslide::platform::win32 {

// The header of a top-down (row 0 first, as in surface::Bitmap) uncompressed DIB.
inline BITMAPINFO TopDownDib(int width, int height, int bitsPerPixel) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The bytes from one row of a 24-bit DIB to the next: GDI starts rows on four-byte boundaries
// (a surface::Bitmap's rows are packed).
inline std::size_t Dib24Stride(int width) {
  return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

}  // namespace lanternslide::platform::win32
