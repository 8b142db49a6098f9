// The reader of catalog files: the app's own catalog/profiles.json and the profile packs of
// the signed feed share one format. A file is all or nothing: anything malformed or unsafe
// in it refuses the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/tuning_profile.h"

namespace ombrel {

struct ProfilePack {
  // A file that must not be used. The feed reports it as an invalid pack; the message says
  // what was wrong, for developers only.
  class Invalid : public OmbrelError {
   public:
    explicit Invalid(const std::string& what) : OmbrelError(what) {}
  };

  static constexpr std::size_t maximumGames = 1000;
  static constexpr std::int64_t lowestRevision = 2026010100;
  static constexpr std::int64_t highestRevision = 2099123199;
  static constexpr int maximumDepth = 12;

  // A higher revision is a newer pack.
  std::int64_t revision = 0;
  // The lowest app build that may use the pack.
  std::int64_t minimumApp = 0;
  // In file order.
  std::vector<TuningProfile> games;

  // Reads one catalog file with its texts in `language`, falling back to English. The app's
  // own catalog passes no build, so its "minimumApp" never refuses it. Throws Invalid.
  static ProfilePack fromData(std::string_view data, std::string_view language,
                              std::int64_t appBuild = std::numeric_limits<std::int64_t>::max());

  // One localised text (an object of language code → text with a non-empty "en" and no
  // U+0000 anywhere): the text for the language when present and not empty, else the
  // English one. Throws Invalid.
  static std::string localized(const nlohmann::json& texts, std::string_view language);

  // A tip object with its "text" and "credit" (each when present) replaced by the chosen
  // texts. Throws Invalid.
  static nlohmann::json localizedTip(const nlohmann::json& tip, std::string_view language);

  bool operator==(const ProfilePack&) const = default;
};

}  // namespace ombrel
