// moriven with the plain walk: every search starts at the block the index
// names and follows the links, keeping nothing between forms, so the
// benchmark can time the walk beside the chain map and compare outputs.
#include "app/run.h"
#include "dictionary/dictionary.h"

int main(int argc, char** argv) {
  moriven::DictionaryOptions options;
  options.search = moriven::BlockSearch::kIndexWalk;
  return moriven::RunMoriven(argc, argv, options);
}
