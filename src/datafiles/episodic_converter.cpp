#include "datafiles/episodic_converter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "calibration/number_text.h"
#include "datafiles/episodic_format.h"
#include "platform/large_buffer.h"

namespace razezi::episodic {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;
// Reads this large cost few system calls; larger ones would only hold memory.
constexpr std::size_t MostReadBytes = 4 * MiB;
// Text handed to the sink at once; a line of a long recording goes out in
// several pieces of about this size. A batch holds the lines formatted side
// by side, so that a cache line of values serves as many lines as it can.
constexpr std::size_t MostBatchBytes = 4 * MiB;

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
                             std::min(budget / 4 / plan.slots, MostBatchBytes));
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
  std::size_t width() const { return static_cast<std::size_t>(endPixel - firstPixel); }
  bool wholeRecords() const { return firstPixel == 0 && endPixel == PixelCount; }
};

// The values of a block as the records hold them: for each column the
// block's pixels of its record, one after the other. When the block is every
// pixel, the records land here straight from the file; a line then reads its
// values a record apart instead of the block being turned around first.
class BlockValues {
public:
  explicit BlockValues(std::uint64_t capacity)
      : buffer_(static_cast<std::size_t>(capacity) * sizeof(float)) {}

  // The block's values of `column` (counted from the block's first).
  float* record(const Block& block, std::uint64_t column) const {
    return reinterpret_cast<float*>(buffer_.get()) +
           static_cast<std::size_t>(column) * block.width();
  }
  const float* first(const Block& block, int pixel, std::uint64_t column) const {
    return record(block, column) + (pixel - block.firstPixel);
  }

private:
  LargeBuffer buffer_;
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

// Reads the block's columns from the file; each thread reads a share of the
// records. Whole records go straight into the block; of a narrower block,
// runs of records are read and their pixels of the block copied out.
void Load(const RecordReader& records, std::uint64_t firstRecord, const Block& block,
          const Plan& plan, const BlockValues& values, LargeBuffer& buffers) {
  const std::uint64_t columns = block.columns();
  if (columns == 0) return;
  const std::uint64_t runs = (columns + plan.readRecords - 1) / plan.readRecords;
  const auto threads = static_cast<unsigned>(std::min<std::uint64_t>(plan.threads, runs));
  const std::uint64_t share = (runs + threads - 1) / threads * plan.readRecords;
  const std::size_t width = block.width();
  const std::size_t bufferBytes = plan.readRecords * RecordBytes;
  if (!block.wholeRecords() && !buffers) buffers = LargeBuffer(plan.threads * bufferBytes);
  RunShared(threads, threads, [&](std::size_t part) {
    const std::uint64_t begin = part * share;
    const std::uint64_t end = std::min(columns, begin + share);
    for (std::uint64_t column = begin; column < end; column += plan.readRecords) {
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(plan.readRecords, end - column));
      const std::uint64_t record = firstRecord + block.firstColumn + column;
      if (block.wholeRecords()) {
        float* into = values.record(block, column);
        records.read(record, count, reinterpret_cast<std::byte*>(into));
        SinglesFromFileOrder(into, count * PixelCount);
        continue;
      }
      std::byte* buffer = buffers.get() + part * bufferBytes;
      records.read(record, count, buffer);
      for (std::size_t r = 0; r < count; ++r) {
        float* into = values.record(block, column + r);
        std::memcpy(into, buffer + r * RecordBytes + sizeof(float) * block.firstPixel,
                    width * sizeof(float));
        SinglesFromFileOrder(into, width);
      }
    }
  });
}

std::size_t PieceCapacity(const Piece& piece, const TableLayout& layout) {
  return (piece.startsLine ? layout.lineStartCapacity() : 0) +
         static_cast<std::size_t>(piece.to - piece.from) * layout.valueCapacity() +
         (piece.endsLine ? layout.lineEndCapacity() : 0);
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
    const std::size_t pieceBytes = PieceCapacity(piece, layout);
    if (batches.empty() || bytes + pieceBytes > plan.batchBytes) {
      batches.push_back(Batch{.firstPiece = i, .endPiece = i});
      bytes = 0;
    }
    bytes += pieceBytes;
    batches.back().endPiece = i + 1;
    batches.back().units += piece.to - piece.from + (piece.endsLine ? 1 : 0);
  }
}

// Formats batches on every thread while the calling one also writes the
// finished ones in order, so that writing overlaps formatting and no core
// waits for the writer. Batch b is formatted into slot b % slots once the
// writer is done with batch b - slots.
class Formatter {
public:
  Formatter(const Plan& plan, const TableLayout& layout)
      : plan_(plan), layout_(layout), texts_(plan.slots * plan.batchBytes), slots_(plan.slots) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      slots_[i].text = reinterpret_cast<char*>(texts_.get()) + i * plan.batchBytes;
    }
  }

  // Formats the batches on plan.threads threads, the calling one among
  // them, and writes them in order from the calling thread: when the next
  // batch to write is not ready, it formats one itself.
  void run(const Block& block, const BlockValues& values, const std::vector<Piece>& pieces,
           const std::vector<Batch>& batches, TextSink& out, Progress& progress) {
    const std::size_t slots = std::min(slots_.size(), batches.size());
    const auto helperCount = static_cast<unsigned>(
        std::min<std::size_t>(plan_.threads, batches.size()) - (batches.empty() ? 0 : 1));
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;     // the first batch no thread has taken
    std::size_t written = 0;  // batches written
    bool stop = false;
    std::exception_ptr failure;

    // Takes the next batch when its slot is free, formats it and marks it
    // ready; false when there is none to take or `wait` is false and its
    // slot is still taken.
    auto formatOne = [&](std::unique_lock<std::mutex>& lock, bool wait) {
      if (wait)
        changed.wait(lock,
                     [&] { return stop || next >= batches.size() || next < written + slots; });
      if (stop || next >= batches.size() || next >= written + slots) return false;
      const std::size_t b = next++;
      Slot& slot = slots_[b % slots];
      lock.unlock();
      const std::size_t size = Format(block, values, pieces, batches[b], slot.text);
      lock.lock();
      slot.size = size;
      slot.ready = true;
      changed.notify_all();
      return true;
    };
    auto help = [&] {
      std::unique_lock lock(mutex);
      try {
        while (formatOne(lock, true)) {
        }
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        if (!failure) failure = std::current_exception();
        stop = true;
        changed.notify_all();
      }
    };
    std::vector<std::thread> helpers;
    auto finish = [&] {
      {
        const std::lock_guard lock(mutex);
        stop = true;
      }
      changed.notify_all();
      for (std::thread& helper : helpers) helper.join();
    };

    try {
      for (unsigned i = 0; i < helperCount; ++i) helpers.emplace_back(help);
      for (std::size_t b = 0; b < batches.size(); ++b) {
        Slot& slot = slots_[b % slots];
        {
          std::unique_lock lock(mutex);
          while (!stop && !slot.ready) {
            if (!formatOne(lock, false)) changed.wait(lock);
          }
          if (!slot.ready) break;  // a helper failed
        }
        out.write(slot.text, slot.size);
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

private:
  struct Slot {
    char* text = nullptr;  // plan_.batchBytes characters
    std::size_t size = 0;
    bool ready = false;
  };

  // The values of a line lie a record apart, each on a cache line of its
  // own, and the next lines want the same cache lines. So up to GroupLines
  // lines are formatted side by side, each into a place of its own, a run of
  // records at a time while the run's cache lines are at hand; then the
  // lines are packed together.
  std::size_t Format(const Block& block, const BlockValues& values,
                     const std::vector<Piece>& pieces, const Batch& batch, char* text) const {
    constexpr std::size_t GroupLines = 16;
    constexpr std::uint64_t RunRecords = 64;
    char* end = text;
    for (std::size_t first = batch.firstPiece; first < batch.endPiece;) {
      const Piece& lead = pieces[first];
      std::size_t lines = 1;
      while (lines < GroupLines && first + lines < batch.endPiece &&
             pieces[first + lines].from == lead.from && pieces[first + lines].to == lead.to) {
        ++lines;
      }
      char* starts[GroupLines];
      char* outs[GroupLines];
      char* place = end;
      for (std::size_t g = 0; g < lines; ++g) {
        const Piece& piece = pieces[first + g];
        starts[g] = outs[g] = place;
        place += capacity(piece);
        if (piece.startsLine) outs[g] = layout_.writeLineStart(outs[g], piece.pixel);
      }
      const int lastPixel = pieces[first + lines - 1].pixel;
      for (std::uint64_t column = lead.from; column < lead.to; column += RunRecords) {
        const auto count = static_cast<std::size_t>(std::min(RunRecords, lead.to - column));
        // Records a page or more apart escape the hardware's prefetching: the
        // next run's cache lines are asked for while this run is formatted.
        const std::uint64_t next = column + RunRecords;
        for (std::uint64_t c = next; c < std::min(next + RunRecords, lead.to); ++c) {
          __builtin_prefetch(values.first(block, lead.pixel, c));
          __builtin_prefetch(values.first(block, lastPixel, c));
        }
        for (std::size_t g = 0; g < lines; ++g) {
          const int pixel = pieces[first + g].pixel;
          outs[g] = layout_.writeValues(outs[g], pixel, block.firstColumn + column,
                                        values.first(block, pixel, column), block.width(), count);
        }
      }
      for (std::size_t g = 0; g < lines; ++g) {
        const Piece& piece = pieces[first + g];
        if (piece.endsLine) outs[g] = layout_.writeLineEnd(outs[g], piece.pixel);
        const auto size = static_cast<std::size_t>(outs[g] - starts[g]);
        std::memmove(end, starts[g], size);
        end += size;
      }
      first += lines;
    }
    return static_cast<std::size_t>(end - text);
  }

  std::size_t capacity(const Piece& piece) const { return PieceCapacity(piece, layout_); }

  const Plan& plan_;
  const TableLayout& layout_;
  LargeBuffer texts_;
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

namespace {

// The texts of the singles this thread formatted lately. A line holds one
// pixel through a series, whose intensity wanders over some hundreds of
// counts: most of its values have been formatted a little earlier on the
// line, and copying the text is several times cheaper than making it again.
class RecentTexts {
public:
  // Texts made from here on use `decimalSeparator`.
  void use(char decimalSeparator) {
    if (decimalSeparator == separator_) return;
    entries_.fill(Entry{});
    separator_ = decimalSeparator;
  }

  // Writes the texts of `count` values `stride` apart; may write up to
  // kScientificTextCapacity characters for each whatever its text's length.
  char* write(char* out, const float* first, std::size_t stride, std::size_t count) {
    if (skip_ >= count) {
      skip_ -= count;
      for (std::size_t i = 0; i < count; ++i, first += stride) {
        out = WriteScientificText(out, *first, separator_);
      }
      return out;
    }
    skip_ = 0;
    std::size_t misses = 0;
    for (std::size_t i = 0; i < count; ++i, first += stride) out = write(out, *first, misses);
    // Values that seldom repeat are cheaper made afresh than looked up first;
    // a later run looks again.
    if (misses * 2 > count) skip_ = RunsWithout * count;
    return out;
  }

private:
  static constexpr std::size_t RunsWithout = 16;

  char* write(char* out, float value, std::size_t& misses) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    Entry& entry = entries_[(bits * 0x9E3779B1U) >> (32 - IndexBits)];
    if (entry.size == 0 || entry.bits != bits) {
      ++misses;
      char text[kScientificTextCapacity];
      const char* end = WriteScientificText(text, value, separator_);
      std::memcpy(entry.text, text + Blanks, sizeof entry.text);
      entry.bits = bits;
      entry.size = static_cast<std::uint8_t>(end - text - Blanks);
    }
    out[0] = ' ';
    out[1] = ' ';
    std::memcpy(out + Blanks, entry.text, sizeof entry.text);
    return out + Blanks + entry.size;
  }

  static constexpr int IndexBits = 12;
  // Every text starts with two blanks; an entry keeps what follows them, so
  // that it fills 16 bytes.
  static constexpr std::size_t Blanks = 2;
  struct Entry {
    char text[kScientificTextCapacity - Blanks] = {};
    std::uint8_t size = 0;  // 0: empty
    std::uint32_t bits = 0;
  };
  static_assert(sizeof(Entry) == 16);
  char separator_ = 0;
  std::size_t skip_ = 0;  // values to format without looking here first
  alignas(64) std::array<Entry, std::size_t{1} << IndexBits> entries_{};
};

}  // namespace

char* EpisodicTextLayout::writeValues(char* out, int /*pixel*/, std::uint64_t /*column*/,
                                      const float* first, std::size_t stride,
                                      std::size_t count) const {
  thread_local const auto recent = std::make_unique<RecentTexts>();
  recent->use(decimalSeparator_);
  return recent->write(out, first, stride, count);
}

char* EpisodicTextLayout::writeLineEnd(char* out, int /*pixel*/) const {
  *out++ = ' ';
  *out++ = '\r';
  *out++ = '\n';
  return out;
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
  LargeBuffer readBuffers;
  auto convert = [&](const Block& block) {
    Load(records, selection.first, block, plan, values, readBuffers);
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
