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
    shown.push_back({box.roles[i].id, box.roles[i].stands, std::string(box.roles[i].caption)});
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
      {"the Start EP questions",
       Button::Yes | Button::No,
       FixedButtonSet::YesNo,
       {{FixedButtonId::Yes, Button::Yes, ""}, {FixedButtonId::No, Button::No, ""}}},
      {"the series' confirmation",
       Button::Yes | Button::Cancel,
       FixedButtonSet::OkCancel,
       {{FixedButtonId::Ok, Button::Yes, "&Yes"},
        {FixedButtonId::Cancel, Button::Cancel, "Cancel"}}},
      {"the coefficients' confirmation",
       Button::No | Button::Ok,
       FixedButtonSet::OkCancel,
       {{FixedButtonId::Ok, Button::Ok, "OK"}, {FixedButtonId::Cancel, Button::No, "&No"}}},
      {"Scan Timeout",
       Button::Retry | Button::Ignore,
       FixedButtonSet::OkCancel,
       {{FixedButtonId::Ok, Button::Retry, "&Retry"},
        {FixedButtonId::Cancel, Button::Ignore, "&Ignore"}}},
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
      {"a pair without a button Enter stands for",
       Button::No | Button::Ignore,
       FixedButtonSet::OkCancel,
       {{FixedButtonId::Ok, Button::No, "&No"},
        {FixedButtonId::Cancel, Button::Ignore, "&Ignore"}}},
  };
  for (const SetCase& c : cases) {
    const razezi::FixedButtonBox box = FixedButtonBoxFor(c.buttons);
    EXPECT_EQ(box.set, c.set) << c.name;
    EXPECT_EQ(ShownOn(box), c.shown) << c.name;
  }
}

TEST(FixedButtonSets, TheAnswerIsTheButtonItsIdentifierStandsFor) {
  const razezi::FixedButtonBox box = FixedButtonBoxFor(Button::No | Button::Ok);
  EXPECT_EQ(box.buttonOf(static_cast<int>(FixedButtonId::Ok)), Button::Ok);
  // Escape and the close box answer Cancel's identifier.
  EXPECT_EQ(box.buttonOf(static_cast<int>(FixedButtonId::Cancel)), Button::No);
  // A failed box answers 0; an identifier not on the box is no answer either.
  EXPECT_EQ(box.buttonOf(0), Button::None);
  EXPECT_EQ(box.buttonOf(static_cast<int>(FixedButtonId::Yes)), Button::None);
}

TEST(FixedButtonSets, RefusesASetNoBoxCanShow) {
  const Button sets[] = {Button::None, Button::Ok | Button::Yes | Button::Retry,
                         Button::Ok | Button::Cancel | Button::Yes | Button::No};
  for (Button set : sets) {
    EXPECT_THROW(FixedButtonBoxFor(set), std::invalid_argument) << static_cast<int>(set);
  }
}

}  // namespace
