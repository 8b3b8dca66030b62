#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/message_box.h"

namespace razezi {

// The button sets of a message box that offers only six fixed ones, as the
// Win32 API's does; the values are that API's (MB_OK to MB_RETRYCANCEL).
enum class FixedButtonSet {
  Ok = 0,
  OkCancel = 1,
  AbortRetryIgnore = 2,
  YesNoCancel = 3,
  YesNo = 4,
  RetryCancel = 5,
};

// One button of such a box by its identifier, the API's values (IDOK to IDNO).
enum class FixedButtonId { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// What one button of the fixed set stands for, the caption it is given
// when that differs from its own (empty: it keeps its own), and whether it
// is hidden: there only for Escape and the close box to press.
struct FixedButtonRole {
  FixedButtonId id = FixedButtonId::Ok;
  Button stands = Button::None;
  std::string_view caption;
  bool hidden = false;
};

// How a set of the logic's buttons is shown on such a box, so that Escape
// and the close box give the set's EscapeButton, as the Qt window's boxes
// do. Escape and the close box press Cancel where the box has one. Without
// one, Windows' own box takes Escape for OK if that is its only button, and
// ignores it on Yes and No; Wine's ends the box with Cancel's identifier.
// - Only OK, and the sets with Cancel that the box has, are shown as they
//   are.
// - Another pair is shown on OK and Cancel, with the captions of its own
//   buttons, when one of them stands for Escape and the other is Enter's
//   (DefaultButton): Cancel is the one Escape stands for.
// - Any other pair (neither button stands for Escape, as Retry and Ignore)
//   is shown on Yes, No and a hidden Cancel, which Escape and the close box
//   press: Yes is Enter's button, No the other.
struct FixedButtonBox {
  FixedButtonSet set = FixedButtonSet::Ok;
  std::array<FixedButtonRole, 3> roles{};
  std::size_t count = 0;
  // What Escape and the close box stand for (EscapeButton).
  Button escape = Button::None;

  // The logic's button that the identifier a box returned stands for:
  // Cancel's, on a box without one, is Escape's; None for any other
  // identifier that is not on the box (the box failed).
  Button buttonOf(int id) const;
};

// The caption the system's own boxes give one button, its access key
// included; throws std::invalid_argument for Button::None.
std::string_view ButtonCaption(Button one);

// Throws std::invalid_argument for a set no fixed box can show (three
// buttons other than Yes, No and Cancel, or none).
FixedButtonBox FixedButtonBoxFor(Button buttons);

}  // namespace razezi
