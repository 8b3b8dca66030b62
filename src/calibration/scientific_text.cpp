#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "calibration/number_text.h"
#include "calibration/number_text_digits.h"
#include "platform/uint128.h"

// The scientific form is what a conversion file is made of, one text per
// value, so the usual value is made without the 18-digit working value: one
// multiplication by a power of ten gives the four digits and the fraction
// after them closely enough to round, except within a hair of a tie, where
// the working value decides as the rule says. Zero, subnormals, infinities
// and NaN take the working value's path too.
namespace razezi {
namespace {

using u128 = UInt128;

// floor(log10 2^b), exact for |b| < 1650.
constexpr int DecimalExponentOf(int binary) { return (binary * 78913) >> 18; }

constexpr u128 PowerOfFive(int n) {
  u128 p = 1;
  for (int i = 0; i < n; ++i) p *= 5;
  return p;
}

// ceil(10^k × 2^shift), known to lie below 2^64, and whether it is exact.
struct Power {
  std::uint64_t value;
  bool exact;
};

constexpr Power ScaledPowerOfTen(int k, int shift) {
  const u128 five = PowerOfFive(k < 0 ? -k : k);  // 5^48 < 2^112
  const int twos = k + shift;
  if (k >= 0 && twos >= 0) return {static_cast<std::uint64_t>(five << twos), true};
  if (k >= 0) {
    const u128 below = (u128{1} << -twos) - 1;
    return {static_cast<std::uint64_t>((five + below) >> -twos), (five & below) == 0};
  }
  // 2^twos / 5^-k with 0 < twos < 128: never a whole number.
  return {static_cast<std::uint64_t>(((u128{1} << twos) + five - 1) / five), false};
}

// The text is put together in machine words and stored a word at a time;
// the words are laid out for a little-endian machine.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint32_t Chars(char a, char b, char c, char d = 0) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// What follows the "E" for exponent e: "-045" to "+038".
constexpr std::uint32_t ExponentChars(int e) {
  const int a = e < 0 ? -e : e;
  return Chars(e < 0 ? '-' : '+', '0', static_cast<char>('0' + a / 10),
               static_cast<char>('0' + a % 10));
}

// A normal single x = m × 2^(b - 63), m its significand with the leading one
// at bit 63 and b = biased - 127, lies in [10^E0, 2 × 10^(E0 + 1)) for
// E0 = floor(log10 2^b). With the exponent E of its first digit after
// rounding, E0 or E0 + 1, the upper half of m × 10^(3 - E) × 2^(b + 33) is
// x × 10^(3 - E), from 999.5 to below 9999.5, with 32 bits of fraction.
constexpr int kFractionBits = 32;
constexpr std::uint64_t kOne = std::uint64_t{1} << kFractionBits;
constexpr std::uint64_t kHalf = kOne / 2;

struct Binade {
  // The least m of the binade that shows E0 + 1: x × 10^(3 - E0) from
  // 9999.5 on, which rounds to 10,000.
  std::uint64_t nextExponentFrom;
  std::array<std::uint64_t, 2> powers;     // ceil(10^(3 - E) × 2^(b + 33)) for E0, E0 + 1
  std::array<std::uint32_t, 2> exponents;  // ExponentChars of E0, E0 + 1
};

constexpr std::uint64_t Upper(std::uint64_t m, std::uint64_t power) {
  return static_cast<std::uint64_t>((u128{m} * power) >> 64);
}

// Of the bits of a single: the sign and the exponent are shifted out but
// the exponent's last bit, which the leading one replaces.
constexpr std::uint64_t Significand(std::uint32_t bits) {
  return std::uint64_t{bits} << 40 | std::uint64_t{1} << 63;
}

constexpr int kLowestBiased = 1, kHighestBiased = 254;

constexpr std::array<Power, 2> Powers(int biased) {
  const int b = biased - 127;
  const int e0 = DecimalExponentOf(b);
  return {ScaledPowerOfTen(3 - e0, b + 1 + kFractionBits),
          ScaledPowerOfTen(2 - e0, b + 1 + kFractionBits)};
}

// Indexed by the biased exponent; 0 and 255 take the other path.
constexpr auto kBinades = [] {
  std::array<Binade, 256> binades{};
  for (int biased = kLowestBiased; biased <= kHighestBiased; ++biased) {
    const int e0 = DecimalExponentOf(biased - 127);
    const std::array<Power, 2> powers = Powers(biased);
    Binade& binade = binades[static_cast<std::size_t>(biased)];
    binade.powers = {powers[0].value, powers[1].value};
    binade.exponents = {ExponentChars(e0), ExponentChars(e0 + 1)};
    // The scaled value is at most two units of its last bit off (see
    // below), far less than the spacing of singles, so this is exactly
    // where the singles that round to 10,000 begin.
    std::uint32_t low = 0, high = 1U << 23;  // the first mantissa that does, or none
    while (low < high) {
      const std::uint32_t mid = (low + high) / 2;
      if (Upper(Significand(mid), powers[0].value) >= 10'000 * kOne - kHalf) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    binade.nextExponentFrom = low == 1U << 23 ? ~std::uint64_t{0} : Significand(low);
  }
  return binades;
}();

// Each power exceeds the exact one by less than 1 and m is below 2^64, so
// the upper half of the product exceeds the exact scaled value by less than
// one unit of its last bit, and dropping the lower half takes away less than
// one. Each power gives from 999.5 to below 9999.5 over the part of the
// binade it serves.
static_assert([] {
  const std::uint64_t first = Significand(0), last = Significand(0x7F'FFFFu);
  const auto inRange = [](std::uint64_t m, std::uint64_t power) {
    const std::uint64_t v = Upper(m, power);
    return v >= 1'000 * kOne - kHalf && v < 10'000 * kOne - kHalf;
  };
  for (int biased = kLowestBiased; biased <= kHighestBiased; ++biased) {
    const Binade& binade = kBinades[static_cast<std::size_t>(biased)];
    const std::uint64_t split = binade.nextExponentFrom;
    const bool whole = split == ~std::uint64_t{0};
    const std::uint64_t lastOfFirst = whole ? last : split - (std::uint64_t{1} << 40);
    if (!inRange(first, binade.powers[0]) || !inRange(lastOfFirst, binade.powers[0])) return false;
    if (!whole && (!inRange(split, binade.powers[1]) || !inRange(last, binade.powers[1])))
      return false;
  }
  return true;
}());

// Whether the powers are exact, for the near ties.
constexpr auto kExactPowers = [] {
  std::array<std::array<bool, 2>, 256> exact{};
  for (int biased = kLowestBiased; biased <= kHighestBiased; ++biased) {
    const std::array<Power, 2> powers = Powers(biased);
    exact[static_cast<std::size_t>(biased)] = {powers[0].exact, powers[1].exact};
  }
  return exact;
}();

// Fractions this close to a half go to the working value: the scaled value
// may be up to two units off, and the working value rounds half a unit of
// 10^-14 (in the scaled value, 2^-15 of a unit) either way.
constexpr std::uint32_t kNearHalf = 4;

// The first digit, a zero byte for the separator, three digits and "E", of
// every four digits 0000 to 9999.
constexpr auto kDigitWords = [] {
  std::array<std::uint64_t, 10'000> t{};
  for (unsigned i = 0; i < t.size(); ++i) {
    t[i] = std::uint64_t{Chars(static_cast<char>('0' + i / 1000), 0,
                               static_cast<char>('0' + i / 100 % 10),
                               static_cast<char>('0' + i / 10 % 10))} |
           std::uint64_t{Chars(static_cast<char>('0' + i % 10), 'E', 0)} << 32;
  }
  return t;
}();

template <typename Word>
void Store(char* out, Word word) {
  std::memcpy(out, &word, sizeof word);
}

// `digits` 1000 to 9999, or 0 for zero; `exponent` as ExponentChars.
// `negative` 1 for a "-", else 0.
char* PutText(char* out, unsigned digits, std::uint32_t exponent, std::uint32_t negative,
              char decimalSeparator) {
  // "  -" whatever the sign; the digits start after the blanks, or after
  // the "-": the first digit, the separator, three digits and "E" in one
  // word, the exponent over the end of it in another.
  Store(out, Chars(' ', ' ', '-'));
  char* p = out + 2 + negative;
  Store(p, kDigitWords[digits] | std::uint64_t{static_cast<unsigned char>(decimalSeparator)} << 8);
  Store(p + 6, exponent);
  return p + 10;
}

char* PutSpecial(char* out, std::uint32_t bits) {
  const bool nan = (bits & 0x7FFF'FFFFu) > 0x7F80'0000u;
  const std::string_view text = nan ? "  NAN" : (bits >> 31) != 0 ? "  -INF" : "  INF";
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Every single the rule's way: the working value rounded half up at the
// fourth digit.
[[gnu::noinline]] char* WriteByWorkingValue(char* out, float value, char decimalSeparator) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t magnitude = bits & 0x7FFF'FFFFu;
  if (magnitude >= 0x7F80'0000u) return PutSpecial(out, bits);
  if (magnitude == 0) return PutText(out, 0, ExponentChars(0), 0, decimalSeparator);
  DecimalDigits d = EighteenDigits(value);
  RoundHalfUpAfter(d, 3);
  return PutText(out, static_cast<unsigned>(d.digits / 100'000'000'000'000ULL),
                 ExponentChars(d.exponent), bits >> 31, decimalSeparator);
}

// A normal single scaled to four digits before the point, with a half
// added: its digits are the integer part.
struct Scaled {
  std::uint64_t rounded;
  std::uint64_t lower;  // the product's lower half
  std::size_t next;     // 1 when E is E0 + 1
};

Scaled Scale(std::uint32_t bits, std::uint32_t biased) {
  const Binade& binade = kBinades[biased];
  const std::uint64_t m = Significand(bits);
  const std::size_t next = m >= binade.nextExponentFrom ? 1 : 0;
  const u128 product = u128{m} * binade.powers[next];
  return {static_cast<std::uint64_t>(product >> 64) + kHalf, static_cast<std::uint64_t>(product),
          next};
}

bool NearHalf(std::uint64_t rounded) {
  return static_cast<std::uint32_t>(rounded) + kNearHalf < 2 * kNearHalf;
}

// A normal single whose scaled value is near a tie: only a scaled value
// known to be exact tells a tie from a near one.
[[gnu::noinline]] char* WriteNearHalf(char* out, float value, char decimalSeparator) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t biased = bits >> 23 & 0xFF;
  const Scaled x = Scale(bits, biased);
  if (!kExactPowers[biased][x.next] || x.lower != 0) {
    return WriteByWorkingValue(out, value, decimalSeparator);
  }
  return PutText(out, static_cast<unsigned>(x.rounded >> kFractionBits),
                 kBinades[biased].exponents[x.next], bits >> 31, decimalSeparator);
}

// Inlined into the loop of a run of values, so that the next value's
// product is under way while this one's text is stored.
[[gnu::always_inline]] inline char* WriteText(char* out, float value, char decimalSeparator) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t biased = bits >> 23 & 0xFF;
  if (biased - kLowestBiased > kHighestBiased - kLowestBiased) [[unlikely]] {
    return WriteByWorkingValue(out, value, decimalSeparator);
  }
  const Scaled x = Scale(bits, biased);
  if (NearHalf(x.rounded)) [[unlikely]] {
    return WriteNearHalf(out, value, decimalSeparator);
  }
  return PutText(out, static_cast<unsigned>(x.rounded >> kFractionBits),
                 kBinades[biased].exponents[x.next], bits >> 31, decimalSeparator);
}

}  // namespace

char* WriteScientificText(char* out, float value, char decimalSeparator) {
  return WriteText(out, value, decimalSeparator);
}

char* WriteScientificTexts(char* out, const float* values, std::size_t count,
                           char decimalSeparator) {
  for (std::size_t i = 0; i < count; ++i) out = WriteText(out, values[i], decimalSeparator);
  return out;
}

std::string ScientificText(float value, char decimalSeparator) {
  char text[kScientificTextCapacity];
  return {text, WriteScientificText(text, value, decimalSeparator)};
}

}  // namespace razezi
