#include "exact_reference.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace razezi::testing {
namespace {

// A non-negative decimal number: `digits` (most significant first, no
// leading zeros unless the value is zero) and `scale` digits of them after
// the point, so the value is digits × 10^-scale.
struct Decimal {
  std::string digits;
  int scale = 0;
};

std::string MultiplySmall(const std::string& digits, std::uint64_t factor) {
  std::string out(digits.size(), '0');
  std::uint64_t carry = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
    const std::uint64_t t = std::uint64_t(digits[i] - '0') * factor + carry;
    out[i] = char('0' + t % 10);
    carry = t / 10;
  }
  while (carry != 0) {
    out.insert(out.begin(), char('0' + carry % 10));
    carry /= 10;
  }
  const auto first = out.find_first_not_of('0');
  return first == std::string::npos ? "0" : out.substr(first);
}

// Adds one to the last digit; the string grows by a digit on a carry out.
std::string Increment(std::string digits) {
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) return "1" + digits;
  ++digits[i - 1];
  return digits;
}

// 2^e for every exponent a single can have, e = -149 .. 104.
const Decimal& PowerOfTwo(int e) {
  static const std::vector<Decimal> table = [] {
    std::vector<Decimal> t(254);
    Decimal d{"1", 0};
    for (int k = 0; k <= 104; ++k, d.digits = MultiplySmall(d.digits, 2))
      t[std::size_t(k + 149)] = d;
    d = {"5", 1};  // 2^-1
    for (int k = 1; k <= 149; ++k, d = {MultiplySmall(d.digits, 5), d.scale + 1})
      t[std::size_t(149 - k)] = d;
    return t;
  }();
  return table[std::size_t(e + 149)];
}

// The exact value of |value|, finite.
Decimal ExactMagnitude(float value) {
  int e = 0;
  const float fraction = std::frexp(std::fabs(value), &e);  // value = fraction × 2^e
  if (fraction == 0) return {"0", 0};
  auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 24));
  int exponent = e - 24;
  while (exponent < -149) {  // a subnormal: m has enough trailing zero bits
    m /= 2;
    ++exponent;
  }
  const Decimal& p = PowerOfTwo(exponent);
  return {MultiplySmall(p.digits, m), p.scale};
}

// Significant digits and the power of ten of the first one.
struct Significant {
  std::string digits;  // empty for zero
  int exponent = 0;
};

Significant EighteenDigitsOf(const Decimal& exact) {
  if (exact.digits == "0") return {};
  Significant s{exact.digits, int(exact.digits.size()) - exact.scale - 1};
  if (s.digits.size() > 18) {
    const std::string tail = s.digits.substr(18);
    s.digits.resize(18);
    const bool above =
        tail[0] > '5' || (tail[0] == '5' && tail.find_first_not_of('0', 1) != std::string::npos);
    const bool tie = tail[0] == '5' && !above;
    if (above || (tie && (s.digits[17] - '0') % 2 == 1)) s.digits = Increment(s.digits);
    if (s.digits.size() == 19) {
      s.digits.pop_back();
      ++s.exponent;
    }
  }
  s.digits.resize(18, '0');
  return s;
}

// Keeps `count` leading digits, half up on the first dropped one, and
// returns them; a carry out makes "10…0", which the caller renormalises.
std::string RoundToCount(const std::string& digits, std::size_t count) {
  std::string kept = digits.substr(0, count);
  if (count < digits.size() && digits[count] >= '5') kept = Increment(kept);
  return kept;
}

std::string PadLeft(std::string text, int width) {
  if (int(text.size()) < width) text.insert(0, std::size_t(width - int(text.size())), ' ');
  return text;
}

std::string ExponentLayout(int width, bool negative, Significant s) {
  const int w = std::max(width, 10);
  const std::size_t shown = w > 26 ? 18 : std::size_t(w - 8);
  if (s.digits.empty()) s.digits = std::string(18, '0');
  std::string kept = RoundToCount(s.digits, shown);
  if (kept.size() > shown) {
    kept.pop_back();
    ++s.exponent;
  }
  std::string exponent = std::to_string(std::abs(s.exponent));
  exponent.insert(0, 4 - exponent.size(), '0');
  return std::string(std::size_t(std::max(w - 26, 0)), ' ') + (negative ? "-" : " ") + kept[0] +
         "." + kept.substr(1) + "E" + (s.exponent < 0 ? "-" : "+") + exponent;
}

// The 18-digit value times 10^decimals, rounded half up to an integer, with
// the point put back `decimals` digits from the right.
std::string FixedLayout(int width, int decimals, bool negative, const Significant& s) {
  std::string scaled = "0";
  if (!s.digits.empty()) {
    const int shift = s.exponent - 17 + decimals;  // scaled = digits × 10^shift
    if (shift >= 0) {
      scaled = s.digits + std::string(std::size_t(shift), '0');
    } else if (-shift <= 18) {
      const std::size_t keep = std::size_t(18 + shift);
      scaled = keep == 0 ? (s.digits[0] >= '5' ? "1" : "0") : RoundToCount(s.digits, keep);
    }  // else below a tenth of the last place: zero
  }
  if (scaled.size() < std::size_t(decimals) + 1)
    scaled.insert(0, std::size_t(decimals) + 1 - scaled.size(), '0');
  std::string text = scaled.substr(0, scaled.size() - std::size_t(decimals));
  if (decimals > 0) text += "." + scaled.substr(scaled.size() - std::size_t(decimals));
  return PadLeft((negative ? "-" : "") + text, width);
}

}  // namespace

std::string ReferenceFixedText(int width, int decimals, float value) {
  if (std::isnan(value)) return PadLeft("Nan", width);
  if (std::isinf(value)) return PadLeft(value < 0 ? "-Inf" : "+Inf", width);
  const Significant s = EighteenDigitsOf(ExactMagnitude(value));
  const float magnitude = std::fabs(value);
  const bool outside =
      magnitude >= std::ldexp(1.0f, 119) || (magnitude != 0 && magnitude < std::ldexp(1.0f, -116));
  return decimals < 0 || outside ? ExponentLayout(width, value < 0, s)
                                 : FixedLayout(width, decimals, value < 0, s);
}

std::string ReferenceScientificText(float value, char decimalSeparator) {
  if (std::isnan(value)) return "  NAN";
  if (std::isinf(value)) return value < 0 ? "  -INF" : "  INF";
  Significant s = EighteenDigitsOf(ExactMagnitude(value));
  std::string kept = s.digits.empty() ? "0000" : RoundToCount(s.digits, 4);
  if (kept.size() > 4) {
    kept.pop_back();
    ++s.exponent;
  }
  std::string exponent = std::to_string(std::abs(s.exponent));
  exponent.insert(0, 3 - std::min<std::size_t>(3, exponent.size()), '0');
  return std::string("  ") + (value < 0 ? "-" : "") + kept[0] + decimalSeparator + kept.substr(1) +
         "E" + (s.exponent < 0 ? "-" : "+") + exponent;
}

}  // namespace razezi::testing
