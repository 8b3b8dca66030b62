// Every one of the 2^32 bit patterns of a single through WriteScientificText,
// and through WriteScientificTexts in runs of consecutive patterns, with
// each decimal separator a conversion file is written with, against
// the straightforward formatter it replaced: the 18-digit working value
// rounded half up at the fourth digit. Prints the mismatches (the first few
// in full) and their count; exits 0 only when there are none.
//
//   scientific_text_exhaustive [threads]   (default: one per core)
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "calibration/number_text.h"
#include "calibration/number_text_digits.h"

namespace {

using namespace razezi;

// The formatter as it was: two blanks, the special texts, else the working
// value rounded at the fourth digit with the sign, "E", the exponent's sign
// and three exponent digits.
char* ReferenceScientificText(char* out, float value, char decimalSeparator) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t magnitude = bits & 0x7FFF'FFFFu;
  const bool nan = magnitude > 0x7F80'0000u;
  const bool negative = (bits >> 31) != 0 && magnitude != 0 && !nan;
  const auto put = [&out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  };
  put("  ");
  if (magnitude >= 0x7F80'0000u) {
    put(nan ? "NAN" : negative ? "-INF" : "INF");
    return out;
  }
  DecimalDigits d = EighteenDigits(value);
  RoundHalfUpAfter(d, 3);
  const auto lead = static_cast<unsigned>(d.digits / 100'000'000'000'000ULL);
  if (negative) *out++ = '-';
  *out++ = static_cast<char>('0' + lead / 1000);
  *out++ = decimalSeparator;
  *out++ = static_cast<char>('0' + lead / 100 % 10);
  *out++ = static_cast<char>('0' + lead / 10 % 10);
  *out++ = static_cast<char>('0' + lead % 10);
  *out++ = 'E';
  *out++ = d.exponent < 0 ? '-' : '+';
  const unsigned e = static_cast<unsigned>(d.exponent < 0 ? -d.exponent : d.exponent);
  *out++ = static_cast<char>('0' + e / 100);
  *out++ = static_cast<char>('0' + e / 10 % 10);
  *out++ = static_cast<char>('0' + e % 10);
  return out;
}

constexpr char kSeparators[] = {'.', ','};
constexpr int kShownMismatches = 20;
// Bit patterns formatted by one call of the form for a run of values.
constexpr std::size_t kRun = 256;

}  // namespace

int main(int argc, char** argv) {
  const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1]))
                                    : std::max(1U, std::thread::hardware_concurrency());
  constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
  constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex printing;
  const auto start = std::chrono::steady_clock::now();

  const auto show = [&](std::uint64_t bits, char separator, std::string_view ours,
                        std::string_view reference) {
    if (mismatches.fetch_add(1) >= kShownMismatches) return;
    const std::lock_guard lock(printing);
    std::printf("0x%08llx '%c': \"%.*s\" but before \"%.*s\"\n",
                static_cast<unsigned long long>(bits), separator, static_cast<int>(ours.size()),
                ours.data(), static_cast<int>(reference.size()), reference.data());
  };
  auto work = [&] {
    std::uint64_t found = 0;
    for (std::uint64_t first = next.fetch_add(kChunk); first < kPatterns;
         first = next.fetch_add(kChunk)) {
      for (std::uint64_t run = first; run < first + kChunk; run += kRun) {
        float values[kRun];
        for (std::size_t i = 0; i < kRun; ++i) {
          values[i] = std::bit_cast<float>(static_cast<std::uint32_t>(run + i));
        }
        for (const char separator : kSeparators) {
          char texts[kRun * kScientificTextCapacity];
          const std::string_view all(texts, WriteScientificTexts(texts, values, kRun, separator));
          std::size_t at = 0;
          bool runMatches = true;
          for (std::size_t i = 0; i < kRun; ++i) {
            char ours[kScientificTextCapacity];
            char reference[kScientificTextCapacity];
            const std::string_view a(ours, WriteScientificText(ours, values[i], separator));
            const std::string_view r(reference,
                                     ReferenceScientificText(reference, values[i], separator));
            runMatches = runMatches && at <= all.size() && all.substr(at, r.size()) == r;
            at += r.size();
            if (a == r) continue;
            show(run + i, separator, a, r);
            ++found;
          }
          if (runMatches && at == all.size()) continue;
          show(run, separator, "(a run from here)", all);
          ++found;
        }
      }
    }
    return found;
  };
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();

  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf(
      "%llu bit patterns x %zu separators compared in %.0f s on %u threads: %llu mismatches\n",
      static_cast<unsigned long long>(kPatterns), std::size(kSeparators), took.count(), threads,
      static_cast<unsigned long long>(mismatches.load()));
  return mismatches.load() == 0 ? 0 : 1;
}
