// Whether a store client the app opened for a game may be quit once the game closed: the
// facts about the store at one moment, judged in a fixed order, and the fresh look (a
// process snapshot plus Steam's own download state) taken just before a quit. Also the
// words and keys of the countdown that carries the quit out.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/enum_text.h"
#include "core/store.h"
#include "launch/processes.h"

namespace ombrel {

class KV;
class GameLibrary;
class BottleID;

namespace SteamDiscovery {
struct Manifest;
}

namespace StoreQuitAfterPlay {

enum class Reason {
  off,
  openedByPlayer,
  cantTellDownloads,
  notRunning,
  closedAtStart,
  otherGame,
  launching,
  busy,
  downloading,
  otherProgram
};

struct Facts {
  bool enabled = false;
  bool openedForPlay = false;
  bool tellsDownloads = false;
  bool clientRunning = false;
  bool closedAtStart = false;
  // Running games of the store's bottle or unknown to the library, ascending.
  std::vector<std::string> gamesRunning;
  bool launching = false;
  bool busy = false;
  // What the store downloads or updates, ascending, each once.
  std::vector<std::string> downloading;
  // Other Windows programs that keep the client in use, in snapshot order.
  std::vector<std::string> otherPrograms;

  bool operator==(const Facts&) const = default;
};

struct Keep {
  Reason reason;
  bool operator==(const Keep&) const = default;
};
struct Quit {
  bool operator==(const Quit&) const = default;
};
using Decision = std::variant<Keep, Quit>;

struct Look {
  Processes::Snapshot running;
  // What Steam downloads, in the order found; empty for other stores.
  std::vector<std::string> storeBusy;
};

// Steam app-state bits of work in progress.
inline constexpr std::int64_t activeSteamFlags = 0xff1900;

// The first reason that holds, in the fixed order, else quit.
Decision decide(const Facts& facts);
// Only Steam's downloads can be read from its files.
bool tellsDownloads(Store store);
// The first store, in the order of the store cases, whose own bottle this is.
std::optional<Store> storeOwning(const BottleID& bottle);

bool isDownloading(const SteamDiscovery::Manifest& manifest);
bool workshopNeedsWork(const KV& tree);
// Library by library: the app manifests that download, then the workshop items that do.
// Reads files only; what cannot be read is skipped.
std::vector<std::string> steamDownloads(const std::filesystem::path& prefix);

// The bottle's unplaced programs that are neither the store's client programs nor helpers.
std::vector<std::string> otherPrograms(const std::vector<std::string>& names, Store store);
// Programs outside every bottle that are no store's client and no helper, exe names as
// written.
std::vector<std::string> unplacedPrograms(const std::vector<Processes::Program>& programs);

}  // namespace StoreQuitAfterPlay

template <>
struct EnumText<StoreQuitAfterPlay::Reason> {
  using R = StoreQuitAfterPlay::Reason;
  static constexpr std::array cases{
      std::pair{R::off, "off"},
      std::pair{R::openedByPlayer, "openedByPlayer"},
      std::pair{R::cantTellDownloads, "cantTellDownloads"},
      std::pair{R::notRunning, "notRunning"},
      std::pair{R::closedAtStart, "closedAtStart"},
      std::pair{R::otherGame, "otherGame"},
      std::pair{R::launching, "launching"},
      std::pair{R::busy, "busy"},
      std::pair{R::downloading, "downloading"},
      std::pair{R::otherProgram, "otherProgram"}};
};

namespace StoreQuitBook {

inline constexpr std::string_view keyPrefix = "store-quit:";
inline constexpr std::int64_t countdownSeconds = 30;

std::string key(Store store);
bool isQuitKey(std::string_view id);
// "1 second", "30 seconds".
std::string secondsText(std::int64_t seconds);
std::string countdownTitle(Store store);
std::string countdownDetail(Store store, const std::string& game, std::int64_t seconds);
// Why the client stays open, for the reasons worth a note; none for the others.
std::optional<std::string> keptNote(Store store, StoreQuitAfterPlay::Reason reason);
std::string settingTitle();
std::string settingNote();

}  // namespace StoreQuitBook

}  // namespace ombrel
