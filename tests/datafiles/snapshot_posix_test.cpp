// The system's texts for a snapshot file that cannot be created, with the
// POSIX error numbers (a folder: EISDIR; a named pipe, which Windows does
// not have in its file system: ENXIO).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "datafiles/spectrum_snapshot.h"
#include "platform/failure.h"
#include "snapshot_rig.h"

namespace razezi::test {
namespace {

TEST(Snapshot, AFileThatCannotBeCreatedFailsWithTheSystemsText) {
  const struct {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path&)> place;
    const char* message;
  } cases[] = {
      {"a missing folder", [](const auto& dir) { return dir / "no such folder" / "spectrum.dat"; },
       "File not found"},
      {"a folder of that name",
       [](const auto& dir) {
         std::filesystem::create_directory(dir / "spectrum.dat");
         return dir / "spectrum.dat";
       },
       "I/O error 21"},
      // Nobody reads the pipe: the save fails at once instead of waiting.
      {"a named pipe without a reader",
       [](const auto& dir) {
         ::mkfifo((dir / "spectrum.dat").c_str(), 0666);
         return dir / "spectrum.dat";
       },
       "I/O error 6"},
  };
  for (const auto& c : cases) {
    SnapshotRig rig;
    try {
      SaveSpectrumText(rig.unit, c.place(rig.dir.path()).string());
      ADD_FAILURE() << "saved into " << c.name;
    } catch (const IoError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace razezi::test
