/*
 * Tests the store that keeps a dark and a reference spectrum as separate files in a settings
 * folder. Each role is saved to its own CSV, loaded back bit for bit with its settings, and can be
 * forgotten without touching the other role. A file cut short on disk makes loading throw a
 * Failure that names the file and a line, and no partial spectrum is returned. Saving has to
 * create the folder, because the first test's folder does not exist until the first save.
 */
#include "measurement/reference_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/failure.h"
#include "platform/utf8_path.h"
#include "spectrum_fixture.h"
#include "temp_dir.h"

namespace razezi::test {
namespace {

using ::testing::HasSubstr;

TEST(ReferenceStore, KeepsTheDarkAndTheReferenceApartAcrossARestart) {
  TempDir dir;
  const std::filesystem::path folder = dir / "settings" / "not yet made";
  ExportFixture fixture;
  // A folder that has never been made, and so holds no dark, reads as an empty optional rather
  // than as a failure.
  EXPECT_FALSE(LoadStoredSpectrum(folder, StoredRole::Dark));

  SaveStoredSpectrum(folder, StoredRole::Dark, fixture.dark);
  SaveStoredSpectrum(folder, StoredRole::Reference, fixture.reference);
  EXPECT_EQ(StoredSpectrumPath(folder, StoredRole::Dark), folder / "dark.csv");
  EXPECT_EQ(StoredSpectrumPath(folder, StoredRole::Reference), folder / "reference.csv");

  // Each role is checked against the spectrum that was saved under it, so a store that swapped the
  // two files would fail here.
  for (const auto& [role, stored] : {std::pair{StoredRole::Dark, &fixture.dark},
                                     std::pair{StoredRole::Reference, &fixture.reference}}) {
    const std::optional<StoredSpectrum> read = LoadStoredSpectrum(folder, role);
    ASSERT_TRUE(read) << RoleName(role);
    for (int p = 0; p < PixelCount; ++p) {
      ASSERT_EQ(read->counts.saturated(p), stored->counts.saturated(p)) << p;
      ASSERT_EQ(read->counts.max[p], stored->counts.max[p]) << p;
      // A saturated pixel has no mean, so only unsaturated means are compared, and by their bits,
      // so that any rounding through the text shows.
      if (!stored->counts.saturated(p)) {
        ASSERT_EQ(std::memcmp(&read->counts.mean[p], &stored->counts.mean[p], sizeof(double)), 0)
            << p;
      }
    }
    EXPECT_EQ(read->settings.takenUtc, stored->settings.takenUtc);
    EXPECT_EQ(read->settings.scans, stored->settings.scans);
    EXPECT_EQ(read->settings.instrument, stored->settings.instrument);
  }

  ForgetStoredSpectrum(folder, StoredRole::Dark);
  EXPECT_FALSE(LoadStoredSpectrum(folder, StoredRole::Dark));
  // Forgetting the dark must leave the reference file in place.
  EXPECT_TRUE(LoadStoredSpectrum(folder, StoredRole::Reference));
  // Forgetting what is not there is nothing.
  ForgetStoredSpectrum(folder, StoredRole::Dark);
}

TEST(ReferenceStore, ReportsACorruptFileByItsPathAndLineRatherThanUsingIt) {
  TempDir dir;
  ExportFixture fixture;
  SaveStoredSpectrum(dir.path(), StoredRole::Reference, fixture.reference);
  const std::filesystem::path file = StoredSpectrumPath(dir.path(), StoredRole::Reference);
  std::string text = ReadText(file);
  // Halving the text ends it partway through the pixel rows.
  text.resize(text.size() / 2);  // cut short, as by a full disk elsewhere
  WriteText(file, text);
  try {
    LoadStoredSpectrum(dir.path(), StoredRole::Reference);
    FAIL() << "loaded";
  } catch (const Failure& failure) {
    // The message begins with the file's UTF-8 path followed by ": line ", so a user can find the
    // bad line.
    EXPECT_THAT(failure.what(), HasSubstr(Utf8FromPath(file) + ": line "));
  }
}

}  // namespace
}  // namespace razezi::test
