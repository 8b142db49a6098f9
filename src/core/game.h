// One game as the rest of the app sees it once the library is put together: its entry or
// store facts, its catalog profile, its install state, its compatibility verdict and its
// settings in force, resolved into one value. A game is identified by its id in lists and
// selections, but compares and hashes by every field, so any changed fact makes a different
// value and the interface notices it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/date.h"
#include "core/compat_report.h"
#include "core/game_settings.h"
#include "core/identifiers.h"
#include "core/library_entry.h"
#include "core/store.h"
#include "core/tuning_profile.h"

namespace ombrel {

// Where a game's installation stands.
struct InstallState {
  // Known (a catalog game, a store game not installed) but not on disk.
  struct NotInstalled {
    bool operator==(const NotInstalled&) const = default;
  };
  // On disk and playable.
  struct Installed {
    bool operator==(const Installed&) const = default;
  };
  // Its store is installing or updating it.
  struct Updating {
    bool operator==(const Updating&) const = default;
  };
  // Not where it was; the path that is gone, such as a folder on a drive not connected.
  struct Missing {
    HostPath path;
    // The program alone is gone: the folder that held it is still there.
    bool folderThere = false;
    bool operator==(const Missing&) const = default;
  };
  using Value = std::variant<NotInstalled, Installed, Updating, Missing>;

  Value value;

  static InstallState notInstalled() { return InstallState{NotInstalled{}}; }
  static InstallState installed() { return InstallState{Installed{}}; }
  static InstallState updating() { return InstallState{Updating{}}; }
  static InstallState missing(HostPath path) { return InstallState{Missing{std::move(path)}}; }
  static InstallState programMissing(HostPath program) {
    return InstallState{Missing{std::move(program), true}};
  }

  bool operator==(const InstallState&) const = default;
};

// Made with designated initialisers giving every field but driveNotConnected, which the
// library sets afterwards for a game on a drive that is not connected.
struct Game {
  GameID id;
  std::string title;
  BottleID bottle;
  // Absent when the app does not know how to start the game.
  std::optional<LaunchMethod> launch;
  // Absent for games of no store.
  std::optional<Store> store;
  std::optional<TuningProfile> profile;
  std::optional<std::string> mainExe;
  // The Windows processes that mean the game runs.
  std::vector<std::string> processNames;
  InstallState state;
  EffectiveSettings settings;
  std::optional<CompatReport> compat;
  std::optional<std::int64_t> steamAppID;
  std::optional<std::int64_t> sizeBytes;
  Origin origin;
  // A catalog game's profile number, or the number the library gives a game of its own.
  std::optional<std::int64_t> number;
  std::optional<Date> lastPlayedAt;
  std::optional<std::filesystem::path> installDir;
  std::optional<ArtChoice> artwork;
  // One of the player's own games rather than a catalog game only on offer.
  bool inYourGames;
  // The name of the drive holding the game while it is not connected.
  std::optional<std::string> driveNotConnected = std::nullopt;

  // Try DirectX 12 starts on for the game when the player never set it (DirectX12Default).
  bool defaultTryDirectX12() const;

  // The install state is installed (rather than missing, not installed or updating).
  bool isInstalled() const;
  // The host path of the game's program: a direct launch's program (outside or inside its
  // bottle); else, for a game whose profile has an install hint and a home store whose own
  // bottle is the game's, that hint inside the bottle; nullopt otherwise.
  std::optional<std::filesystem::path> programURL() const;

  bool operator==(const Game&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::InstallState> {
  std::size_t operator()(const ombrel::InstallState& state) const noexcept;
};

template <>
struct std::hash<ombrel::Game> {
  std::size_t operator()(const ombrel::Game& game) const noexcept;
};
