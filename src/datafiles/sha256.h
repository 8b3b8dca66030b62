#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// SHA-256 (FIPS 180-4): a fingerprint of the values a recording depended on,
// kept in its description so that a later reader can tell whether the dark
// or reference at hand is the one used.
namespace razezi {

class Sha256 {
public:
  Sha256();
  void add(std::span<const std::byte> bytes);
  // The digest of everything added; the object is spent after it.
  std::array<std::uint8_t, 32> finish();

private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t filled_ = 0;
  std::uint64_t length_ = 0;  // bytes added
};

// The digest of `bytes` as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::span<const std::byte> bytes);

}  // namespace razezi
