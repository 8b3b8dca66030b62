#pragma once

#include <windows.h>

#include <string_view>

#include "platform/raster_surface.h"

// The window's client area as the graph draws on it: a device-independent
// bitmap drawn by the same rasterizer as the tests' surface, so that what the
// tests see is what the operator sees. Only text goes through GDI, in the
// window's font. The window shows it by copying it to the screen.
class Win32Surface final : public razezi::RasterCanvas {
public:
  Win32Surface(int width, int height);
  ~Win32Surface() override;
  Win32Surface(const Win32Surface&) = delete;
  Win32Surface& operator=(const Win32Surface&) = delete;

  // A new bitmap of the given size, all ButtonFace, as the client area is
  // before the repaint that follows a resize.
  void resize(int width, int height);
  // Copies the picture to `target` at its top left corner.
  void copyTo(HDC target) const;
  // Whether anything was drawn since the last call, so that the window knows
  // when to show the picture again.
  bool takeDrawn();

  int textWidth(std::string_view text) const override;
  int textHeight(std::string_view text) const override;
  // Opaque text, as the window's canvas draws it: the text's extent in the
  // brush colour, the glyphs in TextColor.
  void textOut(int x, int y, std::string_view text) override;

protected:
  void beforeDrawing() override;

private:
  void releaseBitmap();
  SIZE extentOf(std::string_view text) const;

  HDC dc_;
  HFONT font_;
  HGDIOBJ originalFont_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ originalBitmap_ = nullptr;
  std::uint32_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool drawn_ = false;
};
