#include "temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace razezi::test {

TempDir::TempDir() {
  // mkdtemp picks the name and creates the folder in one step, so parallel
  // test processes never share one.
  std::string pattern = (std::filesystem::temp_directory_path() / "razezi-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;  // must not throw; a leftover folder in /tmp harms nothing
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace razezi::test
