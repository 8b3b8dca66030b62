#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// A dialog template in memory, for the boxes the program lays out itself: the
// header, then each item, every part aligned as the system reads it. The
// caption and the items' texts are better set at WM_INITDIALOG, in UTF-16.
class DialogTemplate {
public:
  // The predefined window classes of dialog items, by their atoms.
  static constexpr WORD Button = 0x0080;
  static constexpr WORD Edit = 0x0081;
  static constexpr WORD Static = 0x0082;

  // `style` must hold DS_SETFONT: the dialog's font is `face` at 8 points.
  // Sizes are in dialog units.
  DialogTemplate(const wchar_t* face, DWORD style, short width, short height, std::size_t items);

  // An item of a predefined class.
  void item(DWORD style, short x, short y, short width, short height, int id, WORD classAtom,
            const wchar_t* title);
  // An item of a class registered by name.
  void item(DWORD style, short x, short y, short width, short height, int id,
            const wchar_t* className, const wchar_t* title);

  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
  void itemHeader(DWORD style, short x, short y, short width, short height, int id);
  void append(const void* data, std::size_t size);
  void word(WORD value) { append(&value, sizeof value); }
  void text(const wchar_t* value);
  void align(std::size_t to) { bytes_.resize((bytes_.size() + to - 1) / to * to, 0); }

  // The allocator's alignment covers the DWORD the template starts on.
  std::vector<std::uint8_t> bytes_;
};
