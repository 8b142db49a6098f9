// GOG Galaxy's installs in its bottle: registry keys under GOG's software keys, each game's
// "goggame-<id>.info" for a better title and its main program; downloadable content is
// left out.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bottles/wine_registry_text.h"
#include "core/discovered_game.h"

namespace ombrel::GOGDiscovery {

inline const std::vector<std::string> registryParents = {"Software\\Wow6432Node\\GOG.com\\Games",
                                                         "Software\\GOG.com\\Games"};

struct Install {
  // ASCII digits only.
  std::string id;
  std::optional<std::string> title;
  std::string windowsPath;
  std::optional<std::string> exe;
  std::optional<std::string> dependsOn;

  static std::optional<Install> fromKey(const WineRegistryText::Key& key);
  bool isDLC() const { return dependsOn && *dependsOn != id; }

  bool operator==(const Install&) const = default;
};

struct Info {
  std::string gameID;
  std::optional<std::string> rootGameID;
  std::optional<std::string> name;
  // The primary file task's path, else the first file task's.
  std::optional<std::string> program;

  static std::optional<Info> parse(const std::vector<std::uint8_t>& bytes);
  bool isDLC() const { return rootGameID && *rootGameID != gameID; }

  bool operator==(const Info&) const = default;
};

// A string or a number's decimal text, trimmed of spaces and tabs; none when blank.
std::optional<std::string> string(const nlohmann::json& value);

// The first install of each id, in key order.
std::vector<Install> installs(const std::vector<WineRegistryText::Key>& keys);
std::vector<Install> installs(const std::filesystem::path& bottle);

std::vector<DiscoveredGame> games(const std::filesystem::path& bottle, const BottleID& bottleID);
// "system.reg", then each found info file.
std::vector<std::filesystem::path> inputs(const std::filesystem::path& bottle);

}  // namespace ombrel::GOGDiscovery
