#include "dictionary/dictionary.h"

#include "dictionary/block_cache.h"
#include "dictionary/block_file.h"
#include "dictionary/block_locator.h"
#include "dictionary/checked_chain.h"
#include "dictionary/compaction.h"
#include "dictionary/layout.h"
#include "dictionary/registration.h"
#include "dictionary/removal.h"

#include <optional>
#include <utility>

#include "base/dictionary_failure.h"
#include "base/fatal_error.h"

namespace moriven {

static_assert(kDefaultCacheBlocks * kBlockImageSize == 48 * 1024 * 1024);

namespace {

// The end of a run on a damaged dictionary: where the damage lies, as
// registration reports a damaged group, when it lies in a data block.
FatalError DamageFound(const CheckReport& report) {
  if (report.kind == FaultKind::kUnreadable) {
    return ReadFailed(platform::FileError{});
  }
  if (report.block) {
    return FatalError::Dictionary(DictionaryFailure::DamagedAt(
        *report.block, static_cast<std::uint16_t>(report.offset)));
  }
  return FatalError::Dictionary({DictionaryFailure::Kind::kDamaged});
}

// What the check of an existing dictionary learns of its chain; nothing
// for a dictionary the run has just made.
std::optional<ChainLayout> CheckExisting(const BlockFile& file,
                                         const DictionaryOptions& options) {
  if (!options.existing) return std::nullopt;
  ChainLayout layout;
  const CheckReport report = CheckDictionaryFile(file.file(), &layout);
  if (report.status() == CheckStatus::kDamaged) throw DamageFound(report);
  return layout;
}

// The same, with the blocks beside the chain given back first: the run
// then works on the chain numbered afresh (compaction.h), and its new
// blocks follow the chain's.
std::optional<ChainLayout> CheckAndCompact(BlockFile* file,
                                           const DictionaryOptions& options) {
  std::optional<ChainLayout> layout = CheckExisting(*file, options);
  if (layout &&
      HoldsUnusedSpace(*file, file->DataBlockCountAtOpen(), layout->chain)) {
    BlockCache nothing_kept(file->BlockSize(), 0, file);
    CompactChain(file, &nothing_kept, &layout->chain);
    layout->used_block_count = static_cast<std::uint16_t>(layout->chain.size());
  }
  return layout;
}

// The chain map: from the check's walk for a file that was there, from the
// file itself for one the run has just made.
std::unique_ptr<BlockLocator> MakeLocator(
    const BlockFile& file, const std::optional<ChainLayout>& layout) {
  if (layout) {
    return std::make_unique<ChainMapLocator>(
        file.IndexNodes(), file.BlockCapacity(), layout->chain);
  }
  return std::make_unique<ChainMapLocator>(file);
}

// The signature an existing file needs before anything of it is read as
// a dictionary.
void CheckSignature(const platform::RandomAccessFile& file,
                    const DictionaryOptions& options) {
  if (!options.existing) return;
  const std::optional<bool> signature = HasDictionarySignature(file);
  if (!signature) throw ReadFailed(platform::FileError{});
  if (!*signature) {
    throw FatalError::Dictionary({DictionaryFailure::Kind::kNotDictionary});
  }
}

// New blocks are numbered after the chain's (compacted when it held
// unused space).
std::optional<std::uint16_t> UsedBlocks(
    const std::optional<ChainLayout>& layout) {
  if (!layout) return std::nullopt;
  return layout->used_block_count;
}

// The registration of a run: its file, the chain map and the registrar.
class OpenedRegistration : public DictionaryRegistration {
 public:
  OpenedRegistration(std::unique_ptr<platform::RandomAccessFile> file,
                     const DictionaryOptions& options)
      : file_(std::move(file)),
        layout_(CheckAndCompact(&file_, options)),
        locator_(MakeLocator(file_, layout_)),
        cache_(file_.BlockSize(), options.cache_blocks, &file_),
        registrar_(&file_, locator_.get(), &cache_, /*resume=*/true,
                   UsedBlocks(layout_)) {}

  RegisterResult Register(const FormToStore& form) override {
    return registrar_.Register(form);
  }

  void Finish() override {
    registrar_.WriteBack();
    file_.Sync();
  }

  std::int32_t RegisteredCount() const override {
    return registrar_.registered_count();
  }
  std::int32_t PresentCount() const override {
    return registrar_.present_count();
  }
  std::int32_t RefusedCount() const override {
    return registrar_.refused_count();
  }

 private:
  BlockFile file_;
  std::optional<ChainLayout> layout_;
  std::unique_ptr<BlockLocator> locator_;
  BlockCache cache_;
  Registrar registrar_;
};

// The removal of a run: its file, the checked chain and the remover, made
// at the first removal.
class OpenedRemoval : public DictionaryRemoval {
 public:
  OpenedRemoval(std::unique_ptr<platform::RandomAccessFile> file,
                const DictionaryOptions& options)
      : file_(std::move(file)),
        layout_(CheckAndCompact(&file_, options)),
        cache_(file_.BlockSize(), options.cache_blocks, &file_) {}

  RemoveStatus Remove(const FormToStore& form) override {
    if (!remover_) {
      remover_.emplace(file_, &cache_,
                       layout_ ? layout_->chain : CheckedChain());
    }
    return remover_->Remove(form);
  }

  void Finish() override {
    if (remover_ &&
        HoldsUnusedSpace(file_, CountedBlocks(), remover_->chain())) {
      // What the removals took off the chain is given back; the kept
      // images go to the file in their new places, each once.
      std::vector<ChainBlock> chain = remover_->chain();
      CompactChain(&file_, &cache_, &chain);
    } else {
      cache_.WriteBack();
    }
    file_.Sync();
  }

  std::int32_t RemovedCount() const override {
    return remover_ ? remover_->removed_count() : 0;
  }
  std::int32_t AbsentCount() const override {
    return remover_ ? remover_->absent_count() : 0;
  }
  std::int32_t RefusedCount() const override {
    return remover_ ? remover_->refused_count() : 0;
  }

 private:
  // The chain of a dictionary the run made, checked as an existing one.
  std::vector<ChainBlock> CheckedChain() const {
    return CheckExisting(file_, {.existing = true})->chain;
  }

  // The data blocks the header counts now: the whole chain after the
  // opening's check (which gave back any unused space); removal never
  // adds one.
  std::uint16_t CountedBlocks() const {
    return layout_ ? static_cast<std::uint16_t>(layout_->chain.size())
                   : file_.DataBlockCountAtOpen();
  }

  BlockFile file_;
  std::optional<ChainLayout> layout_;
  BlockCache cache_;
  std::optional<Remover> remover_;
};

}  // namespace

std::unique_ptr<DictionaryRegistration> DictionaryRegistration::Open(
    std::unique_ptr<platform::RandomAccessFile> file,
    const DictionaryOptions& options) {
  CheckSignature(*file, options);
  return std::make_unique<OpenedRegistration>(std::move(file), options);
}

std::unique_ptr<DictionaryRemoval> DictionaryRemoval::Open(
    std::unique_ptr<platform::RandomAccessFile> file,
    const DictionaryOptions& options) {
  CheckSignature(*file, options);
  return std::make_unique<OpenedRemoval>(std::move(file), options);
}

}  // namespace moriven
