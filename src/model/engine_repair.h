// What the engine repair reads and calls: the installed feed engines and the key ring that
// verifies them, the app's own releases, the feed's downloader and state, the runtimes
// folder and the stores' Wine sessions. The live set reaches the app's shared instances.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "base/progress.h"
#include "core/preferences.h"
#include "core/store.h"
#include "engine/engine_release.h"
#include "engine/engine_signature.h"
#include "engine/feed_state.h"
#include "engine/runtime_folder.h"
#include "feed/feed_downloader.h"
#include "model/view/engine_info.h"
#include "platform/disk_space.h"
#include "service/key_ring.h"

namespace ombrel {

struct EngineRepairServices {
  std::function<std::vector<InstalledFeedItem>()> feedItems;
  std::function<KeyRing()> keyRing;
  // The app's own releases (engines.json), the first of which is the baseline.
  std::function<std::vector<EngineRelease>()> baseline;
  // Every release the app knows now: its own and the feed's.
  std::function<std::vector<EngineRelease>()> releases;
  std::function<std::optional<std::filesystem::path>(const EngineRelease&)> archiveOf;
  std::function<FeedDownloader()> downloader;
  std::function<std::shared_ptr<FeedState>()> feedState;
  std::function<RuntimeFolder()> runtimes;
  EngineCodeCheck::Check check;
  DiskSpace disk;
  // The normal install of the engine chosen for use.
  std::function<void(const ProgressCallback&, std::stop_token)> installChosen;
  std::function<bool(Store)> serverRunning;
  std::function<void(Store, const std::filesystem::path& engine, const Preferences&,
                     std::stop_token)>
      stopBottle;
  // The engine facts the views show, worked out off the main thread.
  std::function<EngineInfo()> info;
  // The wait before a leftover Wine session is looked at again.
  std::chrono::milliseconds settleWait{3000};

  static EngineRepairServices live();
};

namespace EngineRepair {

// Where the repair takes the engine from, by what the installed engine's manifest says.
enum class Source { feed, baseline };

// The feed when runtime.json's digest is the item's, or when neither is there to compare;
// the app's own engine otherwise.
Source sourceFor(const std::optional<std::string>& manifestDigest,
                 const std::optional<std::string>& itemDigest);

}  // namespace EngineRepair

}  // namespace ombrel
