#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "platform/large_buffer.h"

namespace razezi {

LargeBuffer::LargeBuffer(std::size_t bytes) : size_(Rounded(bytes)) {
  bytes_ = static_cast<std::byte*>(std::aligned_alloc(HugePage, size_));
  if (bytes_ == nullptr) throw std::bad_alloc();
  // Only advice: small pages serve as well, more slowly.
  ::madvise(bytes_, size_, MADV_HUGEPAGE);
}

void LargeBuffer::release() noexcept { std::free(bytes_); }

}  // namespace razezi
