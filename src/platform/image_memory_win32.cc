#include "platform/image_memory.h"

#include <windows.h>

#include <new>

namespace moriven::platform {

ImageMemory::ImageMemory(std::size_t bytes) : size_(bytes) {
  // Committed pages are zero and get memory when first touched.
  mapping_ =
      ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapping_ == nullptr) throw std::bad_alloc();
  mapped_size_ = bytes;
  data_ = static_cast<std::uint8_t*>(mapping_);
}

ImageMemory::~ImageMemory() {
  if (mapping_ != nullptr) ::VirtualFree(mapping_, 0, MEM_RELEASE);
}

}  // namespace moriven::platform
