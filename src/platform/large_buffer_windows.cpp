#include <windows.h>

#include <new>

#include "platform/large_buffer.h"

namespace razezi {

// Large pages need a privilege an ordinary user lacks; the system's own
// allocation at least comes whole, without the heap's bookkeeping.
LargeBuffer::LargeBuffer(std::size_t bytes) : size_(Rounded(bytes)) {
  bytes_ = static_cast<std::byte*>(
      ::VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (bytes_ == nullptr) throw std::bad_alloc();
}

void LargeBuffer::release() noexcept {
  if (bytes_ != nullptr) ::VirtualFree(bytes_, 0, MEM_RELEASE);
}

}  // namespace razezi
