// Hand-built dictionary files for tests: the created header, then the
// given data blocks with their links and groups.
#ifndef MORIVEN_DICTIONARY_FILE_BUILDER_FOR_TEST_H_
#define MORIVEN_DICTIONARY_FILE_BUILDER_FOR_TEST_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dictionary/coding.h"
#include "dictionary/layout.h"

namespace moriven::testing_files {

using Bytes = std::vector<std::uint8_t>;

struct Block {
  std::uint16_t link;
  Bytes groups;  // from byte 4; the used length follows from them
};

// A reading group's bytes written out by hand: header (short, or long),
// stored codes and body; length is the whole group's.
inline Bytes GroupBytes(int length, int prefix, const Bytes& tail,
                        const Bytes& body, bool long_header) {
  const int t = static_cast<int>(tail.size());
  Bytes g;
  if (long_header) {
    g = {static_cast<std::uint8_t>(length % 256),
         static_cast<std::uint8_t>(4 * prefix + (length / 256) % 4),
         static_cast<std::uint8_t>(t + 32 * (length / 1024))};
  } else {
    g = {static_cast<std::uint8_t>(length + 32 * (t % 8)),
         static_cast<std::uint8_t>(0x80 + 4 * prefix + t / 8)};
  }
  g.insert(g.end(), tail.begin(), tail.end());
  g.insert(g.end(), body.begin(), body.end());
  return g;
}

// A dictionary file of the created header with the given data blocks;
// large: 2048-byte blocks, otherwise 1024-byte ones.
inline Bytes MakeFile(const std::vector<Block>& blocks, bool large = true) {
  BlockImage header;
  BlockImage unused;
  BuildEmptyDictionary(&header, &unused);
  const std::size_t size = large ? kLargeBlockSize : kSmallBlockSize;
  if (!large) {
    header[kOffsetLargeBlockFlag] = 0;
    EncodeFixed16(&header[kOffsetIndexAreaSize], kSmallBlockSize);
  }
  EncodeFixed16(&header[kOffsetDataBlockCount],
                static_cast<std::uint16_t>(blocks.size()));
  Bytes file(header.begin(), header.begin() + size);
  for (const Block& b : blocks) {
    Bytes image(size, 0);
    EncodeFixed16(&image[0], b.link);
    EncodeFixed16(&image[2], static_cast<std::uint16_t>(4 + b.groups.size()));
    std::copy(b.groups.begin(), b.groups.end(), image.begin() + 4);
    file.insert(file.end(), image.begin(), image.end());
  }
  return file;
}

}  // namespace moriven::testing_files

#endif  // MORIVEN_DICTIONARY_FILE_BUILDER_FOR_TEST_H_
