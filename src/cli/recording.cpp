#include "cli/recording.h"

#include <filesystem>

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

}  // namespace razezi::cli
