// One game as library.json remembers it, and the small values it is made of: how the game
// came into the library, how it starts, where its files are and the picture chosen for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/date.h"
#include "base/enum_text.h"
#include "core/compat_report.h"
#include "core/identifiers.h"
#include "core/store.h"
#include "core/store_description.h"

namespace ombrel {

// How a game came into the library. Either Battle.net edition is battlenet.
enum class Origin { catalog, steam, battlenet, added, imported, epic, gog, ea, amazon };

template <>
struct EnumText<Origin> {
  static constexpr std::array cases{std::pair{Origin::catalog, "catalog"},
                                    std::pair{Origin::steam, "steam"},
                                    std::pair{Origin::battlenet, "battlenet"},
                                    std::pair{Origin::added, "added"},
                                    std::pair{Origin::imported, "imported"},
                                    std::pair{Origin::epic, "epic"},
                                    std::pair{Origin::gog, "gog"},
                                    std::pair{Origin::ea, "ea"},
                                    std::pair{Origin::amazon, "amazon"}};
};

namespace origin {
// In declaration order.
constexpr const std::array<Origin, 9>& allCases() { return ombrel::allCases<Origin>(); }
constexpr std::optional<Origin> fromRaw(std::string_view text) { return enumFromRaw<Origin>(text); }
// The origin of a game found in a store's client.
Origin fromStore(Store store);
}  // namespace origin

// Where a file or folder of a game is: inside the game's bottle, or anywhere else.
class HostPath {
 public:
  // Relative to the bottle's folder, with "/" between its parts.
  struct InBottle {
    std::string path;
    bool operator==(const InBottle&) const = default;
  };
  // An absolute path outside any bottle, with the opaque bookmark that helps find the item
  // again after it moved.
  struct External {
    std::string path;
    std::optional<std::vector<std::uint8_t>> bookmark;
    bool operator==(const External&) const = default;
  };
  using Value = std::variant<InBottle, External>;

  // A path inside a bottle must stay inside it: an absolute path, a ".." part or a NUL
  // character is refused with std::invalid_argument.
  static HostPath inBottle(std::string path);
  static bool isValidInBottlePath(std::string_view path);
  static HostPath external(std::string path,
                           std::optional<std::vector<std::uint8_t>> bookmark = std::nullopt);

  const Value& value() const { return value_; }
  // nullptr for the other case.
  const InBottle* inBottleValue() const { return std::get_if<InBottle>(&value_); }
  const External* externalValue() const { return std::get_if<External>(&value_); }

  // The absolute location for a game in `bottle`: an external path as it is; an in-bottle
  // path under the bottle's folder in `root` (the bottles folder unless given).
  std::filesystem::path url(const BottleID& bottle) const;
  std::filesystem::path url(const BottleID& bottle, const std::filesystem::path& root) const;

  bool operator==(const HostPath&) const = default;

 private:
  explicit HostPath(Value value) : value_(std::move(value)) {}

  Value value_;
};

// A game started directly by the engine from a Windows program file.
struct DirectLaunch {
  HostPath exe;
  std::vector<std::string> arguments{};
  std::optional<HostPath> workingDirectory{};

  bool operator==(const DirectLaunch&) const = default;
};

// How a game starts.
struct LaunchMethod {
  // Through the Steam client, by app id. The payloads carry no member initialisers: those
  // would keep the variant from being default-constructible inside its incomplete owner.
  struct Steam {
    std::int64_t appID;
    bool operator==(const Steam&) const = default;
  };
  // Through a Battle.net client, by product code.
  struct Battlenet {
    std::string code;
    bool operator==(const Battlenet&) const = default;
  };
  // The fourth case, through another store's client, is written with the kind "store".
  using Value = std::variant<Steam, Battlenet, DirectLaunch, StoreApp>;

  Value value;

  static LaunchMethod steam(std::int64_t appID) { return LaunchMethod{Steam{appID}}; }
  static LaunchMethod battlenet(std::string code) {
    return LaunchMethod{Battlenet{std::move(code)}};
  }
  static LaunchMethod direct(DirectLaunch launch) { return LaunchMethod{std::move(launch)}; }
  static LaunchMethod storeApp(StoreApp app) { return LaunchMethod{std::move(app)}; }

  // The store whose client starts the game; none for a direct launch.
  std::optional<Store> store() const;
  // The same, except that a Battle.net launch gives the bottle's own Battle.net edition
  // when the bottle is one, and the global edition otherwise.
  std::optional<Store> store(const BottleID& bottle) const;
  std::optional<std::string> battlenetCode() const;
  std::optional<StoreApp> storeAppValue() const;

  bool operator==(const LaunchMethod&) const = default;
};

// The picture the player chose for a game.
struct ArtChoice {
  // The Steam store artwork of an app.
  struct Steam {
    std::int64_t appID;
    bool operator==(const Steam&) const = default;
  };
  struct File {
    HostPath file;
    bool operator==(const File&) const = default;
  };
  // The generated label cover.
  struct Label {
    bool operator==(const Label&) const = default;
  };
  using Value = std::variant<Steam, File, Label>;

  Value value;

  static ArtChoice steam(std::int64_t appID) { return ArtChoice{Steam{appID}}; }
  static ArtChoice file(HostPath file) { return ArtChoice{File{std::move(file)}}; }
  static ArtChoice label() { return ArtChoice{Label{}}; }

  bool operator==(const ArtChoice&) const = default;
};

// Made with designated initialisers; id, title, origin, bottle and launch are needed, the
// rest default (addedAt to the time of making).
struct LibraryEntry {
  GameID id{};
  std::string title{};
  Origin origin = Origin::added;
  BottleID bottle;
  LaunchMethod launch{};
  // The Windows programs whose running processes mean the game runs.
  std::vector<std::string> processNames{};
  std::optional<HostPath> installDir{};
  std::optional<std::int64_t> steamAppID{};
  // The catalog's tuning profile matched to the game.
  std::optional<std::string> profileID{};
  std::optional<CompatReport> compat{};
  std::optional<std::int64_t> sizeBytes{};
  std::optional<Date> sizeCheckedAt{};
  Date addedAt = Date::now();
  std::optional<Date> lastPlayedAt{};
  // Left out of the game library while the entry stays in the file.
  bool hidden = false;
  // Given by the library store; absent until given.
  std::optional<std::int64_t> number{};
  std::optional<ArtChoice> artwork{};
  bool inYourGames = false;

  bool operator==(const LibraryEntry&) const = default;
};

// JSON. Origin is its raw value text. Reading throws DecodingError for a value that cannot
// be read; the readers of optional parts inside a value degrade them to their defaults.
void to_json(nlohmann::json& json, Origin origin);
void from_json(const nlohmann::json& json, Origin& origin);
void to_json(nlohmann::json& json, const LaunchMethod& launch);
void from_json(const nlohmann::json& json, LaunchMethod& launch);
void to_json(nlohmann::json& json, const ArtChoice& art);
void from_json(const nlohmann::json& json, ArtChoice& art);

}  // namespace ombrel

// Types without a default value are read through serializers of their own.
NLOHMANN_JSON_NAMESPACE_BEGIN
template <>
struct adl_serializer<ombrel::HostPath> {
  static ombrel::HostPath from_json(const json& value);
  static void to_json(json& value, const ombrel::HostPath& path);
};
template <>
struct adl_serializer<ombrel::DirectLaunch> {
  static ombrel::DirectLaunch from_json(const json& value);
  static void to_json(json& value, const ombrel::DirectLaunch& launch);
};
template <>
struct adl_serializer<ombrel::LibraryEntry> {
  // Fails only for a value that is no object, or whose "id" or "launch" cannot be read.
  static ombrel::LibraryEntry from_json(const json& value);
  static void to_json(json& value, const ombrel::LibraryEntry& entry);
};
NLOHMANN_JSON_NAMESPACE_END

template <>
struct std::hash<ombrel::HostPath> {
  std::size_t operator()(const ombrel::HostPath& path) const noexcept;
};

template <>
struct std::hash<ombrel::DirectLaunch> {
  std::size_t operator()(const ombrel::DirectLaunch& launch) const noexcept;
};

template <>
struct std::hash<ombrel::LaunchMethod> {
  std::size_t operator()(const ombrel::LaunchMethod& launch) const noexcept;
};

template <>
struct std::hash<ombrel::ArtChoice> {
  std::size_t operator()(const ombrel::ArtChoice& art) const noexcept;
};

template <>
struct std::hash<ombrel::LibraryEntry> {
  std::size_t operator()(const ombrel::LibraryEntry& entry) const noexcept;
};
