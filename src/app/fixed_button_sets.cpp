/*
 * Maps a set of the logic's buttons onto a fixed message box. A set equal to a native one is
 * copied from a table, and any other pair is put either on OK and Cancel or on Yes, No and a
 * hidden Cancel, with its own captions. FixedButtonBox::buttonOf then turns the identifier the box
 * returns back into the logic's button.
 */
#include "app/fixed_button_sets.h"

#include <initializer_list>
#include <stdexcept>

#include "app/dialog_rules.h"

namespace razezi {
namespace {

using Id = FixedButtonId;

struct NativeSet {
  FixedButtonSet set;
  std::initializer_list<FixedButtonRole> roles;
};

// A Yes and No pair is not in this table, so it goes through the pair rules.
const NativeSet NativeSets[] = {
    {FixedButtonSet::Ok, {{Id::Ok, Button::Ok, {}}}},
    {FixedButtonSet::OkCancel, {{Id::Ok, Button::Ok, {}}, {Id::Cancel, Button::Cancel, {}}}},
    {FixedButtonSet::YesNoCancel,
     {{Id::Yes, Button::Yes, {}}, {Id::No, Button::No, {}}, {Id::Cancel, Button::Cancel, {}}}},
    {FixedButtonSet::RetryCancel,
     {{Id::Retry, Button::Retry, {}}, {Id::Cancel, Button::Cancel, {}}}},
};

constexpr Button Singles[] = {Button::Ok, Button::Cancel, Button::Yes,
                              Button::No, Button::Retry,  Button::Ignore};

Button SetOf(std::initializer_list<FixedButtonRole> roles) {
  Button set = Button::None;
  for (const FixedButtonRole& role : roles) set = set | role.stands;
  return set;
}

std::size_t CountOf(Button buttons) {
  std::size_t count = 0;
  // Only the six single buttons are counted.
  for (Button one : Singles) count += contains(buttons, one) ? 1 : 0;
  return count;
}

}  // namespace

std::string_view ButtonCaption(Button one) {
  switch (one) {
    case Button::Ok:
      return "OK";
    case Button::Cancel:
      return "Cancel";
    case Button::Yes:
      return "&Yes";
    case Button::No:
      return "&No";
    case Button::Retry:
      return "&Retry";
    case Button::Ignore:
      return "&Ignore";
    case Button::None:
      break;
  }
  throw std::invalid_argument("no caption for an absent button");
}

Button FixedButtonBox::buttonOf(int id) const {
  for (std::size_t i = 0; i < count; ++i) {
    if (static_cast<int>(roles[i].id) == id) return roles[i].stands;
  }
  // On the plain OK box, Wine's Cancel identifier thus gives OK, that set's escape button.
  return id == static_cast<int>(Id::Cancel) ? escape : Button::None;
}

FixedButtonBox FixedButtonBoxFor(Button buttons) {
  FixedButtonBox box;
  box.escape = EscapeButton(buttons);
  for (const NativeSet& native : NativeSets) {
    if (SetOf(native.roles) != buttons) continue;
    box.set = native.set;
    for (const FixedButtonRole& role : native.roles) box.roles[box.count++] = role;
    return box;
  }
  // A set that is not native must be exactly two single buttons; anything else throws.
  if (CountOf(buttons) != 2) {
    throw std::invalid_argument("no fixed message box shows this set of buttons");
  }
  Button enter = DefaultButton(buttons);
  Button other = Button::None;
  for (Button one : Singles) {
    if (!contains(buttons, one)) continue;
    // Without an Enter button, the set's first single in Singles' order takes its place.
    if (enter == Button::None) {
      enter = one;
    } else if (one != enter) {
      other = one;
    }
  }
  // Retry with Ignore has escape None, so it gets Yes, No and a hidden Cancel; Yes with No has
  // escape No, equal to other, so it gets OK shown as "&Yes" and Cancel shown as "&No".
  if (box.escape != other) {
    box.set = FixedButtonSet::YesNoCancel;
    box.roles[0] = {Id::Yes, enter, ButtonCaption(enter)};
    box.roles[1] = {Id::No, other, ButtonCaption(other)};
    // The hidden Cancel gives Escape and the close box a button to press.
    box.roles[2] = {Id::Cancel, box.escape, {}, true};
    box.count = 3;
    return box;
  }
  box.set = FixedButtonSet::OkCancel;
  box.roles[0] = {Id::Ok, enter, ButtonCaption(enter)};
  box.roles[1] = {Id::Cancel, other, ButtonCaption(other)};
  box.count = 2;
  return box;
}

}  // namespace razezi
