#include "datafiles/episodic_capture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "calibration/text_to_number.h"
#include "datafiles/episodic_format.h"
#include "platform/failure.h"

namespace razezi {
namespace {

constexpr std::int64_t MsPerMinute = 60'000;
// Below this delay the graph may be suppressed to keep the tick short.
constexpr std::uint32_t SuppressionOfferBelowMs = 10;
constexpr int IntervalAfterSeries = 250;

constexpr std::string_view ReadyText =
    "Click on dark light bulb to STOP...\r"
    "\r"
    "  Episodic channels opened.\r"
    "Ready to start...";

// An answer that is no integer, or one the series cannot use: a negative
// count or delay, or a delay beyond the unsigned 32-bit range.
struct Unusable {};

std::int32_t AskInteger(Unit& unit, std::string_view caption, std::string_view prompt,
                        std::string_view defaultText) {
  try {
    const std::int32_t value =
        IntegerFromText(unit.platform.inputBox(caption, prompt, defaultText));
    if (value < 0) throw Unusable{};
    return value;
  } catch (const ConversionError&) {
    throw Unusable{};
  }
}

bool Confirmed(Unit& unit, std::string_view question) {
  return unit.platform.messageBox(BoxType::Confirmation, question, Button::Yes | Button::No) ==
         Button::Yes;
}

// One pass of the questions. Returns false when the operator wants no
// series (a count of 0, or Cancel).
bool AskOnce(Unit& unit) {
  unit.GraphSuppressed = false;
  unit.EpisodeTotal = 0;
  const std::string zero = std::to_string(unit.EpisodeTotal);
  const std::int32_t count =
      AskInteger(unit, "Select number of Episodes (1=Continuous)", zero, zero);
  unit.EpisodeTotal = static_cast<std::uint32_t>(count);
  if (unit.EpisodeTotal == 0) return false;
  if (unit.EpisodeTotal == 1) unit.EpisodeTotal = episodic::ContinuousEpisodes;

  const std::int64_t minutes = AskInteger(unit, "Select delay between Episodes (minutes)", "", "0");
  const std::int64_t ms = AskInteger(unit, "Select delay between Episodes (ms)", "", "0");
  const std::int64_t delay = minutes * MsPerMinute + ms;
  if (delay > std::numeric_limits<std::uint32_t>::max()) throw Unusable{};
  unit.EpisodeDelayMs = static_cast<std::uint32_t>(delay);

  unit.OperatorPrompt = false;
  if (unit.EpisodeDelayMs == 0 && Confirmed(unit, "Enable operator prompt before each capture ?")) {
    unit.OperatorPrompt = true;
  }
  if (unit.EpisodeDelayMs < SuppressionOfferBelowMs && !unit.OperatorPrompt &&
      Confirmed(unit, "Suppress graph display ?")) {
    unit.GraphSuppressed = true;
  }
  return true;
}

// The questions, asked again from the first after every unusable answer,
// which only the beep reports.
bool AskSeriesSettings(Unit& unit) {
  for (;;) {
    try {
      return AskOnce(unit);
    } catch (const Unusable&) {
      unit.platform.beep();
    }
  }
}

FileDialogOptions SeriesDialog(const Unit& unit) {
  FileDialogOptions options;
  options.title = "Save Episodic spectra to file...";
  options.defaultExtension = "EP";
  options.filterDescription = "Varonel Episodic spectra (*.EP*)";
  options.filterPattern = "*.EP*";
  options.initialName = unit.LastSeriesPath;
  options.promptOverwrite = true;
  return options;
}

void DrawCounter(Unit& unit) {
  Surface& surface = unit.platform.surface();
  // Formatted in place: the recorder runs in the tick and takes nothing from
  // the heap.
  char text[std::numeric_limits<std::uint32_t>::digits10 + 2];
  const int length = std::snprintf(text, sizeof text, "%u", unsigned{unit.EpisodeCounter});
  surface.textOut(surface.clientWidth() - 10 * surface.textWidth("H"), 2 * surface.textHeight("H"),
                  std::string_view(text, static_cast<std::size_t>(length)));
}

void ReportWriteFailure(Unit& unit) {
  unit.ScanBusy = true;
  unit.platform.beep();
  unit.platform.messageBox(BoxType::Error, "Episodic file save problem...", Button::Ok);
  for (int ch = 1; ch <= ChannelsInUse; ++ch) unit.EpisodesLeft[ch] = 0;
  unit.ScanBusy = false;
}

// The settings a series leaves behind once it is over.
void SettleAfterSeries(Unit& unit) {
  unit.ScanIntervalMs = IntervalAfterSeries;
  unit.platform.timer().setInterval(unit.ScanIntervalMs);
  unit.EpisodicActive = false;
  unit.OperatorPrompt = false;
  unit.GraphSuppressed = false;
  unit.CaptureArmed = false;
}

bool AnyChannelLeft(const Unit& unit) {
  for (int ch = 1; ch <= ChannelsInUse; ++ch) {
    if (unit.EpisodesLeft[ch] > 0) return true;
  }
  return false;
}

// Fills EpisodeRecord from Spectrum as the channel's next record.
void PrepareRecord(Unit& unit, int channel) {
  std::memcpy(unit.EpisodeRecord.data(), unit.Spectrum->data(), sizeof(Scan));
  if (!unit.HeaderWritten[channel]) {
    unit.SeriesStart = unit.platform.now();
    episodic::FillHeader(unit.EpisodeRecord, {unit.EpisodeTotal, unit.EpisodeDelayMs,
                                              unit.SeriesStart, unit.cal.CalC1[channel],
                                              unit.cal.CalC2[channel], unit.cal.CalC3[channel]});
  } else {
    episodic::StampDataRecord(unit.EpisodeRecord, unit.platform.now(), unit.SeriesStart);
  }
}

}  // namespace

void SaveEP1Click(Unit& unit) {
  if (unit.EpisodicActive) EndRunningSeries(unit);
  if (!AskSeriesSettings(unit)) return;
  const std::optional<std::string> chosen = unit.platform.saveFileDialog(SeriesDialog(unit));
  if (!chosen) {
    unit.GraphSuppressed = false;
    return;
  }
  unit.LastSeriesPath = *chosen;
  unit.ScanBusy = true;
  CreateSeriesFiles(unit, *chosen);

  // The trace stays drawn while the operator reads the last box.
  const bool suppress = unit.GraphSuppressed;
  unit.GraphSuppressed = false;
  unit.EpisodeCounter = 0;
  unit.ScanBusy = false;
  if (unit.platform.messageBox(BoxType::Confirmation, ReadyText, Button::Yes | Button::Cancel) ==
      Button::Yes) {
    unit.GraphSuppressed = suppress;
    BeginRecording(unit);
    return;
  }
  for (int ch = 1; ch <= ChannelsInUse; ++ch) {
    RecordFile& file = unit.EpisodeFiles[ch];
    file.close();
    EraseFile(file.path());
  }
}

void CreateSeriesFiles(Unit& unit, std::string_view chosenPath) {
  unit.EpisodeFileBase = episodic::SeriesFileBase(chosenPath);
  for (int ch = 1; ch <= ChannelsInUse; ++ch) {
    unit.EpisodeFiles[ch] = RecordFile::Create(episodic::ChannelFileName(unit.EpisodeFileBase, ch));
    unit.EpisodesLeft[ch] = static_cast<std::int32_t>(unit.EpisodeTotal);
    unit.HeaderWritten[ch] = false;
  }
}

void BeginRecording(Unit& unit) {
  if (!unit.StopEvent) throw Failure("no stop event to wait on");
  unit.StopEvent->reset();
  unit.ScanIntervalMs = unit.ScanTimeMs;
  unit.platform.timer().setInterval(unit.ScanIntervalMs);
  unit.DelayPending = false;
  unit.CaptureArmed = false;
  unit.EpisodicActive = true;
}

void EndRunningSeries(Unit& unit) {
  if (unit.DelayPending) {
    // The delay held ScanBusy for itself; no delay is counted any more.
    unit.DelayPending = false;
    unit.ScanBusy = false;
  }
  SettleAfterSeries(unit);
  for (int ch = 1; ch <= ChannelsInUse; ++ch) {
    unit.EpisodesLeft[ch] = 0;
    RecordFile& file = unit.EpisodeFiles[ch];
    if (file.isOpen()) file.syncAndClose();
  }
}

void StopEP1Click(Unit& unit) {
  for (int ch = 1; ch <= ChannelsInUse; ++ch) unit.EpisodesLeft[ch] = 1;
  if (unit.StopEvent) unit.StopEvent->set();
  unit.GraphSuppressed = false;
}

bool AwaitingArming(const Unit& unit) {
  return unit.EpisodicActive && unit.OperatorPrompt && !unit.CaptureArmed;
}

void ArmCapture(Unit& unit) {
  if (unit.EpisodicActive && unit.OperatorPrompt) unit.CaptureArmed = true;
}

void RecordEpisode(Unit& unit, int channel) {
  if (unit.OperatorPrompt && !unit.CaptureArmed) return;

  bool wrote = false;
  if (unit.EpisodesLeft[channel] > 0) {
    PrepareRecord(unit, channel);
    RecordFile& file = unit.EpisodeFiles[channel];
    const bool written = file.append(unit.EpisodeRecord);
    if (channel == 1) {
      unit.EpisodeCounter += 1;
      DrawCounter(unit);
    }
    if (!written) {
      ReportWriteFailure(unit);
      return;
    }
    unit.HeaderWritten[channel] = true;
    unit.EpisodesLeft[channel] -= 1;
    if (unit.RecordWritten) unit.RecordWritten(channel, file);
    wrote = true;
  }

  if (wrote && unit.EpisodesLeft[channel] == 0) {
    // Handed to the disk before the operator is told it is complete.
    unit.EpisodeFiles[channel].syncAndClose();
    if (!AnyChannelLeft(unit)) {
      SettleAfterSeries(unit);
      unit.platform.beep();
      unit.platform.messageBox(BoxType::Information, "Episode completed.", Button::Ok);
      return;
    }
  }

  if (channel == 1) {
    if (unit.OperatorPrompt) {
      unit.CaptureArmed = false;
    } else {
      unit.DelayElapsedMs = 0;
      unit.DelayPending = true;
    }
  }
}

}  // namespace razezi
