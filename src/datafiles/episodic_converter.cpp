#include "datafiles/episodic_converter.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "calibration/number_text.h"
#include "datafiles/episodic_format.h"

namespace razezi::episodic {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;
// Reads this large cost few system calls; larger ones would only hold memory.
constexpr std::size_t MostReadBytes = 4 * MiB;
// Text handed to the sink at once; a line of a long recording goes out in
// several pieces of about this size.
constexpr std::size_t MostBatchBytes = 1 * MiB;
// Pixels moved together from the records into their columns: the values of
// a record that share a cache line or two.
constexpr int TilePixels = 16;

float SingleAt(const std::byte* in) {
  std::uint32_t word;
  std::memcpy(&word, in, sizeof word);
  if constexpr (std::endian::native != std::endian::little) {
    word = (word >> 24) | ((word >> 8) & 0xFF00U) | ((word << 8) & 0xFF0000U) | (word << 24);
  }
  return std::bit_cast<float>(word);
}

// How the budget is spent.
struct Plan {
  unsigned threads = 1;
  std::size_t slots = 3;           // batches formatted ahead of the writer
  std::size_t batchBytes = 0;      // text of a batch at most
  std::size_t valuesPerPiece = 1;  // values of a line written as one piece
  std::size_t readRecords = 1;     // records per read, for each thread
  std::uint64_t heldValues = 1;    // values held for a block
};

Plan MakePlan(const ConverterOptions& options, const TableLayout& layout) {
  Plan plan;
  plan.threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
  plan.threads = std::max(plan.threads, 1U);
  plan.slots = 2 * std::size_t{plan.threads} + 1;
  const std::size_t budget = options.memoryBudget;
  plan.readRecords = std::clamp<std::size_t>(budget / 16 / plan.threads / RecordBytes, 1,
                                             MostReadBytes / RecordBytes);
  const std::size_t lineBytes = layout.lineStartCapacity() + layout.lineEndCapacity();
  plan.batchBytes = std::max(lineBytes + layout.valueCapacity(),
                             std::min(budget / 8 / plan.slots, MostBatchBytes));
  plan.valuesPerPiece = (plan.batchBytes - lineBytes) / layout.valueCapacity();
  const std::size_t fixed =
      plan.threads * plan.readRecords * RecordBytes + plan.slots * plan.batchBytes;
  plan.heldValues =
      std::max<std::uint64_t>(1, (budget > fixed ? budget - fixed : 0) / sizeof(float));
  return plan;
}

// Pixels firstPixel to endPixel - 1 of the columns firstColumn to
// endColumn - 1: whole lines of several pixels or, where one line alone does
// not fit, a part of the line of one pixel.
struct Block {
  int firstPixel = 0, endPixel = 0;
  std::uint64_t firstColumn = 0, endColumn = 0;

  std::uint64_t columns() const { return endColumn - firstColumn; }
};

// The values of a block, pixel by pixel: a pixel's values lie together, as
// its line wants them.
class BlockValues {
public:
  explicit BlockValues(std::uint64_t capacity)
      : values_(std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(capacity))) {}

  float* column(const Block& block, int pixel) const {
    return values_.get() + static_cast<std::size_t>(pixel - block.firstPixel) * block.columns();
  }

private:
  std::unique_ptr<float[]> values_;
};

// A run of one line's text: its start when it begins the line, values, its
// end when it ends the line.
struct Piece {
  int pixel = 0;
  std::uint64_t from = 0, to = 0;  // columns, counted from the block's first
  bool startsLine = false, endsLine = false;
};

// Consecutive pieces, formatted by one thread into one buffer.
struct Batch {
  std::size_t firstPiece = 0, endPiece = 0;
  std::uint64_t units = 0;  // progress: one per value and one per line end
};

class Progress {
public:
  Progress(ProgressReporter* reporter, std::uint64_t total) : reporter_(reporter), total_(total) {}
  void add(std::uint64_t units) {
    done_ += units;
    if (reporter_ != nullptr) reporter_->report(done_, total_);
  }

private:
  ProgressReporter* reporter_;
  std::uint64_t done_ = 0;
  std::uint64_t total_;
};

// Runs task(0) to task(count - 1) on up to `threads` threads, the calling
// one among them; rethrows the first failure once all have ended.
template <typename Task>
void RunShared(unsigned threads, std::size_t count, const Task& task) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex mutex;
  auto run = [&] {
    try {
      for (std::size_t i = next++; i < count && !failed; i = next++) task(i);
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t helperCount = std::min<std::size_t>(threads, count) - 1;
  for (std::size_t i = 0; i < helperCount; ++i) helpers.emplace_back(run);
  run();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

// Moves `count` records, the block's columns from `column` on, into the
// block's values.
void MoveIntoColumns(const std::byte* records, std::size_t count, std::uint64_t column,
                     const Block& block, const BlockValues& values) {
  float* columns[TilePixels];
  for (int tile = block.firstPixel; tile < block.endPixel; tile += TilePixels) {
    const int width = std::min(TilePixels, block.endPixel - tile);
    for (int i = 0; i < width; ++i) columns[i] = values.column(block, tile + i) + column;
    for (std::size_t r = 0; r < count; ++r) {
      const std::byte* slot = records + r * RecordBytes + sizeof(float) * tile;
      for (int i = 0; i < width; ++i) columns[i][r] = SingleAt(slot + sizeof(float) * i);
    }
  }
}

// Reads the block's columns from the file; each thread reads a share of the
// records, one run of consecutive records after another.
void Load(const RecordReader& records, std::uint64_t firstRecord, const Block& block,
          const Plan& plan, const BlockValues& values) {
  const std::uint64_t columns = block.columns();
  if (columns == 0) return;
  const std::uint64_t runs = (columns + plan.readRecords - 1) / plan.readRecords;
  const unsigned threads = static_cast<unsigned>(std::min<std::uint64_t>(plan.threads, runs));
  const std::uint64_t share = (runs + threads - 1) / threads * plan.readRecords;
  RunShared(threads, threads, [&](std::size_t part) {
    const std::uint64_t begin = block.firstColumn + part * share;
    const std::uint64_t end = std::min(block.endColumn, begin + share);
    if (begin >= end) return;
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(
        static_cast<std::size_t>(std::min<std::uint64_t>(plan.readRecords, end - begin)) *
        RecordBytes);
    for (std::uint64_t column = begin; column < end; column += plan.readRecords) {
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(plan.readRecords, end - column));
      records.read(firstRecord + column, count, buffer.get());
      MoveIntoColumns(buffer.get(), count, column - block.firstColumn, block, values);
    }
  });
}

// The block's lines cut into pieces, and the pieces grouped into batches of
// at most plan.batchBytes characters.
void Cut(const Block& block, std::uint64_t lineValues, const Plan& plan, const TableLayout& layout,
         std::vector<Piece>& pieces, std::vector<Batch>& batches) {
  pieces.clear();
  batches.clear();
  const std::uint64_t columns = block.columns();
  for (int pixel = block.firstPixel; pixel < block.endPixel; ++pixel) {
    std::uint64_t from = 0;
    do {
      const std::uint64_t to = std::min<std::uint64_t>(columns, from + plan.valuesPerPiece);
      pieces.push_back(Piece{.pixel = pixel,
                             .from = from,
                             .to = to,
                             .startsLine = block.firstColumn + from == 0,
                             .endsLine = block.firstColumn + to == lineValues});
      from = to;
    } while (from < columns);
  }
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    const std::size_t pieceBytes =
        (piece.startsLine ? layout.lineStartCapacity() : 0) +
        static_cast<std::size_t>(piece.to - piece.from) * layout.valueCapacity() +
        (piece.endsLine ? layout.lineEndCapacity() : 0);
    if (batches.empty() || bytes + pieceBytes > plan.batchBytes) {
      batches.push_back(Batch{.firstPiece = i, .endPiece = i});
      bytes = 0;
    }
    bytes += pieceBytes;
    batches.back().endPiece = i + 1;
    batches.back().units += piece.to - piece.from + (piece.endsLine ? 1 : 0);
  }
}

// Formats batches on worker threads while the calling thread writes the
// finished ones in order. A worker formats batch b into slot b % slots once
// the writer is done with batch b - slots.
class Formatter {
public:
  Formatter(const Plan& plan, const TableLayout& layout)
      : plan_(plan), layout_(layout), slots_(plan.slots) {}

  void run(const Block& block, const BlockValues& values, const std::vector<Piece>& pieces,
           const std::vector<Batch>& batches, TextSink& out, Progress& progress) {
    const auto workers =
        static_cast<unsigned>(std::min<std::size_t>(plan_.threads, batches.size()));
    if (workers <= 1) {
      for (const Batch& batch : batches) {
        char* buffer = text(slots_[0]);
        out.write(buffer, Format(block, values, pieces, batch, buffer));
        progress.add(batch.units);
      }
      return;
    }
    runInParallel(workers, block, values, pieces, batches, out, progress);
  }

private:
  struct Slot {
    std::unique_ptr<char[]> buffer;  // taken at its first use
    std::size_t size = 0;
    bool ready = false;
  };

  // Only the thread that owns the slot at the time calls this.
  char* text(Slot& slot) const {
    if (!slot.buffer) slot.buffer = std::make_unique_for_overwrite<char[]>(plan_.batchBytes);
    return slot.buffer.get();
  }

  std::size_t Format(const Block& block, const BlockValues& values,
                     const std::vector<Piece>& pieces, const Batch& batch, char* text) const {
    char* out = text;
    for (std::size_t i = batch.firstPiece; i < batch.endPiece; ++i) {
      const Piece& piece = pieces[i];
      if (piece.startsLine) out = layout_.writeLineStart(out, piece.pixel);
      out = layout_.writeValues(out, values.column(block, piece.pixel) + piece.from,
                                static_cast<std::size_t>(piece.to - piece.from));
      if (piece.endsLine) out = layout_.writeLineEnd(out, piece.pixel);
    }
    return static_cast<std::size_t>(out - text);
  }

  void runInParallel(unsigned workerCount, const Block& block, const BlockValues& values,
                     const std::vector<Piece>& pieces, const std::vector<Batch>& batches,
                     TextSink& out, Progress& progress) {
    const std::size_t slots = std::min(slots_.size(), batches.size());
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t written = 0;
    bool stop = false;
    std::exception_ptr failure;
    std::atomic<std::size_t> next{0};

    auto work = [&] {
      try {
        for (std::size_t b = next++; b < batches.size(); b = next++) {
          Slot& slot = slots_[b % slots];
          {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stop || b < written + slots; });
            if (stop) return;
          }
          const std::size_t size = Format(block, values, pieces, batches[b], text(slot));
          {
            const std::lock_guard lock(mutex);
            slot.size = size;
            slot.ready = true;
          }
          changed.notify_all();
        }
      } catch (...) {
        {
          const std::lock_guard lock(mutex);
          if (!failure) failure = std::current_exception();
          stop = true;
        }
        changed.notify_all();
      }
    };
    std::vector<std::thread> workers;
    auto finish = [&] {
      {
        const std::lock_guard lock(mutex);
        stop = true;
      }
      changed.notify_all();
      for (std::thread& worker : workers) worker.join();
    };

    try {
      for (unsigned i = 0; i < workerCount; ++i) workers.emplace_back(work);
      for (std::size_t b = 0; b < batches.size(); ++b) {
        Slot& slot = slots_[b % slots];
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return stop || slot.ready; });
          if (!slot.ready) break;  // a worker failed
        }
        out.write(slot.buffer.get(), slot.size);
        progress.add(batches[b].units);
        {
          const std::lock_guard lock(mutex);
          slot.ready = false;
          written = b + 1;
        }
        changed.notify_all();
      }
    } catch (...) {
      finish();
      throw;
    }
    finish();
    if (failure) std::rethrow_exception(failure);
  }

  const Plan& plan_;
  const TableLayout& layout_;
  std::vector<Slot> slots_;
};

}  // namespace

Selection SelectRecords(std::uint64_t records, std::int32_t skip, std::int32_t episodeCount) {
  if (episodeCount <= 0) return {};
  const std::uint64_t first = skip < 0 ? 0 : static_cast<std::uint64_t>(skip);
  if (first >= records) return {};
  return Selection{
      .first = first,
      .count = std::min<std::uint64_t>(static_cast<std::uint64_t>(episodeCount), records - first),
      .wavelengths = skip >= 0,
  };
}

EpisodicTextLayout::EpisodicTextLayout(const Calibration& cal, bool wavelengths,
                                       char decimalSeparator)
    : decimalSeparator_(decimalSeparator) {
  offsets_.reserve(PixelCount + 1);
  for (int pixel = 0; pixel < PixelCount; ++pixel) {
    offsets_.push_back(starts_.size());
    if (wavelengths) {
      const std::string text = WavelengthText(cal, pixel, 1);
      widestStart_ = std::max(widestStart_, text.size());
      starts_ += text;
    }
  }
  offsets_.push_back(starts_.size());
}

std::size_t EpisodicTextLayout::valueCapacity() const { return kScientificTextCapacity; }

char* EpisodicTextLayout::writeLineStart(char* out, int pixel) const {
  const auto at = static_cast<std::size_t>(pixel);
  const std::size_t size = offsets_[at + 1] - offsets_[at];
  std::memcpy(out, starts_.data() + offsets_[at], size);
  return out + size;
}

char* EpisodicTextLayout::writeValues(char* out, const float* values, std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i)
    out = WriteScientificText(out, values[i], decimalSeparator_);
  return out;
}

char* EpisodicTextLayout::writeLineEnd(char* out, int /*pixel*/) const {
  std::memcpy(out, " \r\n", 3);
  return out + 3;
}

void ConvertRecords(const RecordReader& records, const Selection& selection,
                    const TableLayout& layout, TextSink& out, const ConverterOptions& options,
                    ProgressReporter* progress) {
  const Plan plan = MakePlan(options, layout);
  const std::uint64_t lineValues = selection.count;
  Progress done(progress, PixelCount * (lineValues + 1));
  const BlockValues values(std::clamp<std::uint64_t>(lineValues * PixelCount, 1, plan.heldValues));
  Formatter formatter(plan, layout);
  std::vector<Piece> pieces;
  std::vector<Batch> batches;
  auto convert = [&](const Block& block) {
    Load(records, selection.first, block, plan, values);
    Cut(block, lineValues, plan, layout, pieces, batches);
    formatter.run(block, values, pieces, batches, out, done);
  };

  if (lineValues <= plan.heldValues) {
    const int pixelsPerBlock =
        lineValues == 0
            ? PixelCount
            : static_cast<int>(std::min<std::uint64_t>(PixelCount, plan.heldValues / lineValues));
    for (int pixel = 0; pixel < PixelCount; pixel += pixelsPerBlock) {
      convert(Block{.firstPixel = pixel,
                    .endPixel = std::min(pixel + pixelsPerBlock, PixelCount),
                    .firstColumn = 0,
                    .endColumn = lineValues});
    }
    return;
  }
  for (int pixel = 0; pixel < PixelCount; ++pixel) {
    for (std::uint64_t column = 0; column < lineValues; column += plan.heldValues) {
      convert(Block{.firstPixel = pixel,
                    .endPixel = pixel + 1,
                    .firstColumn = column,
                    .endColumn = std::min(lineValues, column + plan.heldValues)});
    }
  }
}

}  // namespace razezi::episodic
