// What the Support pane and the Steam popover watch: the catalogue revision in force, the
// state of the Steam repair and whether the app is being removed; and the seams the repair
// and the removal call, the live ones unless a test sets others.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "core/preferences.h"
#include "model/app_removal.h"

namespace ombrel {

struct Bottle;

struct SupportStatus {
  struct Working {
    std::optional<std::string> step;
    std::optional<double> fraction;
    bool operator==(const Working&) const = default;
  };
  struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
  };
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Done {
    bool operator==(const Done&) const = default;
  };
  using Repair = std::variant<Working, Failed, Idle, Done>;

  std::optional<std::int64_t> catalogRevision;
  // Whether the revision was read (none then means the built-in list is in force).
  bool catalogRead = false;
  Repair steamRepair = Idle{};
  // Set before the saves backup of a removal; cleared only when that backup stops it.
  bool removing = false;

  bool operator==(const SupportStatus&) const = default;

  // What a repair that threw `error` ends as: idle when cancelled, else failed with the text
  // the player sees.
  static Repair repairFailure(const std::exception_ptr& error);
};

struct SupportSeams {
  // Whether the bottle's Wine server runs; Bottle::serverRunning when empty.
  std::function<bool(const Bottle&)> serverRunning;
  // The engine folder the running server was started from; Bottle::serverProcess when empty.
  std::function<std::optional<std::filesystem::path>(const Bottle&)> serverEngine;
  // Puts the engine's Windows files back; true when they were. WindowsFiles::update when
  // empty.
  std::function<bool(const Bottle&, const std::filesystem::path& engine, const Preferences&,
                     const std::function<void(const std::string& step)>& progress,
                     std::stop_token)>
      updateWindowsFiles;
  // The revision of the tuning-profile pack in force; the catalogue store's when empty.
  std::function<std::optional<std::int64_t>()> catalogRevision;

  // The removal's: where the app's things are (Layout::current() when empty), the move to
  // the Trash (the shared Trash when empty), showing what stayed in the file manager, and
  // the end of the process (_exit when empty: nothing may write into the removed folders).
  std::function<OmbrelRemoval::Layout()> removalLayout;
  OmbrelRemoval::HeldRemove trash;
  std::function<void(const std::vector<std::filesystem::path>&)> reveal;
  std::function<void(int status)> exit;
  // Ends a bottle's Wine session while the app is removed; BottleSession::stop when empty.
  std::function<void(const Bottle&, const std::filesystem::path& engine, const Preferences&)>
      stopBottle;
};

}  // namespace ombrel
