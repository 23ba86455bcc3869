#include "platform/image_memory.h"

#include <sys/mman.h>

#include <new>

namespace moriven::platform {

namespace {

// The huge page size of x86-64 and of most arm64 systems; elsewhere the
// alignment only costs a little address space.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

ImageMemory::ImageMemory(std::size_t bytes) : size_(bytes) {
  // One huge page more, so that the region can start on a huge page.
  mapped_size_ = bytes + kHugePage;
  mapping_ = ::mmap(nullptr, mapped_size_, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) {
    mapping_ = nullptr;
    throw std::bad_alloc();
  }
  const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
  data_ = reinterpret_cast<std::uint8_t*>((start + kHugePage - 1) &
                                          ~(kHugePage - 1));
#ifdef MADV_HUGEPAGE
  // Only advice: without huge pages the region works the same.
  (void)::madvise(data_, bytes, MADV_HUGEPAGE);
#endif
}

ImageMemory::~ImageMemory() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_size_);
}

}  // namespace moriven::platform
