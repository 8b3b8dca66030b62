#pragma once

// The Qt window and platform over the real form and the scripted driver, on
// Qt's offscreen platform: what the tests of the window's Qt parts build on.
#include "app/form.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_platform.h"
#include "core/unit.h"
#include "journal.h"
#include "qt_environment.h"
#include "scripted_driver.h"
#include "temp_dir.h"

namespace razezi::e2e {

// Its settings file in a folder of its own; every driver call in `journal`.
struct ScriptedWindow {
  test::TempDir dir;
  test::Journal journal;
  test::ScriptedDriver driver{journal};
  QtPlatform platform;
  Unit unit{platform, driver, dir / "RAZezi.ini"};
  TForm1 form{unit};
  MainWindow window{form, platform};
};

}  // namespace razezi::e2e
