// BlockFile: the dictionary file as numbered blocks, and its index.
//
// Knows nothing of what a block holds besides the header fields needed to
// open it and the used length it refuses to exceed. Failures end the run
// with a FatalError: a failed block read or write with its "### " message,
// a failed open with a run-time error.
#ifndef MORIVEN_DICTIONARY_BLOCK_FILE_H_
#define MORIVEN_DICTIONARY_BLOCK_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/layout.h"
#include "platform/file.h"
#include "text/bounded_text.h"

namespace moriven {

// One parsed index entry.
struct IndexNode {
  ReadingCode Reading;
  std::uint16_t BlockNumber = 0;  // the entry's ordinal: data block number
};

// Writes the empty dictionary through file, freshly created: 4096 bytes.
// A failed write is run-time error 101 (or the errno's number).
void CreateEmptyDictionary(const platform::File& file);

// -1, 0 or 1 as a sorts before, equal to or after b.
int CompareReadings(const ReadingCode& a, const ReadingCode& b);

// Stores length as the used length of image; a length above capacity ends
// the run with "### データの作成に失敗しました.".
void SetUsedLength(BlockImage* image, std::uint16_t length,
                   std::uint16_t BlockCapacity);

class BlockFile {
 public:
  // Reads the header of the dictionary at path, opens the block handle of
  // its block size and loads the index.
  explicit BlockFile(const std::string& path);
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  bool LargeBlocks() const { return LargeBlocks_; }
  std::uint16_t BlockCapacity() const { return BlockCapacity_; }
  std::uint16_t DataBlockBase() const { return DataBlockBase_; }
  std::uint16_t IndexEntryCount() const { return IndexEntryCount_; }
  // As read from the header at opening.
  std::uint16_t DataBlockCountAtOpen() const { return DataBlockCount_; }
  const std::vector<IndexNode>& IndexNodes() const { return IndexNodes_; }

  // The relative data block where the search for reading starts.
  std::uint16_t FindStartBlock(const ReadingCode& reading) const;

  // Absolute block numbers. A failed or short read ends the run with
  // "### ファイルが読めません"; with 1024-byte blocks the second half of
  // the image is zero.
  void ReadBlock(std::uint16_t n, BlockImage* image) const;
  // A data block whose used length exceeds BlockCapacity is refused with
  // "### データの作成に失敗しました"; a failed write ends the run with
  // "### ファイルの書きこみに失敗しました".
  void WriteBlock(std::uint16_t n, const BlockImage& image) const;

 private:
  void OpenDictionary(const std::string& path);
  void LoadIndex(const std::vector<BlockImage>& IndexImages);

  platform::File file_;
  bool LargeBlocks_ = true;
  std::uint16_t BlockCapacity_ = 2047;
  std::uint16_t DataBlockBase_ = 1;
  std::uint16_t IndexEntryCount_ = 0;
  std::uint16_t DataBlockCount_ = 0;
  std::vector<IndexNode> IndexNodes_;
};

}  // namespace moriven

#endif  // MORIVEN_DICTIONARY_BLOCK_FILE_H_
