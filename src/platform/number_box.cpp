#include "platform/number_box.h"

namespace razezi {

// A message ending in a letter or a digit reads as a sentence, so it gains
// a full stop; one ending in punctuation is left as it is.
void ShowFailureBox(Platform& platform, const std::exception& failure) {
  std::string text = failure.what();
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
    text += '.';
  }
  platform.messageBox(BoxType::Error, text, Button::Ok);
}

}  // namespace razezi
