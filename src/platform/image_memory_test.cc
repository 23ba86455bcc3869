#include "platform/image_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace moriven::platform {
namespace {

TEST(ImageMemory, ZeroedAndWritableThroughout) {
  constexpr std::size_t kBytes = (std::size_t{5} << 20) + 2048;
  ImageMemory memory(kBytes);
  ASSERT_NE(memory.data(), nullptr);
  EXPECT_EQ(memory.size(), kBytes);
  std::uint8_t* const end = memory.data() + kBytes;
  EXPECT_TRUE(std::all_of(memory.data(), memory.data() + 4096,
                          [](std::uint8_t byte) { return byte == 0; }));
  EXPECT_TRUE(std::all_of(end - 4096, end,
                          [](std::uint8_t byte) { return byte == 0; }));
  memory.data()[0] = 1;
  end[-1] = 2;
  EXPECT_EQ(memory.data()[0] + end[-1], 3);
}

}  // namespace
}  // namespace moriven::platform
