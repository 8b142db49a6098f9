/*
 * Collects the Steam app ids of tuned profiles and keeps the set until the modification date of
 * one of two feed files changes.
 */
#include "community/tuned_apps.h"

#include <system_error>

namespace ombrel {

TunedAppsCache::TunedAppsCache(std::filesystem::path feeds,
                               std::function<Catalog::Profiles()> profiles)
    : feeds_(std::move(feeds)), profiles_(std::move(profiles)) {}

std::set<std::int64_t> TunedAppsCache::tunedAppIDs(const std::vector<TuningProfile>& profiles) {
  std::set<std::int64_t> apps;
  for (const TuningProfile& profile : profiles)
    if (profile.support == Support::tuned)
      apps.insert(profile.match.steamAppIDs.begin(), profile.match.steamAppIDs.end());
  return apps;
}

std::optional<std::filesystem::file_time_type> TunedAppsCache::modificationDate(
    std::string_view name, const std::filesystem::path& folder) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(folder / name, error);
  if (error) return std::nullopt;
  return time;
}

// A missing file is stamped as none, so its appearing or vanishing counts as a change too.
TunedAppsCache::Stamp TunedAppsCache::stamp(const std::filesystem::path& feeds) {
  return {modificationDate("state.json", feeds), modificationDate("index.fix1", feeds)};
}

std::set<std::int64_t> TunedAppsCache::tunedAppIDs() {
  // Stamped before the profiles are read, so a file that changes during the build is noticed at
  // the next call.
  Stamp now = stamp(feeds_);
  if (!stamp_ || *stamp_ != now) {
    const Catalog::Profiles profiles = profiles_ ? profiles_() : nullptr;
    // Without profiles the empty set is kept under this stamp like any other.
    apps_ = profiles ? tunedAppIDs(*profiles) : std::set<std::int64_t>{};
    stamp_ = std::move(now);
    ++builds_;
  }
  return apps_;
}

}  // namespace ombrel
