#pragma once

#include <string_view>

#include "core/unit.h"
#include "platform/output_file.h"

namespace razezi {

// Channels that record in a series; files and counts exist for channels 1
// to ChannelsInUse.
inline constexpr int ChannelsInUse = 1;

// Start EP: asks the series settings and a file name, creates the record
// files and, once the operator confirms, starts the series. A series still
// running is ended, every record written kept, only once its successor's
// file is about to be created: a command cancelled before leaves it running.
void SaveEP1Click(Unit& unit);

// Stop EP: the next record written is the series' last; the trace is drawn
// again.
void StopEP1Click(Unit& unit);

// The operator's arming control: while a series waits for the operator, the
// next complete scan is recorded.
void ArmCapture(Unit& unit);
// True while a series waits for the operator to arm the next capture.
bool AwaitingArming(const Unit& unit);

// The recorder: called by ShowScan for every complete scan while a series
// runs, with Spectrum holding the scan.
void RecordEpisode(Unit& unit, int channel);

// The steps Start EP shares with the headless recorder, which takes the
// settings from its command line instead of boxes.
// Creates the record file of each channel in use, named from `chosenPath`,
// and sets each channel's count to EpisodeTotal. Raises FileInUse when
// another RaZezi records into one of them.
void CreateSeriesFiles(Unit& unit, std::string_view chosenPath, IfExists ifExists);
// Starts recording into the files just created, from the next complete
// scan on.
void BeginRecording(Unit& unit);
// Ends a running series where it stands: its files handed to the disk and
// closed, no message. Its description says it failed with `failure` when
// that is given (or after a record that failed to reach its file), and that
// it was stopped otherwise.
void EndRunningSeries(Unit& unit, std::string_view failure = {});

}  // namespace razezi
