#include "datafiles/episodic_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "conversion_fixtures.h"
#include "datafiles/episodic_csv.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace razezi::test {
namespace {

using episodic::ConverterOptions;
using episodic::ConvertRecords;
using episodic::EpisodicTextLayout;
using episodic::Selection;
using episodic::SelectRecords;

class StringSink final : public episodic::TextSink {
public:
  void write(const char* data, std::size_t size) override { text.append(data, size); }
  std::string text;
};

// Takes `room` bytes, then fails as a full disk does.
class FillingSink final : public episodic::TextSink {
public:
  explicit FillingSink(std::size_t room) : room_(room) {}
  void write(const char* data, std::size_t size) override {
    const std::size_t taken = std::min(size, room_ - text.size());
    text.append(data, taken);
    if (taken < size) throw IoError("Disk full");
  }
  std::string text;

private:
  std::size_t room_;
};

class RecordingProgress final : public ProgressReporter {
public:
  void report(std::uint64_t done, std::uint64_t total) noexcept override {
    const std::lock_guard lock(mutex_);
    if (done < lastDone) backwards = true;
    lastDone = done;
    lastTotal = total;
    ++reports;
  }
  std::uint64_t lastDone = 0, lastTotal = 0;
  int reports = 0;
  bool backwards = false;

private:
  std::mutex mutex_;
};

// Singles of every kind a record can hold, the odd ones often.
float RandomSingle(std::mt19937& random) {
  constexpr std::uint32_t Specials[] = {
      0x00000000, 0x80000000,                          // zeros
      0x7F800000, 0xFF800000,                          // infinities
      0x7FC00000, 0xFFC00000, 0x7F800001, 0xFFBFFFFF,  // NaNs, quiet and signalling
      0x00000001, 0x807FFFFF, 0x00400000,              // subnormals
      0x00800000, 0x7F7FFFFF, 0xFF7FFFFF,              // normal extremes
  };
  // Whole numbers, which a writer may look up by their low bits: counts
  // 4096 apart share them, and so do a count and its negative's neighbours.
  constexpr float Wholes[] = {0x1p31F, -0x1p31F, 0x1p24F + 2, 2147483520.0F, 4096.0F, 8192.0F};
  switch (random() % 6) {
    case 0:
      return std::bit_cast<float>(Specials[random() % std::size(Specials)]);
    case 1:
      return std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    case 2:
      return std::bit_cast<float>(static_cast<std::uint32_t>(random() & 0x807FFFFF));
    case 3:
      if (random() % 4 == 0) return Wholes[random() % std::size(Wholes)];
      return static_cast<float>(std::uniform_int_distribution<int>(-4100, 12300)(random));
    default:
      return std::uniform_real_distribution<float>(0.0F, 65535.0F)(random);
  }
}

float RandomCoefficient(std::mt19937& random, float low, float high) {
  if (random() % 8 == 0) return RandomSingle(random);
  return std::uniform_real_distribution<float>(low, high)(random);
}

std::int32_t RandomCount(std::mt19937& random, std::int64_t records, bool skip) {
  constexpr std::int32_t Extremes[] = {std::numeric_limits<std::int32_t>::min(), -1, 0,
                                       std::numeric_limits<std::int32_t>::max()};
  if (random() % 6 == 0) return Extremes[random() % std::size(Extremes)];
  const std::int64_t low = skip ? -3 : -2;
  return static_cast<std::int32_t>(
      std::uniform_int_distribution<std::int64_t>(low, records + 3)(random));
}

std::size_t RandomBudget(std::mt19937& random) {
  switch (random() % 6) {
    case 0:
      return 1;  // every block one value: the line cut into records
    case 1:
      return std::uniform_int_distribution<std::size_t>(9'000, 12'000)(random);
    case 2:
      return std::uniform_int_distribution<std::size_t>(12'000, 200'000)(random);
    case 3:
      return std::uniform_int_distribution<std::size_t>(200'000, 2'000'000)(random);
    default:
      return episodic::DefaultMemoryBudget;
  }
}

class Converter : public testing::Test {
protected:
  std::string write(std::string_view bytes) const {
    const std::string file = (dir / "run.EP1").string();
    WriteFile(PathFromUtf8(file), bytes);
    return file;
  }
  // Forty records of random singles, opened, and the table of all of them
  // as the passes write it.
  struct FortyRecords {
    RecordReader reader;
    Selection selection;
    EpisodicTextLayout layout;
    std::string expected;
  };
  FortyRecords fortyRandomRecords(unsigned seed) const {
    std::mt19937 random(seed);
    std::vector<Scan> scans(40);
    for (Scan& scan : scans) {
      for (float& value : scan) value = RandomSingle(random);
    }
    const std::string bytes = FileBytes(scans);
    RecordReader reader = RecordReader::Open(write(bytes));
    const Selection selection = SelectRecords(reader.records(), 0, 40);
    return {std::move(reader), selection,
            EpisodicTextLayout(Calibration{}, selection.wavelengths, '.'),
            ReferencePasses(bytes, 0, 40, Calibration{}, '.')};
  }
  TempDir dir;
};

// The converter against the line-by-line passes over random recordings:
// every kind of single, lengths with torn tails, skip and episode counts
// around and beyond the records present, and budgets from one value to
// everything at once, so that blocks of pixels and lines cut into parts of
// records both occur.
TEST_F(Converter, WritesWhatThePassesWriteForRandomRecordings) {
  std::mt19937 random(20510);
  for (int round = 0; round < 60; ++round) {
    const int records = static_cast<int>(random() % 26);
    std::vector<Scan> scans(static_cast<std::size_t>(records));
    for (Scan& scan : scans) {
      for (float& value : scan) value = RandomSingle(random);
    }
    const std::string tail(random() % 3 == 0 ? random() % RecordSize : 0, '\x55');
    const std::string bytes = FileBytes(scans, tail);
    const std::string file = write(bytes);
    const std::int32_t skip = RandomCount(random, records, true);
    const std::int32_t count = RandomCount(random, records, false);
    const Calibration cal = [&] {
      Calibration c;
      c.CalC1[1] = RandomCoefficient(random, -1.0F, 1.0F);
      c.CalC2[1] = RandomCoefficient(random, -1e-4F, 1e-4F);
      c.CalC3[1] = RandomCoefficient(random, 170.0F, 1700.0F);
      return c;
    }();
    const char separator = random() % 2 == 0 ? '.' : ',';
    const ConverterOptions options{.memoryBudget = RandomBudget(random),
                                   .threads = static_cast<unsigned>(random() % 4)};
    SCOPED_TRACE(testing::Message()
                 << "round " << round << ": " << records << " records + " << tail.size()
                 << " bytes, skip " << skip << ", count " << count << ", budget "
                 << options.memoryBudget << ", threads " << options.threads);

    const RecordReader reader = RecordReader::Open(file);
    const Selection selection = SelectRecords(reader.records(), skip, count);
    StringSink sink;
    ConvertRecords(reader, selection, EpisodicTextLayout(cal, selection.wavelengths, separator),
                   sink, options);

    const std::string expected = ReferencePasses(bytes, skip, count, cal, separator);
    ASSERT_EQ(sink.text.size(), expected.size());
    ASSERT_TRUE(sink.text == expected);
  }
}

TEST_F(Converter, StopsAtAFailedWriteHavingWrittenTheStartOfTheTable) {
  const FortyRecords forty = fortyRandomRecords(8204);
  const auto& [reader, selection, layout, expected] = forty;
  for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{5000},
                                 expected.size() / 2 + 7, expected.size() - 1}) {
    for (const unsigned threads : {1U, 2U}) {
      SCOPED_TRACE(testing::Message() << "room " << room << ", threads " << threads);
      FillingSink sink(room);
      EXPECT_THROW(ConvertRecords(reader, selection, layout, sink,
                                  {.memoryBudget = 60'000, .threads = threads}),
                   IoError);
      EXPECT_TRUE(sink.text == expected.substr(0, room));
    }
  }
}

// `layout` with writers of values that call a hook of their own before each
// run of values.
class HookedLayout final : public episodic::TableLayout {
public:
  using Hook = std::function<void()>;
  HookedLayout(const episodic::TableLayout& layout, std::function<Hook()> newHook)
      : layout_(layout), newHook_(std::move(newHook)) {}
  std::size_t lineStartCapacity() const override { return layout_.lineStartCapacity(); }
  std::size_t valueCapacity() const override { return layout_.valueCapacity(); }
  std::size_t lineEndCapacity() const override { return layout_.lineEndCapacity(); }
  char* writeLineStart(char* out, int pixel) const override {
    return layout_.writeLineStart(out, pixel);
  }
  char* writeLineEnd(char* out, int pixel) const override {
    return layout_.writeLineEnd(out, pixel);
  }
  std::unique_ptr<episodic::ValueWriter> valueWriter() const override {
    return std::make_unique<Writer>(layout_.valueWriter(), newHook_());
  }

private:
  class Writer final : public episodic::ValueWriter {
  public:
    Writer(std::unique_ptr<episodic::ValueWriter> writer, Hook hook)
        : writer_(std::move(writer)), hook_(std::move(hook)) {}
    char* writeValues(char* out, int pixel, std::uint64_t column, const float* values,
                      std::size_t count) override {
      hook_();
      return writer_->writeValues(out, pixel, column, values, count);
    }

  private:
    std::unique_ptr<episodic::ValueWriter> writer_;
    Hook hook_;
  };

  const episodic::TableLayout& layout_;
  std::function<Hook()> newHook_;
};

// A failure on a helper, or on the thread that writes (which formats when it
// is alone), must reach the caller without a hang, after the start of the
// table only. The writers fail on the `failAt`-th run of values among them.
TEST_F(Converter, AFailureWhileFormattingReachesTheCallerWithoutAHang) {
  const FortyRecords forty = fortyRandomRecords(2050);
  const auto& [reader, selection, layout, expected] = forty;
  for (const int failAt : {1, 2, 50, 1000}) {
    for (const unsigned threads : {1U, 2U, 3U}) {
      SCOPED_TRACE(testing::Message() << "fail at " << failAt << ", threads " << threads);
      std::atomic<int> left = failAt;
      const HookedLayout failing(layout, [&] {
        return [&] {
          if (--left == 0) throw std::runtime_error("formatting failed");
        };
      });
      StringSink sink;
      EXPECT_THROW(ConvertRecords(reader, selection, failing, sink,
                                  {.memoryBudget = 60'000, .threads = threads}),
                   std::runtime_error);
      EXPECT_TRUE(expected.starts_with(sink.text));
      EXPECT_LT(sink.text.size(), expected.size());
    }
  }
}

// A writer remembers the texts it wrote: one used by two threads at once
// would write another value's text. Several blocks, so that every thread
// formats in each of them.
TEST_F(Converter, NoWriterOfValuesServesTwoThreads) {
  const FortyRecords forty = fortyRandomRecords(4102);
  const auto& [reader, selection, layout, expected] = forty;
  for (const unsigned threads : {1U, 2U, 3U}) {
    SCOPED_TRACE(testing::Message() << "threads " << threads);
    std::atomic<bool> shared = false;
    const HookedLayout noting(layout, [&] {
      // The thread that used the writer first.
      return [&shared, user = std::thread::id{}]() mutable {
        const std::thread::id thread = std::this_thread::get_id();
        if (user == std::thread::id{}) user = thread;
        if (user != thread) shared = true;
      };
    });
    StringSink sink;
    ConvertRecords(reader, selection, noting, sink, {.memoryBudget = 60'000, .threads = threads});
    EXPECT_FALSE(shared);
    EXPECT_TRUE(sink.text == expected);
  }
}

// A transform sees whole records, each once per reading with its index in
// the file, whatever the blocks of pixels and parts of lines the budget cuts
// the table into; each thread has its own. It reverses each record and puts
// the index in pixel 1.
class ReversedRecords final : public episodic::RecordTransforms {
public:
  std::unique_ptr<episodic::RecordTransform> transform() const override {
    return std::make_unique<Reverse>(shared);
  }
  mutable std::atomic<bool> shared = false;

private:
  class Reverse final : public episodic::RecordTransform {
  public:
    explicit Reverse(std::atomic<bool>& shared) : shared_(shared) {}
    void apply(float* record, std::uint64_t index) override {
      const std::thread::id thread = std::this_thread::get_id();
      if (user_ == std::thread::id{}) user_ = thread;
      if (user_ != thread) shared_ = true;
      std::reverse(record, record + PixelCount);
      record[1] = static_cast<float>(index);
    }

  private:
    std::atomic<bool>& shared_;
    std::thread::id user_;
  };
};

TEST_F(Converter, ATransformRewritesWholeRecordsBeforeTheyAreTurnedAround) {
  std::mt19937 random(2051);
  std::vector<Scan> scans(40);
  for (Scan& scan : scans) {
    for (float& value : scan) value = RandomSingle(random);
  }
  const RecordReader reader = RecordReader::Open(write(FileBytes(scans)));
  for (std::size_t r = 0; r < scans.size(); ++r) {
    std::reverse(scans[r].begin(), scans[r].end());
    scans[r][1] = static_cast<float>(r);
  }
  for (const std::int32_t skip : {0, 3}) {
    const std::string expected = ReferencePasses(FileBytes(scans), skip, 40, Calibration{}, '.');
    const Selection selection = SelectRecords(reader.records(), skip, 40);
    const EpisodicTextLayout layout(Calibration{}, selection.wavelengths, '.');
    for (const std::size_t budget : {std::size_t{60'000}, episodic::DefaultMemoryBudget}) {
      for (const unsigned threads : {1U, 2U, 3U}) {
        SCOPED_TRACE(testing::Message()
                     << "skip " << skip << ", budget " << budget << ", threads " << threads);
        const ReversedRecords reversed;
        StringSink sink;
        ConvertRecords(reader, selection, layout, sink,
                       {.memoryBudget = budget, .threads = threads, .transforms = &reversed});
        EXPECT_FALSE(reversed.shared);
        EXPECT_TRUE(sink.text == expected);
      }
    }
  }
}

// Two tables of different widths from one reading: each the bytes it has
// alone, whatever the blocks and the threads.
TEST_F(Converter, TwoTablesFromOneReadingAreEachWhatItIsAlone) {
  const FortyRecords forty = fortyRandomRecords(2);
  const auto& [reader, selection, text, expected] = forty;
  const episodic::CsvTableLayout csv(Calibration{}, selection);
  StringSink csvAlone;
  ConvertRecords(reader, selection, csv, csvAlone);
  for (const std::size_t budget : {std::size_t{60'000}, episodic::DefaultMemoryBudget}) {
    for (const unsigned threads : {1U, 2U, 3U}) {
      SCOPED_TRACE(testing::Message() << "budget " << budget << ", threads " << threads);
      StringSink first, second;
      const episodic::TableOutput tables[] = {{.layout = &text, .out = &first},
                                              {.layout = &csv, .out = &second}};
      ConvertRecords(reader, selection, tables, {.memoryBudget = budget, .threads = threads});
      EXPECT_TRUE(first.text == expected);
      EXPECT_TRUE(second.text == csvAlone.text);
    }
  }
}

// The failure is the system's own for a read past the end: "I/O error 5"
// on POSIX systems, the end-of-file error on Windows.
TEST_F(Converter, RecordsCutAwayAfterOpeningFailTheRead) {
  const std::string file = write(FileBytes(std::vector<Scan>(3)));
  const RecordReader reader = RecordReader::Open(file);
  std::filesystem::resize_file(PathFromUtf8(file), RecordSize);
  std::string readPastTheEnd;
  try {
    Scan record;
    reader.readRecord(2, record);
  } catch (const IoError& e) {
    readPastTheEnd = e.what();
  }
  ASSERT_NE(readPastTheEnd, "");
  StringSink sink;

  try {
    ConvertRecords(reader, SelectRecords(reader.records(), 0, 3),
                   EpisodicTextLayout(Calibration{}, true, '.'), sink);
    ADD_FAILURE() << "converted";
  } catch (const IoError& e) {
    EXPECT_EQ(e.what(), readPastTheEnd);
  }
  EXPECT_EQ(sink.text, "");
}

TEST_F(Converter, RecordsAppendedAfterOpeningAreNotTakenOver) {
  std::vector<Scan> scans = {HeaderRecord(1e8F), DataRecord(1, 10)};
  const std::string file = write(FileBytes(scans));
  const RecordReader reader = RecordReader::Open(file);
  scans.push_back(DataRecord(2, 20));
  WriteFile(PathFromUtf8(file), FileBytes(scans));
  StringSink sink;

  ConvertRecords(reader, SelectRecords(reader.records(), 0, 100'000'000),
                 EpisodicTextLayout(Calibration{}, true, '.'), sink);

  EXPECT_EQ(sink.text,
            ReferencePasses(FileBytes({scans[0], scans[1]}), 0, 100'000'000, Calibration{}, '.'));
}

TEST_F(Converter, ReportsProgressForwardUpToTheWhole) {
  const std::string file = write(FileBytes(std::vector<Scan>(30)));
  const RecordReader reader = RecordReader::Open(file);
  StringSink sink;
  RecordingProgress progress;

  ConvertRecords(reader, SelectRecords(reader.records(), 0, 30),
                 EpisodicTextLayout(Calibration{}, true, '.'), sink,
                 {.memoryBudget = 100'000, .threads = 2}, &progress);

  EXPECT_GT(progress.reports, 1);
  EXPECT_FALSE(progress.backwards);
  EXPECT_EQ(progress.lastDone, progress.lastTotal);
}

}  // namespace
}  // namespace razezi::test
