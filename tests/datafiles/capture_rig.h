#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../calibration/file_fixtures.h"
#include "datafiles/episodic_format.h"
#include "platform/utf8_path.h"
#include "test_rig.h"

// The form with a series under way, for the capture tests.
namespace razezi::test {

inline constexpr const char* ReadyText =
    "Click on dark light bulb to STOP...\r\r  Episodic channels opened.\rReady to start...";
inline constexpr const char* CountCaption = "Select number of Episodes (1=Continuous)";
inline constexpr const char* PromptQuestion = "Enable operator prompt before each capture ?";
inline constexpr const char* SuppressQuestion = "Suppress graph display ?";

inline Scan Filled(float value) {
  Scan scan{};
  for (int i = 0; i < PixelCount; ++i) scan[static_cast<std::size_t>(i)] = value + i;
  return scan;
}

// The program started on the scripted instrument, with a clean journal.
struct CaptureRig : TestRig {
  CaptureRig() {
    form.DoActivate();
    journal.entries.clear();
  }

  // The program's UTF-8 text of the path of `name` in the rig's folder.
  std::string file(const char* name) const { return Utf8FromPath(dir / PathFromUtf8(name)); }

  // One pass of the three questions with these answers.
  void answer(const char* count, const char* minutes, const char* ms) {
    platform.script(Answer::Type(count));
    platform.script(Answer::Type(minutes));
    platform.script(Answer::Type(ms));
  }

  // A confirmed Start EP with a delay of 10 ms, which asks nothing more.
  void start(const char* count, const std::string& chosen, const char* ms = "10") {
    answer(count, "0", ms);
    platform.script(Answer::Save(chosen));
    platform.script(Answer::Press(Button::Yes));
    form.SaveEP1Click();
    ASSERT_TRUE(unit.EpisodicActive);
  }

  // The operator's OK to the next information or error box.
  void ok() { platform.script(Answer::Press(Button::Ok)); }

  // A tick that finds a complete scan.
  void scan(float value) {
    driver.queueScan(Filled(value));
    platform.tick();
  }

  std::string bytes(const std::string& path) const {
    return ReadBytes(PathFromUtf8(path)).value_or("missing");
  }

  Scan record(const std::string& path, std::size_t k) const {
    const std::string content = bytes(path);
    Scan r{};
    if (content.size() >= (k + 1) * episodic::RecordBytes) {
      episodic::DecodeRecord(
          reinterpret_cast<const std::byte*>(content.data()) + k * episodic::RecordBytes, r);
    } else {
      ADD_FAILURE() << "no record " << k << " in " << path;
    }
    return r;
  }

  long beeps() const {
    return std::count(journal.entries.begin(), journal.entries.end(), "beep()");
  }

  std::vector<std::string> inputCaptions() const {
    std::vector<std::string> captions;
    for (const ShownBox& box : platform.boxes()) {
      if (box.kind == BoxKind::Input) captions.push_back(box.caption);
    }
    return captions;
  }
};

}  // namespace razezi::test
