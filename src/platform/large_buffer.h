#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

namespace razezi {

// Memory in pages of 2 MiB where the system has them: a page fault costs
// as much as formatting a few thousand values, and a large block has tens of
// thousands of small pages. Not initialised. Raises std::bad_alloc.
class LargeBuffer {
public:
  LargeBuffer() = default;
  explicit LargeBuffer(std::size_t bytes);
  ~LargeBuffer() { release(); }
  LargeBuffer(LargeBuffer&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  LargeBuffer& operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
      release();
      bytes_ = std::exchange(other.bytes_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  std::byte* get() const { return bytes_; }
  explicit operator bool() const { return bytes_ != nullptr; }

private:
  static constexpr std::size_t HugePage = std::size_t{2} << 20;
  static std::size_t Rounded(std::size_t bytes) {
    return (std::max<std::size_t>(bytes, 1) + HugePage - 1) / HugePage * HugePage;
  }
  void release() noexcept;

  std::byte* bytes_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace razezi
