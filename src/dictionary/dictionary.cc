#include "dictionary/dictionary.h"

#include "dictionary/block_cache.h"
#include "dictionary/block_file.h"
#include "dictionary/block_locator.h"
#include "dictionary/registration.h"

#include <utility>

namespace moriven {

namespace {

std::unique_ptr<BlockLocator> MakeLocator(const BlockFile& file,
                                          BlockSearch search) {
  if (search == BlockSearch::kPlainWalk) {
    return std::make_unique<IndexLocator>(file);
  }
  return std::make_unique<ChainMapLocator>(file);
}

// The chain map's run keeps the blocks it wrote or read, within the
// cache's budget; the plain walk reads every block it visits.
std::size_t CacheCapacity(BlockSearch search) {
  return search == BlockSearch::kPlainWalk ? 0 : BlockCache::kDefaultCapacity;
}

// The dictionary of a run: its file, the index lookup and registration.
class OpenedDictionary : public Dictionary {
 public:
  OpenedDictionary(platform::File file, OutputSink* out, OutputSink* console,
                   bool OutputRedirected, const DictionaryOptions& options)
      : file_(std::move(file)),
        locator_(MakeLocator(file_, options.search)),
        cache_(file_.BlockSize(), CacheCapacity(options.search)),
        registrar_(file_, locator_.get(), &cache_, out, console,
                   OutputRedirected,
                   /*resume=*/options.search != BlockSearch::kPlainWalk) {}

  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view CurrentLine) override {
    registrar_.RegisterForm(entry, form, CurrentLine);
  }

  std::int32_t RegisteredCount() const override {
    return registrar_.RegisteredCount();
  }

 private:
  BlockFile file_;
  std::unique_ptr<BlockLocator> locator_;
  BlockCache cache_;
  Registrar registrar_;
};

}  // namespace

std::unique_ptr<Dictionary> Dictionary::Open(platform::File file,
                                             OutputSink* out,
                                             OutputSink* console,
                                             bool OutputRedirected,
                                             const DictionaryOptions& options) {
  return std::make_unique<OpenedDictionary>(std::move(file), out, console,
                                            OutputRedirected, options);
}

}  // namespace moriven
