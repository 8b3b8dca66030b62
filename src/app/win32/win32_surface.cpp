#include "app/win32/win32_surface.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/wide_text.h"

namespace {

COLORREF ToColorRef(razezi::Color c) { return RGB(c.r, c.g, c.b); }

// The window's font: 8 points (11 pixels) of "MS Sans Serif", which the
// system replaces by its own sans-serif face where that is not installed.
HFONT WindowFont() {
  HFONT font =
      CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
  if (font == nullptr) throw std::runtime_error("cannot create the window's font");
  return font;
}

}  // namespace

Win32Surface::Win32Surface(int width, int height)
    : dc_(CreateCompatibleDC(nullptr)), font_(WindowFont()) {
  if (dc_ == nullptr) throw std::runtime_error("cannot create the drawing surface");
  originalFont_ = SelectObject(dc_, font_);
  resize(width, height);
}

Win32Surface::~Win32Surface() {
  releaseBitmap();
  SelectObject(dc_, originalFont_);
  DeleteObject(font_);
  DeleteDC(dc_);
}

void Win32Surface::releaseBitmap() {
  if (bitmap_ == nullptr) return;
  SelectObject(dc_, originalBitmap_);
  DeleteObject(bitmap_);
  bitmap_ = nullptr;
  bits_ = nullptr;
}

void Win32Surface::resize(int width, int height) {
  // A bitmap of no pixels cannot be made; one pixel stands in for it, and
  // the canvas is told of no pixels at all.
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = std::max(width_, 1);
  info.bmiHeader.biHeight = -std::max(height_, 1);  // rows from the top, as the canvas has them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) throw std::runtime_error("cannot create the drawing surface's bitmap");
  releaseBitmap();
  bitmap_ = bitmap;
  originalBitmap_ = SelectObject(dc_, bitmap_);
  bits_ = static_cast<std::uint32_t*>(bits);
  // 32-bit DIB pixels are 0xXXRRGGBB in memory, the canvas's own layout.
  std::fill_n(bits_, static_cast<std::size_t>(std::max(width_, 1)) * std::max(height_, 1),
              razezi::EncodePixel(razezi::ButtonFace));
  beforeDrawing();
}

void Win32Surface::beforeDrawing() {
  drawn_ = true;
  // GDI may still be drawing text into the bitmap in the background.
  GdiFlush();
  attach(bits_, width_, height_, std::max(width_, 1));
}

void Win32Surface::copyTo(HDC target) const {
  BitBlt(target, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
}

bool Win32Surface::takeDrawn() {
  const bool drawn = drawn_;
  drawn_ = false;
  return drawn;
}

SIZE Win32Surface::extentOf(std::string_view text) const {
  const std::wstring wide = razezi::Widened(text);
  SIZE size{};
  GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
  return size;
}

int Win32Surface::textWidth(std::string_view text) const { return extentOf(text).cx; }

int Win32Surface::textHeight(std::string_view) const {
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc_, &metrics);
  return metrics.tmHeight;
}

void Win32Surface::textOut(int x, int y, std::string_view text) {
  beforeDrawing();
  const std::wstring wide = razezi::Widened(text);
  const SIZE extent = extentOf(text);
  const RECT box{x, y, x + extent.cx, y + extent.cy};
  SetBkColor(dc_, ToColorRef(brushColor()));
  SetTextColor(dc_, ToColorRef(razezi::TextColor));
  ExtTextOutW(dc_, x, y, ETO_OPAQUE | ETO_CLIPPED, &box, wide.c_str(),
              static_cast<UINT>(wide.size()), nullptr);
  GdiFlush();
}
