#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "temp_dir.h"
#include "tool_process.h"

namespace razezi::test {

// razezi-ep run in a folder of its own, with settings of its own, on the
// virtual instrument showing a scene (sim/scene.h) chosen per run.
class SceneTool : public testing::Test {
protected:
  // `environment` adds variables, e.g. a fault of the virtual instrument.
  Finished run(std::vector<std::string> arguments, const std::string& scene = "lamp",
               const std::vector<std::string>& environment = {}) const {
    std::ofstream(dir / "scene", std::ios::binary) << scene << '\n';
    ToolOptions options;
    options.arguments = std::move(arguments);
    options.environment = {SettingsFolderSetting(dir / "config"),
                           "RAZEZI_SIM_SCENE=" + Utf8FromPath(dir / "scene")};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    return RunToEnd(dir.path(), options, std::chrono::seconds(120));
  }
  // The scene's spectrum of counts, averaged over `averaged` scans, into
  // `out`.
  void snapshot(const std::string& scene, const std::string& out, const std::string& scanTimeMs,
                const std::string& averaged) const {
    const Finished done =
        run({"snapshot", out, "--scan-time", scanTimeMs, "--average", averaged}, scene);
    ASSERT_EQ(done.status, 0) << scene << ": " << done.err;
    EXPECT_EQ(done.out, "");
  }

  TempDir dir;
};

// The fields of one line of CSV without quoting, as the program writes it.
inline std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(line.substr(start, comma - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

}  // namespace razezi::test
