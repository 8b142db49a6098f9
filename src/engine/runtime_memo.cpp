/*
 * Remembers which engine is in use and works it out again only when something it depends on has
 * moved. Each request takes a fresh stamp of the files and of the process-wide generation, and the
 * cache compares it with the stamp of the remembered answer. The generation is shared by all
 * memos, while the computation belongs to one memo and has its own lock.
 */
#include "engine/runtime_memo.h"

#include <atomic>

#include "core/paths.h"
#include "engine/runtime_manifest.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// The process-wide memo generation; it belongs to no memo and never goes down.
std::atomic<std::int64_t>& memoGeneration() {
  static std::atomic<std::int64_t> generation{0};
  return generation;
}

}  // namespace

RuntimeMemo::RuntimeMemo(fs::path root, Compute compute)
    : root_(std::move(root)), compute_(std::move(compute)) {}

Shared<RuntimeMemo>& RuntimeMemo::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder =
      new Shared<RuntimeMemo>([] { return std::make_shared<RuntimeMemo>(Paths::dataRoot()); });
  return *holder;
}

std::shared_ptr<RuntimeMemo> RuntimeMemo::shared() { return sharedHolder().get(); }

std::optional<std::string> RuntimeMemo::value(const Compute& compute) {
  // The stamp is taken before the lambda can run. A file that changes during the computation
  // leaves the answer under the older stamp, so the next request works it out again.
  return held_.value(stamp(), [&]() -> std::optional<std::string> {
    if (!compute) return std::nullopt;
    return compute();
  });
}

RuntimeMemo::Stamp RuntimeMemo::stamp() {
  Stamp stamp;
  stamp.generation = generation();
  FolderListing::Stamps runtimes =
      listing_.stamps(root_ / "runtimes", std::string(RuntimeManifest::fileName));
  stamp.files = {
      FileStamp::of(root_ / "settings.json"),
      FileStamp::of(root_ / "settings.json.bak"),
      FileStamp::of(root_ / "feeds" / "index.fix1"),
      FileStamp::of(root_ / "feeds" / "feeds" / "v1" / "history"),
      runtimes.stamp,
  };
  stamp.engines = std::move(runtimes.entries);
  return stamp;
}

void RuntimeMemo::setComputation(Compute compute) {
  std::scoped_lock lock(computeLock_);
  compute_ = std::move(compute);
}

std::optional<std::string> RuntimeMemo::engineVersion() {
  Compute compute;
  {
    std::scoped_lock lock(computeLock_);
    // Copied out so that the lock is not held while the computation runs; it may then call
    // setComputation() itself.
    compute = compute_;
  }
  // Returning before value() keeps this "none" from being remembered as an answer.
  if (!compute) return std::nullopt;
  return value(compute);
}

std::optional<fs::path> RuntimeMemo::engineFolder() {
  std::optional<std::string> version = engineVersion();
  if (!version) return std::nullopt;
  return root_ / "runtimes" / *version;
}

void RuntimeMemo::invalidate() { memoGeneration().fetch_add(1); }

std::int64_t RuntimeMemo::generation() { return memoGeneration().load(); }

}  // namespace ombrel
