/*
 * Resets the walk stamps after the 32-bit walk counter wraps.
 */
#include "dictionary/chain_walker.h"

#include <algorithm>

namespace moriven {

void ChainWalker::ClearStamps() {
  std::fill(stamps_.begin(), stamps_.end(), 0);
  // Zero stays the mark of a block that no walk has reached.
  walk_ = 1;
}

}  // namespace moriven
