// MetalFX upscaling for games that offer DLSS: engines that declare
// "metalfx-dlss-experimental" carry DLLs that answer a game's DLSS requests and upscale with
// MetalFX instead. This is the rule book: which games may be offered the switch and for
// which it is in force, the agreement of games that share one program in a bottle, what the
// player is told before turning it on, and what goes to the engine when it is active.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/metalfx_upscaling.h"
#include "engine/engine_features.h"

namespace ombrel {

struct Game;
class SteamCategoriesLookup;
class CompatEntryLookup;

namespace MetalFXUpscaling {

namespace Key {
inline constexpr std::string_view metalfxDLSS = "dxgi.metalfxDLSS";
inline constexpr std::string_view ngxD3D12 = "dxmt.ngxD3D12";
inline constexpr std::string_view all[] = {metalfxDLSS, ngxD3D12};
}  // namespace Key

inline constexpr std::string_view dllOverride = "nvngx,_nvngx=b";
inline constexpr std::string_view dlssFileName = "nvngx_dlss.dll";

// One game the makers tested.
struct Listing {
  // "steam:" and the Steam app id, or any other game id.
  std::string storeID;
  std::string title;
  std::optional<std::string> drm;
  bool pvp = false;
  bool online = false;
  bool operator==(const Listing&) const = default;
};

// The built-in table.
const std::vector<Listing>& listings();

// What may happen to the player's account.
enum class Risk { antiCheat, online, unknown };
std::string_view rawValue(Risk risk);
std::optional<Risk> riskFromRaw(std::string_view text);

// What the settings sheet shows before the switch is turned on.
struct Offer {
  bool tested = false;
  Risk risk = Risk::unknown;
  // The Steam categories were not read yet, so the risk may still change.
  bool pending = false;

  static Offer unknown() { return {false, Risk::unknown, true}; }
  bool needsAcknowledgment() const { return !(risk == Risk::unknown && !pending); }
  bool operator==(const Offer&) const = default;
};

// Why an active game's upscaling stays off, and the way out offered.
struct Blocked {
  enum class Way {
    turnOn,
    tryDirectX12,
    tryDirectX12ThenTurnOn,
    unavailable,
    install,
    turnOnOrRemove,
    remove
  };
  // The other game, described for the player.
  std::string game;
  Way way = Way::unavailable;
  bool operator==(const Blocked&) const = default;
};

// The settings sheet's state while the player turns the switch on.
struct Confirmation {
  bool asking = false;
  bool needsAcknowledgment = false;
  bool acknowledged = false;

  // nullopt: wait for the dialog; false: store the setting off now.
  std::optional<bool> request(bool turningOn, const Offer& offer);
  bool canConfirm() const { return asking && (!needsAcknowledgment || acknowledged); }
  // true: turn the upscaling on now; nullopt: not yet.
  std::optional<bool> confirm();
  void cancel();

  bool operator==(const Confirmation&) const = default;
};

std::optional<Listing> listing(const Game& game, const std::vector<Listing>& table = listings());
bool offersDLSS(const Game& game, const std::vector<Listing>& table = listings());
// The program's folder and the install folder, each with nvngx_dlss.dll in it.
std::vector<std::filesystem::path> dlssFilePaths(const Game& game);
// Whether such a file is there, looked up without regard to case and remembered per path
// for the life of the process.
bool hasDLSSFile(const Game& game);
// Looks again and overwrites what was remembered.
void refreshDLSSFile(const Game& game);

bool isEligible(const Game& game, const EngineFeatures& features,
                const std::vector<Listing>& table = listings());
// The merged setting is on and the game is eligible under the built-in listings.
bool isActive(const Game& game, const EngineFeatures& features);
// The first other game of the bottle with the same main program that lacks the upscaling.
std::optional<Game> conflictingGame(const Game& game, const std::vector<Game>& games,
                                    const EngineFeatures& features);
bool isActive(const Game& game, const std::vector<Game>& games, const EngineFeatures& features);
std::optional<Blocked> blocked(const Game& game, const std::vector<Game>& games,
                               const EngineFeatures& features);

// Steam's anti-cheat category, and its categories of online play.
inline constexpr std::int64_t steamAntiCheatCategory = 8;
const std::set<std::int64_t>& steamOnlineCategories();

Risk risk(const Game& game, const SteamCategoriesLookup& categories,
          const CompatEntryLookup& compat, const std::vector<Listing>& table = listings());
Offer offer(const Game& game, const SteamCategoriesLookup& categories,
            const CompatEntryLookup& compat, const std::vector<Listing>& table = listings());
// With the app's shared category reader and compatibility database.
Risk risk(const Game& game);
Offer offer(const Game& game);

// The graphics-profile entries of an active game.
std::map<std::string, std::string> profileEntries(bool directX12);
// The WINEDLLOVERRIDES text without any nvngx or _nvngx names, with dllOverride last.
std::string withNGXOverride(std::string_view overrides);

// The tuning-profile ids and Steam app ids of games known to be played online. No such
// list has been given to the app yet, so only the listings mark games online.
bool isKnownOnline(const Game& game);

}  // namespace MetalFXUpscaling

}  // namespace ombrel
