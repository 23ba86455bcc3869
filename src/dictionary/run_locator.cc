/*
 * Makes a ChainMapLocator over the given file and hands it to the caller as a BlockLocator.
 */
#include <memory>

#include "dictionary/block_locator.h"
#include "dictionary/dictionary.h"

namespace moriven {

std::unique_ptr<BlockLocator> MakeRunLocator(const BlockFile& file) {
  return std::make_unique<ChainMapLocator>(file);
}

}  // namespace moriven
