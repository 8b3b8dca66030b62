#pragma once

#include <filesystem>

#include "test_rig.h"

namespace razezi::test {

// The process's current folder moved to `folder` for the test's lifetime:
// the snapshot goes to the current folder.
class CurrentFolder {
public:
  explicit CurrentFolder(const std::filesystem::path& folder)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(saved_); }

private:
  std::filesystem::path saved_;
};

// Started with the default calibration, the current folder being the rig's.
struct SnapshotRig : TestRig {
  SnapshotRig() {
    form.DoActivate();
    journal.entries.clear();
  }
  std::filesystem::path snapshot() const { return dir / "spectrum.dat"; }
  CurrentFolder folder{dir.path()};
};

}  // namespace razezi::test
