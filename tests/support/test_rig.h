#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/form.h"
#include "core/unit.h"
#include "journal.h"
#include "scripted_driver.h"
#include "scripted_platform.h"
#include "temp_dir.h"

namespace razezi::test {

// The program as a test drives it: scripted platform and driver sharing one
// journal, the shared state with its settings file in a folder of its own,
// and the form, with Timer1's ticks running TForm1::DoScan and the closing
// of the window running TForm1::DoClose.
struct TestRig {
  TestRig();
  // A program whose settings file is `settingsFile`, which another program
  // of the test may share.
  explicit TestRig(const std::filesystem::path& settingsFile);

  TempDir dir;
  Journal journal;
  ScriptedPlatform platform{journal};
  ScriptedDriver driver{journal};
  Unit unit;
  TForm1 form{unit};
  // The action DoClose left at the latest closing of the window.
  std::optional<CloseAction> closeAction;

  // Writes the settings file ("RAZezi.ini" in dir) with this content.
  void writeSettings(std::string_view content) const;
  // StopEvent as the start-up created it.
  ScriptedEvent& stopEvent();

private:
  // Timer1's ticks and the window's closing to the form.
  void wire();
};

}  // namespace razezi::test
