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

// What one button of the fixed set stands for, and the caption it is given
// when that differs from its own (empty: it keeps its own).
struct FixedButtonRole {
  FixedButtonId id = FixedButtonId::Ok;
  Button stands = Button::None;
  std::string_view caption;
};

// How a set of the logic's buttons is shown on such a box. A set the box has
// is shown as it is, with the box's own Escape and close behaviour. A pair
// it lacks is shown on OK and Cancel: OK becomes the button that Enter
// presses (DefaultButton) and Cancel, which Escape and the close box press,
// the other one, each with its own caption.
struct FixedButtonBox {
  FixedButtonSet set = FixedButtonSet::Ok;
  std::array<FixedButtonRole, 3> roles{};
  std::size_t count = 0;

  // The logic's button that the identifier a box returned stands for; None
  // for one that is not on the box (the box failed).
  Button buttonOf(int id) const;
};

// The caption the system's own boxes give one button, its access key
// included; throws std::invalid_argument for Button::None.
std::string_view ButtonCaption(Button one);

// Throws std::invalid_argument for a set no fixed box can show (three
// buttons other than Yes, No and Cancel, or none).
FixedButtonBox FixedButtonBoxFor(Button buttons);

}  // namespace razezi
