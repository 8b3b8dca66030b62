/*
 * Both button choices take the first button of a fixed preference order that the set holds, and
 * the text helpers each build a new string or list from their arguments alone, with no state kept
 * between calls.
 */
#include "app/dialog_rules.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The order passed in is the whole rule; for example, Yes with No gives No for Escape, as Cancel
// is absent.
razezi::Button FirstOf(razezi::Button buttons, std::initializer_list<razezi::Button> order) {
  for (razezi::Button b : order) {
    if (razezi::contains(buttons, b)) return b;
  }
  return razezi::Button::None;
}

}  // namespace

razezi::Button EscapeButton(razezi::Button buttons) {
  using razezi::Button;
  return FirstOf(buttons, {Button::Cancel, Button::No, Button::Ok});
}

razezi::Button DefaultButton(razezi::Button buttons) {
  using razezi::Button;
  return FirstOf(buttons, {Button::Ok, Button::Yes, Button::Retry});
}

std::string BoxLines(std::string_view text, std::string_view lineBreak) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      lines += text[i];
      continue;
    }
    lines += lineBreak;
    // Skipping the line feed after a carriage return makes "a\r\nb" one break rather than two.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return lines;
}

std::string FilterText(std::string_view description, std::string_view pattern) {
  // Without parentheses the toolkit would read the description's words as
  // patterns.
  const std::string shown = pattern.empty() ? "*" : std::string(pattern);
  // With no description, the pattern alone, or "*", is the filter.
  if (description.empty()) return shown;
  const std::string suffix = "(" + shown + ")";
  // For example, "Data (*.dat)" with pattern "*.dat" is kept as it is, and "Data" becomes "Data
  // (*.dat)".
  if (description.ends_with(suffix)) return std::string(description);
  return std::string(description) + " " + suffix;
}

std::vector<std::string> InputBoxLabelLines(std::string_view caption, std::string_view prompt) {
  std::vector<std::string> lines{std::string(caption)};
  if (!prompt.empty()) lines.emplace_back(prompt);
  return lines;
}

int InputBoxWidth(const InputBoxMeasures& measures) {
  // The widest need wins; for example, a minimum of 200, a caption of 150 plus 90 and a label of
  // 180 plus 24 give 240.
  return std::max({measures.minimum, measures.caption + measures.titleBarExtra,
                   measures.label + measures.margins});
}
