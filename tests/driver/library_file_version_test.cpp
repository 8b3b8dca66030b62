// The file version a description names a maker's driver by: from the
// library's version resource on Windows, nothing where there is none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "driver/driver_library.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"
#include "tool_process.h"

namespace razezi::test {
namespace {

// Beside the programs the build made, unless the name is a full path.
std::filesystem::path Built(const std::string& name) {
  return BuiltTool().parent_path() / PathFromUtf8(name);
}

TEST(LibraryFileVersion, IsTheFixedFileVersionOfTheResourceOrNothing) {
  const TempDir dir;
  // Widened from UTF-8 at the call: a folder named in more than ASCII.
  const std::filesystem::path folder = dir / PathFromUtf8("Ger\u00E4t \u03BB");
  std::filesystem::create_directories(folder);
  const std::filesystem::path stamped = Built(RAZEZI_STAMPED_LIBRARY);
  std::filesystem::copy_file(stamped, folder / stamped.filename());
  std::ofstream(dir / "notes.dll", std::ios::binary) << "no library at all";
  // Else "nothing" would pass for want of the library.
  ASSERT_TRUE(std::filesystem::exists(Built(RAZEZI_PLAIN_LIBRARY)));

  struct Case {
    const char* what;
    std::filesystem::path library;
    std::string version;
  };
  const Case cases[] = {
      {"a library with a version resource", stamped, RAZEZI_STAMPED_LIBRARY_VERSION},
      {"the same in a folder named in more than ASCII", folder / stamped.filename(),
       RAZEZI_STAMPED_LIBRARY_VERSION},
      {"a library without one", Built(RAZEZI_PLAIN_LIBRARY), ""},
      {"a file that is no library", dir / "notes.dll", ""},
      {"a missing file", dir / "absent.dll", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LibraryFileVersion(Utf8FromPath(c.library)), c.version) << c.what;
  }
}

}  // namespace
}  // namespace razezi::test
