// Everything the catalog knows about one Windows game: how a game on this computer is
// recognised as it, the settings it starts from, the texts the player sees, how it
// launches, and what is known about online play and anti-cheat.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_text.h"
#include "core/game_settings.h"
#include "core/store.h"

namespace ombrel {

struct TuningProfile {
  // How a game on this computer is recognised as the profile's game.
  struct Match {
    // The first is the game's Steam app id where only one is wanted.
    std::vector<std::int64_t> steamAppIDs;
    // Compared without regard to case.
    std::vector<std::string> battlenetCodes;
    // The game's programs ("….exe"): they identify its processes and name it in Wine
    // lists and dxmt.conf sections.
    std::vector<std::string> exeNames;
    std::optional<std::string> installHint;

    bool operator==(const Match&) const = default;
  };

  // Game-specific fixes.
  enum class Hook { overwatchDisplaySettings };

  struct Tip {
    std::string text;
    // Something the player can copy from the tip card.
    std::optional<std::string> code;
    std::optional<std::string> credit;

    bool operator==(const Tip&) const = default;
  };

  // When, and with which app and engine versions, the tuning was last tested.
  struct Tested {
    std::string date;
    std::string ombrelVersion;
    std::string engine;

    bool operator==(const Tested&) const = default;
  };

  // A notice the player confirms before the game is installed.
  struct Notice {
    std::string title;
    std::string message;
    std::string confirm;  // the confirming button's label

    bool operator==(const Notice&) const = default;
  };

  std::string id{};
  std::string title{};
  Support support = Support::preview;
  bool featured = true;
  // The store whose client owns the game; absent when no single store does.
  std::optional<Store> home{};
  Match match{};
  GameSettings::Defaults defaults = GameSettings::Defaults();
  std::string note{};
  std::set<Hook> hooks{};
  std::vector<Tip> tips{};
  std::vector<std::string> launchArguments{};
  // The launcher program, relative to the game's folder.
  std::optional<std::string> launchExe{};
  OnlinePlay online = OnlinePlay::works;
  std::optional<std::string> onlineLine{};
  std::optional<std::string> antiCheat{};
  bool watchedByAntiCheat = false;
  std::optional<std::string> caveat{};
  std::int64_t minimumMemoryGB = 8;
  // Unique among main profiles; a variant carries its main profile's number.
  std::int64_t number = 0;
  std::vector<std::string> searchTerms{};
  bool usesCanvas = false;
  std::optional<Tested> lastTested{};
  // The id of the main profile of which this is a variant (the same game, another store).
  std::optional<std::string> variantOf{};
  std::optional<Notice> installNotice{};
  EnvironmentMap environment{};
  // "keep" or "merge": how the game's graphics-layer options combine with the section the
  // engine's own dxmt.conf holds for the game's program.
  std::string engineSection = "keep";
  // The engine versions "min" and "max" for which defaults and environment hold.
  std::optional<StringMap> engines{};

  // True when home is Steam and the match lists the id.
  bool matches(std::int64_t steamAppID) const;
  // True when the store is a Battle.net edition, home is that same store and the match
  // lists the code (without regard to case).
  bool matches(std::string_view battlenetCode, Store store) const;

  // "-applaunch", the first Steam app id, then the launch arguments; empty without a Steam
  // app id.
  std::vector<std::string> steamLaunchArguments() const;

  // True when the profile itself answers the anti-cheat question.
  bool answersAntiCheat() const;

  bool operator==(const TuningProfile&) const = default;
};

template <>
struct EnumText<TuningProfile::Hook> {
  static constexpr std::array cases{
      std::pair{TuningProfile::Hook::overwatchDisplaySettings, "overwatchDisplaySettings"}};
};

namespace tuning_profile_hook {
constexpr const std::array<TuningProfile::Hook, 1>& allCases() {
  return ombrel::allCases<TuningProfile::Hook>();
}
constexpr std::optional<TuningProfile::Hook> fromRaw(std::string_view text) {
  return enumFromRaw<TuningProfile::Hook>(text);
}
}  // namespace tuning_profile_hook

// JSON forms of the parts, under their field names. Reading throws DecodingError: a Match
// needs all three lists, a Tip its text, Tested and Notice all three texts; a Hook must be
// a known raw value. Absent optional texts are left out when writing. TuningProfile itself
// is read only from a catalog file's profile objects (ProfilePack).
void to_json(nlohmann::json& json, TuningProfile::Hook hook);
void from_json(const nlohmann::json& json, TuningProfile::Hook& hook);
void to_json(nlohmann::json& json, const TuningProfile::Match& match);
void from_json(const nlohmann::json& json, TuningProfile::Match& match);
void to_json(nlohmann::json& json, const TuningProfile::Tip& tip);
void from_json(const nlohmann::json& json, TuningProfile::Tip& tip);
void to_json(nlohmann::json& json, const TuningProfile::Tested& tested);
void from_json(const nlohmann::json& json, TuningProfile::Tested& tested);
void to_json(nlohmann::json& json, const TuningProfile::Notice& notice);
void from_json(const nlohmann::json& json, TuningProfile::Notice& notice);

}  // namespace ombrel

template <>
struct std::hash<ombrel::TuningProfile::Match> {
  std::size_t operator()(const ombrel::TuningProfile::Match& match) const noexcept;
};

template <>
struct std::hash<ombrel::TuningProfile::Tip> {
  std::size_t operator()(const ombrel::TuningProfile::Tip& tip) const noexcept;
};

template <>
struct std::hash<ombrel::TuningProfile::Tested> {
  std::size_t operator()(const ombrel::TuningProfile::Tested& tested) const noexcept;
};

template <>
struct std::hash<ombrel::TuningProfile::Notice> {
  std::size_t operator()(const ombrel::TuningProfile::Notice& notice) const noexcept;
};

template <>
struct std::hash<ombrel::TuningProfile> {
  std::size_t operator()(const ombrel::TuningProfile& profile) const noexcept;
};
