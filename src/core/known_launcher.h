// The outside game launchers whose installers are recognised by their file names; each
// gets a bottle of its own, and games in such a bottle are labelled by their launcher.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/identifiers.h"

namespace ombrel::AddGame {

struct KnownLauncher {
  std::string slug;           // the launcher's short id
  std::string name;           // shown to the player
  std::string prefix;         // the installer's file name begins with it
  std::string fileExtension;  // without the dot

  // Epic Games Launcher, EA app, Ubisoft Connect, GOG Galaxy, Rockstar Games Launcher and
  // itch, in matching order.
  static const std::vector<KnownLauncher>& all();

  // The first launcher whose prefix begins the installer's file name and whose extension
  // ends it, both without regard to case.
  static std::optional<KnownLauncher> forInstaller(const std::filesystem::path& installer);

  // "launcher-" followed by the slug; none for a slug that can't name a bottle (the table's
  // all can).
  std::optional<BottleID> bottle() const { return BottleID::launcher(slug); }

  bool operator==(const KnownLauncher&) const = default;
};

// The matching launcher's bottle, else the shared bottle of added games.
BottleID bottle(const std::filesystem::path& installer);

}  // namespace ombrel::AddGame

template <>
struct std::hash<ombrel::AddGame::KnownLauncher> {
  std::size_t operator()(const ombrel::AddGame::KnownLauncher& launcher) const noexcept;
};
