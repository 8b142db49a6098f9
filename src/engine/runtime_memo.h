// The memo of the engine in use. Working that answer out reads the settings, the feed and
// every engine's manifest, and the app asks for it constantly, so the last answer is kept
// for as long as none of the files it depends on has changed and nobody has moved the
// process-wide memo generation. The feed's own memo keys on the same generation, so one
// invalidate() makes both work their answers out again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/file_stamp.h"
#include "platform/shared.h"

namespace ombrel {

class RuntimeMemo {
 public:
  // What the remembered answer was worked out from.
  struct Stamp {
    // The memo generation when the stamp was taken.
    std::int64_t generation = 0;
    // In this order (nullopt where a path does not exist): settings.json,
    // settings.json.bak, feeds/index.fix1, the feed's history folder
    // feeds/feeds/v1/history, and the runtimes folder itself.
    std::vector<std::optional<FileStamp>> files;
    // Every entry of the runtimes folder to the stamp of its runtime.json.
    std::map<std::string, std::optional<FileStamp>> engines;

    bool operator==(const Stamp&) const = default;
  };

  // Works out the answer (the engine version in use, or none).
  using Compute = std::function<std::optional<std::string>()>;
  using Stats = StampedCache<Stamp, std::optional<std::string>>::Stats;

  // A memo of the data root's files at `root`, with an empty cache and listing. `compute`
  // is what engineVersion() works its answer out with; none answers "no engine".
  explicit RuntimeMemo(std::filesystem::path root, Compute compute = nullptr);
  RuntimeMemo(const RuntimeMemo&) = delete;
  RuntimeMemo& operator=(const RuntimeMemo&) = delete;

  // The process's memo of the data root, created on first use.
  static std::shared_ptr<RuntimeMemo> shared();
  // Where shared() comes from. Tests reset it with set(nullptr): the next shared() is a fresh
  // memo of the data root of that moment, with nothing remembered and no computation set.
  static Shared<RuntimeMemo>& sharedHolder();

  // The remembered value when the current stamp equals the one it was remembered under,
  // else compute()'s result (none included), remembered under the stamp taken before it
  // ran. compute runs outside every lock.
  std::optional<std::string> value(const Compute& compute);
  Stamp stamp();

  // Sets the computation behind engineVersion() and engineFolder(). Engine choice sets
  // its own on the shared memo at start-up; the remembered value is kept, so set it
  // before the first request or invalidate() after.
  void setComputation(Compute compute);
  // value() of the computation set; none when no computation was set.
  std::optional<std::string> engineVersion();
  // <root>/runtimes/<engineVersion()>
  std::optional<std::filesystem::path> engineFolder();

  // Moves the process-wide memo generation on by one; every memo, and the feed's, works
  // its answer out again on its next request.
  static void invalidate();
  static std::int64_t generation();

  Stats stats() const { return held_.stats(); }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  StampedCache<Stamp, std::optional<std::string>> held_;
  FolderListing listing_;
  // Guards compute_.
  mutable std::mutex computeLock_;
  Compute compute_;
};

}  // namespace ombrel
