#include "datafiles/episodic_capture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "calibration/text_to_number.h"
#include "datafiles/episodic_format.h"
#include "datafiles/series_description.h"
#include "driver/driver_library.h"
#include "platform/failure.h"
#include "platform/io_error.h"
#include "platform/local_clock.h"
#include "platform/number_box.h"
#include "platform/utf8_path.h"
#include "platform/version.h"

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

// An answer the series cannot use: a negative count or delay, or a delay
// beyond the unsigned 32-bit range.
struct Unusable {};

// The answers to the questions. They are asked apart from the unit's
// settings, which belong to a series still running until it ends.
struct SeriesSettings {
  std::uint32_t total = 0;
  std::uint32_t delayMs = 0;
  bool operatorPrompt = false;
  bool suppressGraph = false;
};

// An answer that is no integer is shown and asked again where it was typed;
// a negative one is unusable.
std::int32_t AskInteger(Unit& unit, std::string_view caption, std::string_view prompt,
                        std::string_view defaultText) {
  const std::int32_t value =
      AskNumber(unit.platform, caption, prompt, defaultText, IntegerFromText);
  if (value < 0) throw Unusable{};
  return value;
}

bool Confirmed(Unit& unit, std::string_view question) {
  return unit.platform.messageBox(BoxType::Confirmation, question, Button::Yes | Button::No) ==
         Button::Yes;
}

// One pass of the questions. Returns false when the operator wants no
// series (a count of 0, or Cancel).
bool AskOnce(Unit& unit, SeriesSettings& settings) {
  unit.GraphSuppressed = false;
  settings = SeriesSettings{};
  const std::string zero = std::to_string(settings.total);
  const std::int32_t count =
      AskInteger(unit, "Select number of Episodes (1=Continuous)", zero, zero);
  settings.total = static_cast<std::uint32_t>(count);
  if (settings.total == 0) return false;
  if (settings.total == 1) settings.total = episodic::ContinuousEpisodes;

  const std::int64_t minutes = AskInteger(unit, "Select delay between Episodes (minutes)", "", "0");
  const std::int64_t ms = AskInteger(unit, "Select delay between Episodes (ms)", "", "0");
  const std::int64_t delay = minutes * MsPerMinute + ms;
  if (delay > std::numeric_limits<std::uint32_t>::max()) throw Unusable{};
  settings.delayMs = static_cast<std::uint32_t>(delay);

  if (settings.delayMs == 0 && Confirmed(unit, "Enable operator prompt before each capture ?")) {
    settings.operatorPrompt = true;
  }
  if (settings.delayMs < SuppressionOfferBelowMs && !settings.operatorPrompt &&
      Confirmed(unit, "Suppress graph display ?")) {
    settings.suppressGraph = true;
  }
  return true;
}

// The questions, asked again from the first after every unusable answer,
// which only the beep reports.
bool AskSeriesSettings(Unit& unit, SeriesSettings& settings) {
  for (;;) {
    try {
      return AskOnce(unit, settings);
    } catch (const Unusable&) {
      unit.platform.beep();
    }
  }
}

void Adopt(Unit& unit, const SeriesSettings& settings) {
  unit.EpisodeTotal = settings.total;
  unit.EpisodeDelayMs = settings.delayMs;
  unit.OperatorPrompt = settings.operatorPrompt;
  unit.GraphSuppressed = settings.suppressGraph;
}

std::string SeriesFileName(std::string_view chosenPath, int channel) {
  return episodic::ChannelFileName(episodic::SeriesFileBase(chosenPath), channel);
}

// The dialog asks before it returns the name of an existing file, but the
// file written drops a last digit and appends the channel: when that is
// another existing file, the operator is asked about it by name.
bool ReplacementAgreed(Unit& unit, std::string_view chosenPath) {
  for (int ch = 1; ch <= ChannelsInUse; ++ch) {
    const std::string name = SeriesFileName(chosenPath, ch);
    std::error_code unknown;
    if (name == chosenPath || !std::filesystem::exists(PathFromUtf8(name), unknown)) continue;
    if (!Confirmed(unit, name + " exists already.\rReplace it ?")) return false;
  }
  return true;
}

// Whether the running series records into a file the new one would replace.
bool RecordsInto(const Unit& unit, std::string_view chosenPath) {
  for (int ch = 1; ch <= ChannelsInUse; ++ch) {
    const RecordFile& file = unit.EpisodeFiles[ch];
    std::error_code unknown;
    if (file.isOpen() &&
        std::filesystem::equivalent(PathFromUtf8(file.path()),
                                    PathFromUtf8(SeriesFileName(chosenPath, ch)), unknown)) {
      return true;
    }
  }
  return false;
}

// The claim on each channel's file of the series chosen as `chosenPath`.
using SeriesClaim = ChannelTable<FileLock>;

SeriesClaim ClaimSeriesFiles(std::string_view chosenPath) {
  SeriesClaim claim;
  for (int ch = 1; ch <= ChannelsInUse; ++ch) {
    claim[ch] = RecordFile::Claim(SeriesFileName(chosenPath, ch));
  }
  return claim;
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

// Told once per series, with the file and the reason; the series then
// records nothing more until Stop EP.
void ReportWriteFailure(Unit& unit, const std::string& reason) {
  unit.ScanBusy = true;
  unit.platform.beep();
  unit.RecordWriteFailure = "Episodic file save problem...\r" + reason;
  unit.platform.messageBox(BoxType::Error, unit.RecordWriteFailure, Button::Ok);
  for (int ch = 1; ch <= ChannelsInUse; ++ch) unit.EpisodesLeft[ch] = 0;
  unit.RecordWriteFailed = true;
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
  unit.RecordWriteFailed = false;
  unit.RecordWriteFailure.clear();
  unit.SeriesStopRequested = false;
}

bool AnyChannelLeft(const Unit& unit) {
  for (int ch = 1; ch <= ChannelsInUse; ++ch) {
    if (unit.EpisodesLeft[ch] > 0) return true;
  }
  return false;
}

// The instrument as the driver names it; the maker's library, which names
// nothing, by the path it was loaded from and its file version. A driver
// that is no library at all (a test's) is described without a path.
SeriesInstrument InstrumentOf(Unit& unit) {
  const std::string name = unit.driver.InstrumentName();
  if (!name.empty()) return InstrumentFromName(name);
  std::string path;
  try {
    path = DriverLibraryPath();
  } catch (const Failure&) {
    return InstrumentFromName(name);
  }
  std::string version = LibraryFileVersion(path);
  return InstrumentFromName(name, std::move(path), std::move(version));
}

// The description of the channel's series as it stands before its first
// record, the header record's date-time being SeriesStart. Returns false
// when it could not be written, the operator having been told.
bool DescribeSeriesStart(Unit& unit, int channel) {
  const RecordFile& file = unit.EpisodeFiles[channel];
  const LocalZone zone = LocalZoneNow();
  auto description = std::make_shared<SeriesDescription>();
  description->programVersion = std::string(Version);
  description->recordFile = Utf8FromPath(PathFromUtf8(file.path()).filename());
  description->startUtcMs = UtcMsOfLocalDays(unit.SeriesStart, zone.offsetMinutes);
  description->utcOffsetMinutes = zone.offsetMinutes;
  description->timeZone = zone.name;
  description->timeZoneIana = zone.ianaName;
  description->instrument = InstrumentOf(unit);
  description->scanTimeMs = unit.ScanTimeMs;
  description->coefficients = {unit.cal.CalC1[channel], unit.cal.CalC2[channel],
                               unit.cal.CalC3[channel]};
  description->episodesRequested = unit.EpisodeTotal;
  description->delayMs = unit.EpisodeDelayMs;
  if (unit.measurement->dark) description->dark = DescribeSpectrum(*unit.measurement->dark);
  if (unit.measurement->reference) {
    description->reference = DescribeSpectrum(*unit.measurement->reference);
  }
  try {
    WriteDescription(file.path(), *description);
  } catch (const Failure& failure) {
    if (unit.RecordWriteFailed) {
      EndRunningSeries(unit);
    } else {
      ReportWriteFailure(unit, failure.what());
    }
    return false;
  }
  unit.SeriesDescribed[channel] = std::move(description);
  return true;
}

// Rewrites the channel's description with how its series ended, once.
void DescribeSeriesEnd(Unit& unit, int channel, SeriesEnding ending, std::string_view failure) {
  std::shared_ptr<SeriesDescription> description = std::move(unit.SeriesDescribed[channel]);
  if (!description) return;
  const RecordFile& file = unit.EpisodeFiles[channel];
  // The message as shown, a box's line breaks as a text's, as razezi-ep
  // prints it.
  std::string told(failure);
  std::replace(told.begin(), told.end(), '\r', '\n');
  description->outcome =
      SeriesOutcome{file.records(), ending, std::move(told),
                    UtcMsOfLocalDays(unit.platform.now(), description->utcOffsetMinutes)};
  try {
    WriteDescription(file.path(), *description);
  } catch (const Failure& problem) {
    // A series that failed has told its failure once; the disk that failed
    // it fails its description as well. The first description stays, true
    // as far as it goes: readers find the end not recorded.
    if (ending == SeriesEnding::Failed) return;
    unit.platform.messageBox(BoxType::Error,
                             "Episodic file save problem...\r" + std::string(problem.what()),
                             Button::Ok);
  }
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

// Creates the file of each channel in use, named from `chosenPath`, with
// `create`, and sets each channel's count to EpisodeTotal.
void MakeSeriesFiles(
    Unit& unit, std::string_view chosenPath,
    const std::function<RecordFile(const std::string& name, int channel)>& create) {
  unit.EpisodeFileBase = episodic::SeriesFileBase(chosenPath);
  unit.RecordWriteFailed = false;
  for (int ch = 1; ch <= ChannelsInUse; ++ch) {
    unit.EpisodeFiles[ch] = create(episodic::ChannelFileName(unit.EpisodeFileBase, ch), ch);
    unit.EpisodesLeft[ch] = static_cast<std::int32_t>(unit.EpisodeTotal);
    unit.HeaderWritten[ch] = false;
  }
}

}  // namespace

void SaveEP1Click(Unit& unit) {
  SeriesSettings settings;
  const bool wanted = AskSeriesSettings(unit, settings);
  // A running series keeps its own settings until the new file replaces it.
  if (!unit.EpisodicActive) Adopt(unit, settings);
  if (!wanted) return;
  const std::optional<std::string> chosen = unit.platform.saveFileDialog(SeriesDialog(unit));
  if (!chosen) {
    unit.GraphSuppressed = false;
    return;
  }
  unit.LastSeriesPath = *chosen;
  if (!ReplacementAgreed(unit, *chosen)) {
    unit.GraphSuppressed = false;
    return;
  }

  // The running series ends only now that the new file is known, and only
  // once nothing keeps it from being created; its own lock would.
  const bool replacesRunning = unit.EpisodicActive;
  if (RecordsInto(unit, *chosen)) EndRunningSeries(unit);
  SeriesClaim claim;
  try {
    claim = ClaimSeriesFiles(*chosen);
  } catch (const FileInUse& refused) {
    unit.GraphSuppressed = false;
    unit.platform.messageBox(
        BoxType::Error,
        std::string(refused.what()) + ".\rChoose another name, or stop that recording first.",
        Button::Ok);
    return;
  }
  if (unit.EpisodicActive) EndRunningSeries(unit);
  if (replacesRunning) Adopt(unit, settings);
  unit.ScanBusy = true;
  MakeSeriesFiles(unit, *chosen, [&claim](const std::string& name, int ch) {
    return RecordFile::Create(name, std::move(claim[ch]));
  });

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
  for (int ch = 1; ch <= ChannelsInUse; ++ch) unit.EpisodeFiles[ch].discard();
}

void CreateSeriesFiles(Unit& unit, std::string_view chosenPath, IfExists ifExists) {
  MakeSeriesFiles(unit, chosenPath, [ifExists](const std::string& name, int /*channel*/) {
    return ifExists == IfExists::Replace ? RecordFile::Create(name, RecordFile::Claim(name))
                                         : RecordFile::CreateNew(name);
  });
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

void EndRunningSeries(Unit& unit, std::string_view failure) {
  if (unit.DelayPending) {
    // The delay held ScanBusy for itself; no delay is counted any more.
    unit.DelayPending = false;
    unit.ScanBusy = false;
  }
  const std::string told = failure.empty() ? unit.RecordWriteFailure : std::string(failure);
  SettleAfterSeries(unit);
  for (int ch = 1; ch <= ChannelsInUse; ++ch) {
    unit.EpisodesLeft[ch] = 0;
    RecordFile& file = unit.EpisodeFiles[ch];
    if (file.isOpen()) file.syncAndClose();
    DescribeSeriesEnd(unit, ch, told.empty() ? SeriesEnding::Stopped : SeriesEnding::Failed, told);
  }
}

void StopEP1Click(Unit& unit) {
  for (int ch = 1; ch <= ChannelsInUse; ++ch) unit.EpisodesLeft[ch] = 1;
  unit.SeriesStopRequested = unit.EpisodicActive;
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
    // Described before the first record, so that a file with records always
    // has its description.
    if (!unit.HeaderWritten[channel] && !DescribeSeriesStart(unit, channel)) return;
    RecordFile& file = unit.EpisodeFiles[channel];
    const int error = file.append(unit.EpisodeRecord);
    if (channel == 1) {
      unit.EpisodeCounter += 1;
      DrawCounter(unit);
    }
    if (error != 0) {
      // Only Stop EP asks for another record after a failure: the series
      // ends, whether or not that last one reached the file.
      if (unit.RecordWriteFailed) {
        EndRunningSeries(unit);
      } else {
        ReportWriteFailure(unit, file.path() + ": " + SystemIoError(error).what());
      }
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
    // Stop EP's last record after a failed write still leaves the records
    // stalled in between missing: the series failed.
    const SeriesEnding ending = unit.RecordWriteFailed     ? SeriesEnding::Failed
                                : unit.SeriesStopRequested ? SeriesEnding::Stopped
                                                           : SeriesEnding::Completed;
    DescribeSeriesEnd(unit, channel, ending, unit.RecordWriteFailure);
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
