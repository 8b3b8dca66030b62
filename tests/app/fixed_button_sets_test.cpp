#include "app/fixed_button_sets.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using razezi::Button;
using razezi::FixedButtonBoxFor;
using razezi::FixedButtonId;
using razezi::FixedButtonSet;

struct Shown {
  FixedButtonId id;
  Button stands;
  std::string caption;
  bool hidden = false;
  friend bool operator==(const Shown&, const Shown&) = default;
};

struct SetCase {
  const char* name;
  Button buttons;
  FixedButtonSet set;
  std::vector<Shown> shown;
};

std::vector<Shown> ShownOn(const razezi::FixedButtonBox& box) {
  std::vector<Shown> shown;
  for (std::size_t i = 0; i < box.count; ++i) {
    shown.push_back({box.roles[i].id, box.roles[i].stands, std::string(box.roles[i].caption),
                     box.roles[i].hidden});
  }
  return shown;
}

// Every set the program asks for, and the sets the box has of its own.
TEST(FixedButtonSets, EachSetOfTheProgramIsShownOnABoxThatHasIt) {
  const SetCase cases[] = {
      {"the error and information boxes",
       Button::Ok,
       FixedButtonSet::Ok,
       {{FixedButtonId::Ok, Button::Ok, ""}}},
      // Windows' own Yes and No box ignores Escape.
      {"the Start EP questions",
       Button::Yes | Button::No,
       FixedButtonSet::OkCancel,
       {{FixedButtonId::Ok, Button::Yes, "&Yes"}, {FixedButtonId::Cancel, Button::No, "&No"}}},
      {"the series' confirmation",
       Button::Yes | Button::Cancel,
       FixedButtonSet::OkCancel,
       {{FixedButtonId::Ok, Button::Yes, "&Yes"},
        {FixedButtonId::Cancel, Button::Cancel, "Cancel"}}},
      {"the coefficients' confirmation",
       Button::No | Button::Ok,
       FixedButtonSet::OkCancel,
       {{FixedButtonId::Ok, Button::Ok, "OK"}, {FixedButtonId::Cancel, Button::No, "&No"}}},
      // Neither button stands for Escape: the Cancel that Escape and the
      // close box press is hidden and stands for none.
      {"Scan Timeout",
       Button::Retry | Button::Ignore,
       FixedButtonSet::YesNoCancel,
       {{FixedButtonId::Yes, Button::Retry, "&Retry"},
        {FixedButtonId::No, Button::Ignore, "&Ignore"},
        {FixedButtonId::Cancel, Button::None, "", true}}},
      {"OK and Cancel",
       Button::Ok | Button::Cancel,
       FixedButtonSet::OkCancel,
       {{FixedButtonId::Ok, Button::Ok, ""}, {FixedButtonId::Cancel, Button::Cancel, ""}}},
      {"Yes, No and Cancel",
       Button::Yes | Button::No | Button::Cancel,
       FixedButtonSet::YesNoCancel,
       {{FixedButtonId::Yes, Button::Yes, ""},
        {FixedButtonId::No, Button::No, ""},
        {FixedButtonId::Cancel, Button::Cancel, ""}}},
      {"Retry and Cancel",
       Button::Retry | Button::Cancel,
       FixedButtonSet::RetryCancel,
       {{FixedButtonId::Retry, Button::Retry, ""}, {FixedButtonId::Cancel, Button::Cancel, ""}}},
      // Escape stands for the button Enter presses: Cancel cannot be seen.
      {"a pair without a button Enter stands for",
       Button::No | Button::Ignore,
       FixedButtonSet::YesNoCancel,
       {{FixedButtonId::Yes, Button::No, "&No"},
        {FixedButtonId::No, Button::Ignore, "&Ignore"},
        {FixedButtonId::Cancel, Button::No, "", true}}},
  };
  for (const SetCase& c : cases) {
    const razezi::FixedButtonBox box = FixedButtonBoxFor(c.buttons);
    EXPECT_EQ(box.set, c.set) << c.name;
    EXPECT_EQ(ShownOn(box), c.shown) << c.name;
  }
}

// Escape and the close box answer Cancel's identifier, which stands for the
// set's Escape button; a failed box answers 0, and an identifier not on the
// box is no answer either.
TEST(FixedButtonSets, TheAnswerIsTheButtonItsIdentifierStandsForEscapeOnScanTimeoutIsNotIgnore) {
  struct Answer {
    Button buttons;
    int id;
    Button expected;
  };
  constexpr int Failed = 0;
  const Answer answers[] = {
      {Button::No | Button::Ok, static_cast<int>(FixedButtonId::Ok), Button::Ok},
      {Button::No | Button::Ok, static_cast<int>(FixedButtonId::Cancel), Button::No},
      {Button::No | Button::Ok, Failed, Button::None},
      {Button::No | Button::Ok, static_cast<int>(FixedButtonId::Yes), Button::None},
      {Button::Retry | Button::Ignore, static_cast<int>(FixedButtonId::Yes), Button::Retry},
      {Button::Retry | Button::Ignore, static_cast<int>(FixedButtonId::No), Button::Ignore},
      {Button::Retry | Button::Ignore, static_cast<int>(FixedButtonId::Cancel), Button::None},
      // Wine's boxes end on Cancel's identifier at Escape, whether or not
      // they show it.
      {Button::Ok, static_cast<int>(FixedButtonId::Cancel), Button::Ok},
      {Button::Yes | Button::No, static_cast<int>(FixedButtonId::Cancel), Button::No},
  };
  for (const Answer& a : answers) {
    EXPECT_EQ(FixedButtonBoxFor(a.buttons).buttonOf(a.id), a.expected)
        << "buttons " << static_cast<int>(a.buttons) << ", id " << a.id;
  }
}

TEST(FixedButtonSets, RefusesASetNoBoxCanShow) {
  const Button sets[] = {Button::None, Button::Ok | Button::Yes | Button::Retry,
                         Button::Ok | Button::Cancel | Button::Yes | Button::No};
  for (Button set : sets) {
    EXPECT_THROW(FixedButtonBoxFor(set), std::invalid_argument) << static_cast<int>(set);
  }
}

}  // namespace
