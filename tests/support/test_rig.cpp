/*
 * Builds the rig a test drives: both constructors hand the scripted platform and driver to the
 * shared state, then route the platform's tick and close callbacks to the form; the helpers write
 * the settings file and fetch the stop event the start-up created.
 */
#include "test_rig.h"

#include <fstream>
#include <stdexcept>

namespace razezi::test {

TestRig::TestRig() : unit(platform, driver, dir / "RAZezi.ini") { wire(); }

TestRig::TestRig(const std::filesystem::path& settingsFile) : unit(platform, driver, settingsFile) {
  wire();
}

void TestRig::wire() {
  platform.onTick = [this] { form.DoScan(); };
  platform.onClose = [this] {
    // The window offers its handler "hide"; anything but "none" closes it.
    CloseAction action = CloseAction::Hide;
    // DoClose may change the action it is given, and the rig records whatever it leaves.
    form.DoClose(action);
    closeAction = action;
  };
}

void TestRig::writeSettings(std::string_view content) const {
  // Binary mode writes the content byte for byte, with no newline translation.
  std::ofstream file(unit.settingsFile, std::ios::binary);
  file << content;
  if (!file.flush()) {
    throw std::runtime_error("cannot write " + unit.settingsFile.string());
  }
}

ScriptedEvent& TestRig::stopEvent() {
  if (!unit.StopEvent) {
    throw std::logic_error("the start-up has not created StopEvent");
  }
  return static_cast<ScriptedEvent&>(*unit.StopEvent);
}

}  // namespace razezi::test
