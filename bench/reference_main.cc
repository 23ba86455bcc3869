// moriven with the plain walk: every search starts at the block the index
// names and follows the links, keeping nothing between forms. Its own
// MakeRunLocator takes the place of the library's, so the benchmark can
// time the walk beside the chain map and compare their outputs.
#include <memory>

#include "app/run.h"
#include "dictionary/block_file.h"
#include "dictionary/dictionary.h"
#include "dictionary/registration.h"

namespace moriven {

std::unique_ptr<BlockLocator> MakeRunLocator(const BlockFile& file) {
  return std::make_unique<IndexLocator>(file);
}

}  // namespace moriven

int main(int argc, char** argv) { return moriven::RunMoriven(argc, argv); }
