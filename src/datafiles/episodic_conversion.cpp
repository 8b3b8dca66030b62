#include "datafiles/episodic_conversion.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "calibration/calibration_dialog.h"
#include "calibration/text_to_number.h"
#include "datafiles/episodic_converter.h"
#include "datafiles/episodic_format.h"
#include "datafiles/record_reader.h"
#include "platform/number_box.h"
#include "platform/output_file.h"

namespace razezi {
namespace {

constexpr int Channel = 1;

FileDialogOptions OpenDialog1(const Unit& unit) {
  return FileDialogOptions{
      .title = "Convert Episodic to text... creates *.EP1x",
      .filterDescription = "Episodic Spectra (*.EP*)",
      .filterPattern = "*.EP*",
      .defaultExtension = "EP*",
      .initialName = unit.LastConvertedPath,
      .promptOverwrite = false,
      .keepCurrentFolder = true,
      .existingFilesOnly = true,
  };
}

bool NamesEpisodicFile(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper.find(".EP") != std::string::npos;
}

// Whether the file begins with a header record.
bool BeginsWithHeader(const std::string& name) {
  RecordReader records = RecordReader::Open(name);
  Scan header{};
  const bool found = records.readRecord(0, header) && episodic::HasHeaderMarks(header);
  records.close();
  return found;
}

bool FiniteNonZero(float value) { return std::isfinite(value) && value != 0; }

// Nothing has been written to the text file; both files are closed.
void Fail(Unit& unit, OutputFile& text, RecordReader& records, const std::string& name) {
  text.close();
  records.close();
  unit.platform.messageBox(BoxType::Error, "Episodic file problem: " + name, Button::Ok);
}

}  // namespace

void TakeHeaderCoefficients(const Scan& header, Calibration& cal) {
  cal.CalC1[Channel] = header[episodic::C1Slot];
  cal.CalC2[Channel] = header[episodic::C2Slot];
  cal.CalC3[Channel] = header[episodic::C3Slot];
}

std::string CoefficientConfirmationText(const Calibration& cal) {
  return "c1=" + ScaledC1Text(cal) + " c2=" + ScaledC2Text(cal) + " c3=" + StartWavelengthText(cal);
}

bool CoefficientsUsable(const Calibration& cal) {
  const float c3 = cal.CalC3[Channel];
  return FiniteNonZero(cal.CalC1[Channel]) && FiniteNonZero(cal.CalC2[Channel]) && c3 >= 170 &&
         c3 <= 1700;
}

void Co1Click(Unit& unit) {
  Platform& platform = unit.platform;
  const std::optional<std::string> chosen = platform.openFileDialog(OpenDialog1(unit));
  if (!chosen) return;
  const std::string& name = *chosen;
  unit.LastConvertedPath = name;
  // The naming rule gives a recording a name without ".EP" when the name
  // chosen has another extension ("kin.2024-01-15" writes "kin.2024-01-11"):
  // such a file is known by its first record. Any other file is refused in
  // words; a command that does nothing would look like success.
  if (!NamesEpisodicFile(name) && !BeginsWithHeader(name)) {
    platform.messageBox(BoxType::Error, "Not an episodic record file: " + name, Button::Ok);
    return;
  }

  const std::int32_t skip =
      AskNumber(platform, "Number of Episodes to skip", "", "0", IntegerFromText);
  OutputFile text = OutputFile::Create(name + "x");
  // Read-only: the conversion never writes the record file, and a file the
  // user may only read converts as well.
  RecordReader records = RecordReader::Open(name);

  // The header is read into a buffer of the conversion's own: the scan cycle
  // keeps filling EpisodeRecord while the boxes below are open.
  Scan header{};
  if (!records.readRecord(0, header)) {
    Fail(unit, text, records, name);
    return;
  }
  const std::int32_t episodeCount = episodic::EpisodeCountOf(header);
  // The table's own coefficients: the calibration in force stays as it is,
  // for the scans, snapshots and recordings beside and after the command,
  // whatever the outcome.
  Calibration cal = unit.cal;
  TakeHeaderCoefficients(header, cal);

  if (platform.messageBox(BoxType::Confirmation, CoefficientConfirmationText(cal),
                          Button::No | Button::Ok) == Button::No) {
    EditUnitCoefficients(platform, cal);
  }
  if (!CoefficientsUsable(cal)) {
    platform.messageBox(BoxType::Warning, "Spectro coefficient failure", Button::Ok);
    Fail(unit, text, records, name);
    return;
  }

  // Everything the worker needs is settled here, on the GUI thread: it sees
  // neither the shared state nor the boxes. The records are counted now,
  // after the last box: a series may have added records, or the file have
  // been cut short, while one was open. The passes keep this count.
  records.takeLength();
  const episodic::Selection selection =
      episodic::SelectRecords(records.records(), skip, episodeCount);
  const episodic::EpisodicTextLayout layout(cal, selection.wavelengths,
                                            platform.decimalSeparator());
  episodic::FileSink sink(text);
  platform.runWithProgress("Converting " + name, [&](ProgressReporter& progress) {
    episodic::ConvertRecords(records, selection, layout, sink, {}, &progress);
  });

  text.close();
  records.close();
  // A tick that ended the program meanwhile has shut the instrument down
  // and closed the window: nothing is left to report on.
  if (unit.DeviceClosed) return;
  platform.messageBox(BoxType::Information,
                      "Spectral episodes = " + std::to_string(selection.count), Button::Ok);
}

}  // namespace razezi
