// The Steam app ids of every tuned game in the catalog in force, rebuilt only when the feed's
// files on disk changed (their modification dates, never their contents). Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "core/catalog.h"

namespace ombrel {

class TunedAppsCache {
 public:
  using Stamp = std::vector<std::optional<std::filesystem::file_time_type>>;

  explicit TunedAppsCache(std::filesystem::path feeds, std::function<Catalog::Profiles()> profiles =
                                                           &Catalog::profiles);

  std::set<std::int64_t> tunedAppIDs();
  // How often the set was built; for the tests.
  int builds() const { return builds_; }

  static std::set<std::int64_t> tunedAppIDs(const std::vector<TuningProfile>& profiles);
  static Stamp stamp(const std::filesystem::path& feeds);
  static std::optional<std::filesystem::file_time_type> modificationDate(
      std::string_view name, const std::filesystem::path& folder);

 private:
  std::filesystem::path feeds_{};
  std::function<Catalog::Profiles()> profiles_;
  std::optional<Stamp> stamp_{};
  std::set<std::int64_t> apps_{};
  int builds_ = 0;
};

}  // namespace ombrel
