#include "dictionary/index.h"

#include <algorithm>
#include <cstring>

#include "dictionary/layout.h"
#include "dictionary/reading_order.h"

namespace moriven {

namespace {

// An index entry byte: bits 0-3 tail length, bits 5-7 prefix length.
constexpr unsigned kIndexTailDivisor = 16;
constexpr unsigned kIndexPrefixDivisor = 32;

// Walks the index area byte by byte; reports the end of the area.
class IndexCursor {
 public:
  IndexCursor(std::span<const std::uint8_t> area, std::size_t offset)
      : area_(area), offset_(offset) {}

  bool AtEnd() const { return offset_ >= area_.size(); }
  std::uint8_t Current() const { return AtEnd() ? 0 : area_[offset_]; }
  // Moves one byte on; false past the area's end.
  bool Next() {
    if (!AtEnd()) ++offset_;
    return !AtEnd();
  }

 private:
  std::span<const std::uint8_t> area_;
  std::size_t offset_;
};

}  // namespace

std::vector<IndexNode> ParseIndex(std::span<const std::uint8_t> area,
                                  std::uint16_t index_entry_count, bool* cut) {
  std::vector<IndexNode> nodes;
  if (cut != nullptr) *cut = false;
  auto cut_off = [&] {
    if (cut != nullptr) *cut = true;
    return nodes;
  };
  IndexCursor cursor(area, kIndexOffset);
  if (cursor.AtEnd()) return cut_off();
  ReadingCode previous;
  std::uint8_t b = cursor.Current();
  while (b != 0 && nodes.size() < index_entry_count) {
    const unsigned tail = b % kIndexTailDivisor;
    const unsigned prefix = b / kIndexPrefixDivisor;
    IndexNode node;
    node.reading = previous;
    node.reading.truncate(prefix);
    for (unsigned i = 0; i < tail; ++i) {
      if (!cursor.Next()) return cut_off();
      node.reading.push_back(cursor.Current());
    }
    if (!cursor.Next()) return cut_off();  // the further byte, not kept
    node.block_number = static_cast<std::uint16_t>(nodes.size());
    previous = node.reading;
    nodes.push_back(node);
    if (nodes.size() == index_entry_count) break;
    // The next entry byte (0 ends the list) must lie within the area too.
    if (!cursor.Next()) return cut_off();
    b = cursor.Current();
  }
  return nodes;
}

std::uint16_t FindStartBlock(const std::vector<IndexNode>& index_nodes,
                             const ReadingCode& reading) {
  for (const IndexNode& node : index_nodes) {
    if (CompareReadings(reading, node.reading) <= 0) return node.block_number;
  }
  return 0;
}

}  // namespace moriven
