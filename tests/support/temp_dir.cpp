#include "temp_dir.h"
#include "platform/utf8_path.h"

#include <cstdio>
#include <random>
#include <stdexcept>

namespace razezi::test {

TempDir::TempDir() {
  // create_directory makes the folder only when none of the name is there,
  // so parallel test processes never share one; a name taken is tried anew.
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "razezi-test-%08x", static_cast<unsigned>(entropy()));
    if (std::filesystem::create_directory(base / PathFromUtf8(name))) {
      path_ = base / PathFromUtf8(name);
      return;
    }
  }
  throw std::runtime_error("no new folder could be made in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ignored;  // must not throw; a leftover folder in /tmp harms nothing
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace razezi::test
