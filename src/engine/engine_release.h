// One build of the engine the app can install or use, and the list of them the app knows:
// the releases it carries (engines.json in its resources), the engines installed from the
// signed feed, and engine folders that neither explains. The choice of the engine to use is
// made among these (engine/engine_choice.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/engine_features.h"
#include "engine/feed_item.h"
#include "engine/feed_memo.h"
#include "engine/feed_sources.h"
#include "engine/runtime_folder.h"

namespace ombrel {

struct Preferences;

struct EngineRelease {
  // The release this one replaces.
  struct Previous {
    std::string runtimeVersion;
    std::string title;

    bool operator==(const Previous&) const = default;
  };

  // What the player's engine choice names.
  std::string id;
  std::string title;
  // The engine's version, and its folder's name in the runtimes folder.
  std::string runtimeVersion;
  // The archive's file name in the app's resources; empty for a release the app doesn't
  // carry.
  std::string runtimeArchive;
  // SHA-256 of that archive; empty for a local engine.
  std::string runtimeSHA256;
  std::optional<std::string> minimumMacOS;
  std::optional<std::int64_t> installedBytes;
  std::vector<std::string> features;
  std::optional<Previous> previous;

  bool operator==(const EngineRelease&) const = default;

  static constexpr std::int64_t defaultInstalledBytes = 1'000'000'000;
  static constexpr std::int64_t installHeadroom = 1'000'000'000;

  // "bundled" for a release with an archive, else "feed" (local engines included).
  std::string kind() const;
  bool isExperimental() const;
  EngineFeatures featureSet() const;
  // Free space an install needs: the unpacked size (or the default) plus the headroom.
  std::int64_t neededBytes() const;

  // A release made from an installed feed engine's item; nullopt when the item lacks a
  // version or a title.
  static std::optional<EngineRelease> fromFeedItem(const FeedItem& item);
  // An engine folder known by its name alone.
  static EngineRelease local(const std::string& folderName);

  // engines.json forms. decode() gives nullopt for an element that can't be a release.
  static std::optional<EngineRelease> decode(const nlohmann::json& element);
  nlohmann::json encode() const;
  // The releases of an engines.json file in file order, broken elements dropped; empty
  // when the file is missing, unreadable or not a JSON array.
  static std::vector<EngineRelease> readList(const std::filesystem::path& file);

  // The app's own releases, read once per process from the file OMBREL_ENGINE_RELEASES
  // names when set, else from engines.json in the app's resources.
  static std::vector<EngineRelease> builtIn();
  // For tests: the next builtIn() reads the resources again.
  static void resetBuiltInForTesting();
  // The known releases now, through the shared feed memo.
  static std::vector<EngineRelease> known();
  // The known releases: the baseline, then the usable installed feed engines it doesn't
  // already hold, then the local engine folders nothing else explains.
  static std::vector<EngineRelease> collect(const std::vector<EngineRelease>& baseline,
                                            const FeedMemo::View& feed,
                                            const RuntimeFolder& runtimes);

  // The archive to install: OMBREL_RUNTIME_ARCHIVE when set, else the release's archive
  // in the app's resources; nullopt when there is none.
  std::optional<std::filesystem::path> bundledArchiveURL() const;
  // "The engine is missing from this copy of …. Download the app again." (engineMissing)
  static OmbrelError missingArchiveText();

  // The engine choice (engine/engine_choice.cpp). Each reads the feed through `feed`; the
  // overloads without it gather the shared instances.

  // The release the settings and the feed point to: the player's pick, a pinned own
  // build, else the newest usable candidate.
  static std::optional<EngineRelease> choose(const Preferences& settings,
                                             const std::vector<EngineRelease>& releases,
                                             const FeedSources& feed);
  static std::optional<EngineRelease> choose(const Preferences& settings,
                                             const std::vector<EngineRelease>& releases);
  // choose() with the stored settings and the known releases.
  static std::optional<EngineRelease> chosen();
  // The engine version to use, or nullopt when no usable engine is installed. For the live
  // runtimes folder it records the choice in the feed state.
  static std::optional<std::string> versionInUse(const Preferences& settings,
                                                 const std::vector<EngineRelease>& releases,
                                                 const RuntimeFolder& folder,
                                                 const FeedSources& feed);
  static std::optional<std::string> versionInUse(const Preferences& settings,
                                                 const std::vector<EngineRelease>& releases,
                                                 const RuntimeFolder& folder);
  // The installed engine the previous-engine setting falls back to.
  static std::optional<std::string> previousVersion(const std::vector<EngineRelease>& releases,
                                                    const std::optional<EngineRelease>& chosen,
                                                    const RuntimeFolder& folder,
                                                    const FeedSources& feed);
  static std::optional<std::string> previousVersion(const std::vector<EngineRelease>& releases,
                                                    const std::optional<EngineRelease>& chosen,
                                                    const RuntimeFolder& folder);
  // previousVersion() for the live folder, whatever the setting.
  static std::optional<std::string> previousAvailable();
  // The setting asks for the previous engine and there is one.
  static bool previousInUse();
};

// Whether the first list of version parts is greater than the second: at the first
// difference the greater part wins; a strict prefix is the lower; equal lists give false.
bool compareVersionParts(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b);

}  // namespace ombrel

template <>
struct std::hash<ombrel::EngineRelease> {
  std::size_t operator()(const ombrel::EngineRelease& release) const noexcept;
};
