#include "acquisition/calibrate_from_lamp.h"

#include <string>

#include "calibration/lamp_report.h"
#include "calibration/text_to_number.h"
#include "platform/failure.h"
#include "platform/number_box.h"

namespace razezi {
namespace {

constexpr int Channel = 1;

}  // namespace

void StartLampCalibration(Unit& unit) {
  const std::int32_t scans = AskNumber(
      unit.platform, "Calibrate from Lamp", "Number of scans to average", "10",
      [](std::string_view answer) {
        std::int32_t scans = 0;
        try {
          scans = IntegerFromText(answer);
        } catch (const ConversionError&) {
          scans = 0;
        }
        if (scans < 1 || scans > MostLampScans) {
          throw ConversionError("'" + std::string(answer) + "' is no number of scans from 1 to " +
                                std::to_string(MostLampScans) + ".");
        }
        return scans;
      });
  unit.lampAverage.emplace(scans);
}

bool LampAverageComplete(const Unit& unit) {
  return unit.lampAverage && unit.lampAverage->complete();
}

Quadratic CalibrationInForce(const Calibration& cal) {
  return Quadratic{cal.CalC1[Channel], cal.CalC2[Channel], cal.CalC3[Channel]};
}

void FinishLampCalibration(Unit& unit) {
  if (!LampAverageComplete(unit)) return;
  // Taken out before any box opens: the ticks that run meanwhile add
  // nothing more to it.
  const AveragedScan scan = unit.lampAverage->result();
  unit.lampAverage.reset();
  const LampCalibration result = CalibrateFromLampScan(scan, CalibrationInForce(unit.cal));
  if (result.refusal != Refusal::None) {
    unit.platform.messageBox(BoxType::Warning, RefusalText(result), Button::Ok);
    return;
  }
  // The box reports the calibration in force as it was when the fit
  // started; OK stores the fit over whatever is in force then.
  const std::string report = LampReportText(result, unit.cal);
  if (unit.platform.reportBox("Calibrate from Lamp", report, Button::Ok | Button::Cancel) !=
      Button::Ok) {
    return;
  }
  unit.cal = WithLampCalibration(unit.cal, result);
  SaveCalibration(unit.cal, unit.settingsFile);
}

}  // namespace razezi
