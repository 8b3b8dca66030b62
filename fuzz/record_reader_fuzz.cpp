// Any bytes as an episodic record file, read as razezi-ep info reads one:
// the whole records and the torn piece after them, the header record's
// check, and the description. Nothing crashes or reads outside the file,
// and each answer agrees with one worked out from the bytes here. Only two
// records are ever read, so a run costs about as much as writing the file.
//
// The input: 1 byte of options, then the file. With the "tiled" option, 2
// more bytes give a length and the rest is repeated to fill it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/recording.h"
#include "cli/recording_description.h"
#include "datafiles/episodic_format.h"
#include "platform/failure.h"
#include "record_file_input.h"

namespace {

using razezi::episodic::RecordBytes;

constexpr std::size_t MostTiledRecords = 4;

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "record reader: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

// Slot `slot` of the first record, little-endian, whatever the machine.
float Slot(const std::string& bytes, std::size_t slot) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    word |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[4 * slot + i])) << (8 * i);
  }
  return std::bit_cast<float>(word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool tiled = (data[0] & 0x80) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (tiled && rest.size() < 3) return 0;
  const std::string bytes =
      razezi::fuzz::RecordFileBytes(rest, tiled, MostTiledRecords * RecordBytes + RecordBytes - 1);
  if (!razezi::fuzz::WriteScratchRecordFile(bytes)) Fail("cannot write the record file");
  const std::string path = razezi::fuzz::ScratchRecordFile().string();

  std::optional<razezi::cli::Recording> opened;
  try {
    opened.emplace(razezi::cli::OpenRecording(path));
  } catch (const razezi::Failure& failure) {
    if (bytes.size() >= RecordBytes) Fail("a file of whole records refused", failure.what());
    const std::string expected = "not an episodic record file: " + std::to_string(bytes.size()) +
                                 " bytes, less than one record";
    if (failure.what() != expected) Fail("refusal", failure.what());
    return 0;
  }
  const razezi::cli::Recording& recording = *opened;
  if (bytes.size() < RecordBytes) Fail("a piece shorter than a record taken for one");
  if (recording.reader.length() != bytes.size()) Fail("length");
  if (recording.reader.records() != bytes.size() / RecordBytes) Fail("whole records");
  if (recording.reader.trailingBytes() != bytes.size() % RecordBytes) Fail("torn piece");

  const bool header = Slot(bytes, 0) == 0.0F && Slot(bytes, 2) == 0.0F && Slot(bytes, 3) == 1.0F;
  try {
    razezi::cli::RequireHeaderMarks(recording);
    if (!header) Fail("no header record taken for one");
  } catch (const razezi::Failure& failure) {
    if (header) Fail("a header record refused", failure.what());
    if (!std::string_view(failure.what()).starts_with("not an episodic record file: slots 0, 2")) {
      Fail("refusal", failure.what());
    }
    return 0;
  }

  std::ostringstream out;
  razezi::cli::DescribeRecording("run.EP1", recording, false, out);
  const std::string text = out.str();
  const std::string first = "run.EP1: episodic record file, " + std::to_string(bytes.size()) +
                            (bytes.size() == 1 ? " byte\n" : " bytes\n");
  if (!text.starts_with(first)) Fail("first line", text.substr(0, text.find('\n')));
  const std::string records =
      "\n  records:             " + std::to_string(bytes.size() / RecordBytes) +
      (bytes.size() / RecordBytes == 1 ? " record" : " records");
  if (text.find(records) == std::string::npos) Fail("records line", text);
  if ((bytes.size() % RecordBytes == 0) !=
      (text.find("torn piece at end:   none\n") != std::string::npos)) {
    Fail("torn piece line", text);
  }
  return 0;
}
