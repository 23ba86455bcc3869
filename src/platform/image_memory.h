// ImageMemory: one zeroed region for many block images, in huge pages
// where the system gives them.
//
// A cache that holds tens of thousands of 2 KiB images spends less on
// page faults and address translation when they lie in one region of
// large pages than when each is allocated apart.
#ifndef MORIVEN_PLATFORM_IMAGE_MEMORY_H_
#define MORIVEN_PLATFORM_IMAGE_MEMORY_H_

#include <cstddef>
#include <cstdint>

namespace moriven::platform {

class ImageMemory {
 public:
  // bytes of zeroed memory, reserved now and given pages as they are
  // first touched; throws std::bad_alloc when the system has none.
  explicit ImageMemory(std::size_t bytes);
  ~ImageMemory();
  ImageMemory(const ImageMemory&) = delete;
  ImageMemory& operator=(const ImageMemory&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void* mapping_ = nullptr;
  std::size_t mapped_size_ = 0;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace moriven::platform

#endif  // MORIVEN_PLATFORM_IMAGE_MEMORY_H_
