#include "datafiles/episodic_converter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <thread>

#include "calibration/number_text.h"
#include "datafiles/episodic_format.h"
#include "datafiles/transpose.h"
#include "platform/large_buffer.h"

namespace razezi::episodic {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;
// Records read at once (525 KB): few system calls, and small enough to stay
// in the core's cache while they are turned around into lines.
constexpr std::size_t MostReadRecords = 64;
// Singles in a line of the cache. The block's lines start on lines of the
// cache, and records are read this many at a time where the budget allows,
// so that turning records around fills whole lines of the cache, which go
// to memory without being fetched first.
constexpr std::uint64_t CacheLineSingles = 16;

std::uint64_t PaddedLine(std::uint64_t values) {
  return (values + CacheLineSingles - 1) / CacheLineSingles * CacheLineSingles;
}

// Text handed to the sink at once: small enough to be still in the cache of
// the core that formatted it when it is written, where a larger one would
// go out to memory and back (about 8 % more processor time on two threads
// with 4 MiB). A line of a long recording goes out in several pieces.
constexpr std::size_t MostBatchBytes = MiB / 2;

// How the budget is spent.
struct Plan {
  unsigned threads = 1;            // the calling thread and its helpers
  std::size_t slots = 1;           // batches formatted ahead of the writer
  std::size_t batchBytes = 0;      // text of a batch at most
  std::size_t valuesPerPiece = 1;  // values of a line written as one piece
  std::size_t readRecords = 1;     // records per read, by each thread
  std::uint64_t heldValues = 1;    // values held for a block
};

// The most characters a piece of text takes in any of the tables: the
// batches are cut by them, so that every table's text of a batch fits.
struct Capacities {
  std::size_t lineStart = 0, value = 0, lineEnd = 0;
};

Capacities WidestOf(std::span<const TableOutput> tables) {
  Capacities widest;
  for (const TableOutput& table : tables) {
    widest.lineStart = std::max(widest.lineStart, table.layout->lineStartCapacity());
    widest.value = std::max(widest.value, table.layout->valueCapacity());
    widest.lineEnd = std::max(widest.lineEnd, table.layout->lineEndCapacity());
  }
  return widest;
}

Plan MakePlan(const ConverterOptions& options, const Capacities& layout, std::size_t tables,
              std::uint64_t lineValues) {
  Plan plan;
  plan.threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
  plan.threads = std::max(plan.threads, 1U);
  // Alone, a thread formats a batch and writes it; with helpers, each
  // thread keeps one in hand and one ready while the writer writes.
  plan.slots = plan.threads == 1 ? 1 : 2 * std::size_t{plan.threads} + 1;
  const std::size_t budget = options.memoryBudget;
  plan.readRecords =
      std::clamp<std::size_t>(budget / 16 / plan.threads / RecordBytes, 1, MostReadRecords);
  if (plan.readRecords >= CacheLineSingles) {
    plan.readRecords -= plan.readRecords % CacheLineSingles;
  }
  const std::size_t lineBytes = layout.lineStart + layout.lineEnd;
  plan.batchBytes = std::max(lineBytes + layout.value,
                             std::min(budget / 4 / plan.slots / tables, MostBatchBytes));
  plan.valuesPerPiece = (plan.batchBytes - lineBytes) / layout.value;
  const std::size_t fixed =
      tables * plan.slots * plan.batchBytes + plan.threads * plan.readRecords * RecordBytes;
  // A whole number of lines of the cache: a part of a line that long then
  // fits with its line's padding.
  const std::uint64_t spare = (budget > fixed ? budget - fixed : 0) / sizeof(float);
  plan.heldValues = std::clamp<std::uint64_t>(
      spare / CacheLineSingles * CacheLineSingles, CacheLineSingles,
      std::max<std::uint64_t>(CacheLineSingles, PaddedLine(lineValues) * PixelCount));
  return plan;
}

// Pixels firstPixel to endPixel - 1 of the columns firstColumn to
// endColumn - 1: whole lines of several pixels or, where one line alone does
// not fit, a part of the line of one pixel.
struct Block {
  int firstPixel = 0, endPixel = 0;
  std::uint64_t firstColumn = 0, endColumn = 0;

  std::uint64_t columns() const { return endColumn - firstColumn; }
  // Singles from the start of one of the block's lines to the next's.
  std::uint64_t stride() const { return PaddedLine(columns()); }
  std::size_t width() const { return static_cast<std::size_t>(endPixel - firstPixel); }
};

// The table's first block: as many whole lines as the plan holds, else the
// start of line 0.
Block FirstBlock(std::uint64_t lineValues, const Plan& plan) {
  if (PaddedLine(lineValues) > plan.heldValues) {
    return Block{.firstPixel = 0, .endPixel = 1, .firstColumn = 0, .endColumn = plan.heldValues};
  }
  const int width = lineValues == 0 ? PixelCount
                                    : static_cast<int>(std::min<std::uint64_t>(
                                          PixelCount, plan.heldValues / PaddedLine(lineValues)));
  return Block{.firstPixel = 0, .endPixel = width, .firstColumn = 0, .endColumn = lineValues};
}

// Moves `block` on to the next one in the table's order; false after the
// last.
bool NextBlock(Block& block, std::uint64_t lineValues, const Plan& plan) {
  if (block.endColumn < lineValues) {
    block.firstColumn = block.endColumn;
    block.endColumn = std::min(lineValues, block.firstColumn + plan.heldValues);
    return true;
  }
  if (block.endPixel == PixelCount) return false;
  const int width = block.endPixel - block.firstPixel;
  block.firstPixel = block.endPixel;
  block.endPixel = std::min(block.firstPixel + width, PixelCount);
  block.firstColumn = 0;
  block.endColumn = std::min(lineValues, plan.heldValues);
  return true;
}

// The values of a block as the table has them: line by line, the values of
// a line one after the other. The records are turned around as they are
// read, so that formatting reads its values in the order of memory, where
// the processor fetches them ahead unasked.
class BlockValues {
public:
  explicit BlockValues(std::uint64_t capacity)
      : buffer_(static_cast<std::size_t>(capacity) * sizeof(float)) {}

  // The block's values of the line of `pixel`.
  float* line(const Block& block, int pixel) const {
    return reinterpret_cast<float*>(buffer_.get()) +
           static_cast<std::size_t>(pixel - block.firstPixel) * block.stride();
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

// Consecutive pieces, formatted by one thread into one buffer for each
// table.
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

std::size_t PieceCapacity(const Piece& piece, const Capacities& layout) {
  return (piece.startsLine ? layout.lineStart : 0) +
         static_cast<std::size_t>(piece.to - piece.from) * layout.value +
         (piece.endsLine ? layout.lineEnd : 0);
}

// The block's lines cut into pieces, and the pieces grouped into batches of
// at most plan.batchBytes characters.
void Cut(const Block& block, std::uint64_t lineValues, const Plan& plan, const Capacities& layout,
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

// The threads of a conversion. Helpers read each block's records and format
// its batches, while the calling thread writes the batches in order as they
// are finished, so that the output flows while the other cores format; when
// the next batch is not ready it reads or formats too, so that no core idles
// on a machine with as many cores as threads. The records of a block are read
// as soon as the batches of the one before are all formatted, while the
// writer still writes them. Batch g, counted through the whole table, is
// formatted into slot g % slots once batch g - slots is written.
class Pipeline {
public:
  Pipeline(const RecordReader& records, const Selection& selection, const Plan& plan,
           std::span<const TableOutput> tables, const Capacities& widest,
           const RecordTransforms* transforms)
      : records_(records),
        selection_(selection),
        plan_(plan),
        tables_(tables),
        widest_(widest),
        values_(plan.heldValues),
        texts_(plan.slots * tables.size() * plan.batchBytes),
        slots_(plan.slots),
        workers_(plan.threads),
        block_(FirstBlock(selection.count, plan)) {
    char* const texts = reinterpret_cast<char*>(texts_.get());
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      for (std::size_t t = 0; t < tables.size(); ++t) {
        slots_[i].text.push_back(texts + (i * tables.size() + t) * plan.batchBytes);
      }
      slots_[i].size.resize(tables.size());
    }
    for (Worker& worker : workers_) {
      for (const TableOutput& table : tables) worker.writers.push_back(table.layout->valueWriter());
      if (transforms != nullptr) worker.transform = transforms->transform();
    }
    begin();
  }

  void run(Progress& progress) {
    std::vector<std::thread> helpers;
    auto finish = [&] {
      {
        const std::lock_guard lock(mutex_);
        stop_ = true;
      }
      changed_.notify_all();
      for (std::thread& helper : helpers) helper.join();
    };
    try {
      for (std::size_t i = 1; i < workers_.size(); ++i) {
        helpers.emplace_back([this, &worker = workers_[i]] { help(worker); });
      }
      for (std::uint64_t g = 0;; ++g) {
        Slot& slot = slots_[g % slots_.size()];
        {
          std::unique_lock lock(mutex_);
          while (!stop_ && !slot.ready && !(stage_ == Stage::Done && g == base_)) {
            if (!step(lock, workers_.front())) changed_.wait(lock);
          }
          if (!slot.ready) break;  // the table is whole, or a helper failed
        }
        for (std::size_t t = 0; t < tables_.size(); ++t) {
          tables_[t].out->write(slot.text[t], slot.size[t]);
        }
        progress.add(slot.units);
        {
          const std::lock_guard lock(mutex_);
          slot.ready = false;
          written_ = g + 1;
        }
        changed_.notify_all();
      }
    } catch (...) {
      finish();
      throw;
    }
    finish();
    if (failure_) std::rethrow_exception(failure_);
  }

private:
  enum class Stage { Reading, Formatting, Done };
  struct Slot {
    std::vector<char*> text;  // plan_.batchBytes characters for each table
    std::vector<std::size_t> size;
    std::uint64_t units = 0;
    bool ready = false;
  };
  // What a thread that reads and formats keeps for itself.
  struct Worker {
    std::vector<std::unique_ptr<ValueWriter>> writers;  // one for each table
    std::unique_ptr<RecordTransform> transform;  // none for a table of the records as they are
    LargeBuffer records;                         // records read, before they are turned around
  };

  void help(Worker& worker) {
    std::unique_lock lock(mutex_);
    try {
      while (!stop_ && stage_ != Stage::Done) {
        if (!step(lock, worker)) changed_.wait(lock);
      }
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      if (!failure_) failure_ = std::current_exception();
      stop_ = true;
      changed_.notify_all();
    }
  }

  // Reads a run of the block's records or formats a batch, unlocked while it
  // works; false when there is nothing it may do now. Neither the block nor
  // its batches change until every batch is formatted.
  bool step(std::unique_lock<std::mutex>& lock, Worker& worker) {
    if (stage_ == Stage::Reading && nextRun_ < runs_) {
      const std::uint64_t run = nextRun_++;
      lock.unlock();
      read(run, worker);
      lock.lock();
      if (++runsRead_ == runs_) {
        stage_ = Stage::Formatting;
        changed_.notify_all();
      }
      return true;
    }
    if (stage_ == Stage::Formatting && nextBatch_ < batches_.size() &&
        base_ + nextBatch_ < written_ + slots_.size()) {
      const std::size_t b = nextBatch_++;
      Slot& slot = slots_[(base_ + b) % slots_.size()];
      lock.unlock();
      for (std::size_t t = 0; t < tables_.size(); ++t) {
        slot.size[t] = Format(*tables_[t].layout, block_, values_, pieces_, batches_[b],
                              *worker.writers[t], slot.text[t]);
      }
      lock.lock();
      slot.units = batches_[b].units;
      slot.ready = true;
      if (++batchesFormatted_ == batches_.size()) {
        base_ += batches_.size();
        if (NextBlock(block_, selection_.count, plan_)) {
          begin();
        } else {
          stage_ = Stage::Done;
        }
      }
      changed_.notify_all();
      return true;
    }
    return false;
  }

  // Cuts the block into batches and sets its records to be read.
  void begin() {
    Cut(block_, selection_.count, plan_, widest_, pieces_, batches_);
    nextBatch_ = batchesFormatted_ = 0;
    runs_ = (block_.columns() + plan_.readRecords - 1) / plan_.readRecords;
    nextRun_ = runsRead_ = 0;
    stage_ = runs_ == 0 ? Stage::Formatting : Stage::Reading;
  }

  // Reads run `run` of the block's records into the worker's buffer, and
  // turns them around into the block's lines.
  void read(std::uint64_t run, Worker& worker) const {
    const Block& block = block_;
    const std::uint64_t column = run * plan_.readRecords;
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(plan_.readRecords, block.columns() - column));
    if (!worker.records) worker.records = LargeBuffer(plan_.readRecords * RecordBytes);
    const std::uint64_t first = selection_.first + block.firstColumn + column;
    records_.read(first, count, worker.records.get());
    auto* const singles = reinterpret_cast<float*>(worker.records.get());
    SinglesFromFileOrder(singles, count * PixelCount);
    if (worker.transform) {
      for (std::size_t r = 0; r < count; ++r) {
        worker.transform->apply(singles + r * PixelCount, first + r);
      }
    }
    Transpose(singles + block.firstPixel, count, block.width(), PixelCount,
              values_.line(block, block.firstPixel) + column,
              static_cast<std::size_t>(block.stride()));
  }

  // Formats the pieces of `batch` of the table of `layout` one after the
  // other into `text`.
  static std::size_t Format(const TableLayout& layout, const Block& block,
                            const BlockValues& values, const std::vector<Piece>& pieces,
                            const Batch& batch, ValueWriter& writer, char* text) {
    char* out = text;
    for (std::size_t i = batch.firstPiece; i < batch.endPiece; ++i) {
      const Piece& piece = pieces[i];
      if (piece.startsLine) out = layout.writeLineStart(out, piece.pixel);
      out = writer.writeValues(out, piece.pixel, block.firstColumn + piece.from,
                               values.line(block, piece.pixel) + piece.from,
                               static_cast<std::size_t>(piece.to - piece.from));
      if (piece.endsLine) out = layout.writeLineEnd(out, piece.pixel);
    }
    return static_cast<std::size_t>(out - text);
  }

  const RecordReader& records_;
  const Selection& selection_;
  const Plan& plan_;
  std::span<const TableOutput> tables_;
  Capacities widest_;
  const BlockValues values_;
  LargeBuffer texts_;
  std::vector<Slot> slots_;
  std::vector<Worker> workers_;  // the calling thread's, then one for each helper

  std::mutex mutex_;
  std::condition_variable changed_;
  // The block at hand: its batches, and how far its reading and formatting
  // have come.
  Block block_;
  std::vector<Piece> pieces_;
  std::vector<Batch> batches_;
  Stage stage_ = Stage::Reading;
  std::uint64_t runs_ = 0, nextRun_ = 0, runsRead_ = 0;
  std::size_t nextBatch_ = 0, batchesFormatted_ = 0;
  std::uint64_t base_ = 0;     // batches of the blocks before, counted through the table
  std::uint64_t written_ = 0;  // batches written
  bool stop_ = false;
  std::exception_ptr failure_;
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

// Remembers the texts of the singles it formatted lately. A line holds one
// pixel through a series, whose intensity wanders over some hundreds of
// counts: most of its values have been formatted a little earlier on the
// line, and copying the text is several times cheaper than making it again.
class RecentTexts final : public ValueWriter {
public:
  // Every entry starts as zero's, so that an entry always holds the text of
  // its bits and a look-up has only them to compare.
  explicit RecentTexts(char decimalSeparator) : separator_(decimalSeparator) {
    Entry zero;
    make(zero, 0.0F);
    entries_.fill(zero);
  }

  // May write up to kScientificTextCapacity characters for each value
  // whatever its text's length.
  char* writeValues(char* out, int /*pixel*/, std::uint64_t /*column*/, const float* values,
                    std::size_t count) override {
    if (skip_ >= count) {
      skip_ -= count;
      return WriteScientificTexts(out, values, count, separator_);
    }
    skip_ = 0;
    std::size_t misses = 0;
    for (std::size_t i = 0; i < count; ++i) out = write(out, values[i], misses);
    // Values that seldom repeat are cheaper made afresh than looked up first;
    // a later run looks again.
    if (misses * 2 > count) skip_ = RunsWithout * count;
    return out;
  }

private:
  static constexpr std::size_t RunsWithout = 16;
  static constexpr int IndexBits = 12;
  // Every text starts with two blanks; an entry keeps what follows them, so
  // that it fills 16 bytes, and aligned so, one cache line holds four whole
  // entries (no more alignment than any allocation gives).
  static constexpr std::size_t Blanks = 2;
  struct alignas(16) Entry {
    char text[kScientificTextCapacity - Blanks];
    std::uint8_t size;
    std::uint32_t bits;
  };
  static_assert(sizeof(Entry) == 16);

  char* write(char* out, float value, std::size_t& misses) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    Entry& entry = entries_[Index(value, bits)];
    if (entry.bits != bits) {
      ++misses;
      make(entry, value);
    }
    out[0] = ' ';
    out[1] = ' ';
    std::memcpy(out + Blanks, entry.text, sizeof entry.text);
    return out + Blanks + entry.size;
  }

  void make(Entry& entry, float value) const {
    char text[kScientificTextCapacity];
    const char* end = WriteScientificText(text, value, separator_);
    std::memcpy(entry.text, text + Blanks, sizeof entry.text);
    entry.bits = std::bit_cast<std::uint32_t>(value);
    entry.size = static_cast<std::uint8_t>(end - text - Blanks);
  }

  // A whole number has the entry of its low bits: the counts of a 12-bit
  // converter have one each, and the few hundred counts a line wanders over
  // never share one. Other values are spread by a hash of their bits.
  static std::size_t Index(float value, std::uint32_t bits) {
    constexpr std::size_t Mask = (std::size_t{1} << IndexBits) - 1;
    if ((bits & 0x7FFFFFFFU) < std::bit_cast<std::uint32_t>(0x1p31F)) {  // |value| < 2^31
      const auto whole = static_cast<std::int32_t>(value);
      if (std::bit_cast<std::uint32_t>(static_cast<float>(whole)) == bits) {
        return static_cast<std::uint32_t>(whole) & Mask;
      }
    }
    return (bits * 0x9E3779B1U) >> (32 - IndexBits);
  }

  char separator_;
  std::size_t skip_ = 0;  // values to format without looking here first
  std::array<Entry, std::size_t{1} << IndexBits> entries_;
};
// Made by plain operator new: the entries need no more alignment than it
// gives, and over-aligned memory goes back through a runtime's separate
// routine for it.
static_assert(alignof(RecentTexts) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

}  // namespace

std::unique_ptr<ValueWriter> EpisodicTextLayout::valueWriter() const {
  return std::make_unique<RecentTexts>(decimalSeparator_);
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
  const TableOutput table{.layout = &layout, .out = &out};
  ConvertRecords(records, selection, std::span(&table, 1), options, progress);
}

void ConvertRecords(const RecordReader& records, const Selection& selection,
                    std::span<const TableOutput> tables, const ConverterOptions& options,
                    ProgressReporter* progress) {
  const Capacities widest = WidestOf(tables);
  const Plan plan = MakePlan(options, widest, tables.size(), selection.count);
  Progress done(progress, PixelCount * (selection.count + 1));
  Pipeline(records, selection, plan, tables, widest, options.transforms).run(done);
}

}  // namespace razezi::episodic
