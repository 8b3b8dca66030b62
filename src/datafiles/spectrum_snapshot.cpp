/*
 * Writes the current scan buffer to a text file with one line per pixel: the wavelength text from
 * the calibration of the active channel, then the intensity in scientific notation with the
 * platform's decimal separator. ScanBusy brackets the whole save.
 */
#include "datafiles/spectrum_snapshot.h"

#include <stdexcept>

#include "calibration/number_text.h"
#include "platform/output_file.h"

namespace razezi {

void SaveSpectrumText(Unit& unit, const std::string& fileName) {
  unit.ScanBusy = true;
  if (!unit.Spectrum) throw std::logic_error("no scan buffer to save");
  OutputFile file = OutputFile::Create(fileName);

  // The whole table is formed first (about 43 KB) and handed to the system
  // in one go.
  std::string text;
  text.reserve(static_cast<std::size_t>(PixelCount) * 32);
  const char separator = unit.platform.decimalSeparator();
  for (int i = 0; i < PixelCount; ++i) {
    const std::string wavelength = WavelengthText(unit.cal, i, unit.ActiveChannel);
    text += wavelength;
    char intensity[kScientificTextCapacity];
    // The writer returns the end of the text it formed; the intensity text is not null-terminated.
    const char* end = WriteScientificText(intensity, (*unit.Spectrum)[i], separator);
    text.append(intensity, static_cast<std::size_t>(end - intensity));
    text += "\r\n";
  }
  file.writeAll(text.data(), text.size());
  file.close();
  unit.ScanBusy = false;
}

}  // namespace razezi
