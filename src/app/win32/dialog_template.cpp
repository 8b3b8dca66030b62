/*
 * Serializes a DLGTEMPLATE byte by byte. The header comes first, followed by its menu, class,
 * caption and font words and the face name. Then, for each item, a DWORD-aligned DLGITEMTEMPLATE
 * is followed by its class, title and creation-data words.
 */
#include "app/win32/dialog_template.h"

#include <cwchar>

DialogTemplate::DialogTemplate(const wchar_t* face, DWORD style, short width, short height,
                               std::size_t items) {
  DLGTEMPLATE header{};
  header.style = style;
  // cdit must equal the number of item() calls, since the system reads that many items.
  header.cdit = static_cast<WORD>(items);
  header.cx = width;
  header.cy = height;
  append(&header, sizeof header);
  word(0);  // no menu
  word(0);  // the standard dialog class
  word(0);  // no caption here
  // This point-size word and the face name are read only because the style holds DS_SETFONT.
  word(8);  // points of the font
  text(face);
}

void DialogTemplate::itemHeader(DWORD style, short x, short y, short width, short height, int id) {
  // For example, a header ending at byte 46 is padded with zeros to 48 before the item.
  align(4);
  DLGITEMTEMPLATE entry{};
  entry.style = style | WS_CHILD | WS_VISIBLE;
  entry.x = x;
  entry.y = y;
  entry.cx = width;
  entry.cy = height;
  entry.id = static_cast<WORD>(id);
  append(&entry, sizeof entry);
}

void DialogTemplate::item(DWORD style, short x, short y, short width, short height, int id,
                          WORD classAtom, const wchar_t* title) {
  itemHeader(style, x, y, width, height, id);
  // 0xFFFF marks the next word as a class atom rather than a class name.
  word(0xFFFF);
  word(classAtom);
  text(title);
  word(0);  // no creation data
}

void DialogTemplate::item(DWORD style, short x, short y, short width, short height, int id,
                          const wchar_t* className, const wchar_t* title) {
  itemHeader(style, x, y, width, height, id);
  text(className);
  text(title);
  word(0);
}

void DialogTemplate::append(const void* data, std::size_t size) {
  const auto* first = static_cast<const std::uint8_t*>(data);
  bytes_.insert(bytes_.end(), first, first + size);
}

void DialogTemplate::text(const wchar_t* value) {
  // The extra character copies the terminating null that ends the string for the system.
  append(value, (std::wcslen(value) + 1) * sizeof(wchar_t));
}
