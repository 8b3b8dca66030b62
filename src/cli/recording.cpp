#include "cli/recording.h"

#include <charconv>
#include <filesystem>

#include "datafiles/episodic_format.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"

namespace razezi::cli {

Recording OpenRecording(const std::string& path) {
  if (std::filesystem::is_directory(PathFromUtf8(path)))
    throw Failure("a folder, not a record file");
  Recording recording{RecordReader::Open(path)};
  if (!recording.reader.readRecord(0, recording.header)) {
    throw Failure("not an episodic record file: " + std::to_string(recording.reader.length()) +
                  " bytes, less than one record");
  }
  return recording;
}

void RequireHeaderMarks(const Recording& recording) {
  if (episodic::HasHeaderMarks(recording.header)) return;
  std::string found;
  for (const int slot : {episodic::TimeSlot, episodic::ZeroSlot, episodic::OneSlot}) {
    char text[32];
    if (!found.empty()) found += slot == episodic::OneSlot ? " and " : ", ";
    found.append(text, std::to_chars(text, text + sizeof text, recording.header[slot]).ptr);
  }
  throw Failure("not an episodic record file: slots 0, 2 and 3 of its first record hold " + found +
                ", where a header record holds 0, 0 and 1");
}

}  // namespace razezi::cli
