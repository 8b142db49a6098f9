// The Steam and Battle.net games that other Wine apps installed, each offered to be brought
// over or marked as one the app already has: from CrossOver's bottles, the Quarlo launcher's
// prefix, or one prefix of a folder the player chose, whose reads then stay inside a fence.
// Nothing here throws or logs: whatever can't be read drops that game or that source.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/scan_fence.h"
#include "core/discovered_game.h"
#include "library/adding/import_candidate.h"
#include "library/adding/import_destinations.h"
#include "platform/disk_space.h"

namespace ombrel {

struct CompatDB;

namespace ImportSources {

struct Offer {
  // Not here yet: can be brought over.
  struct Bring {
    ImportCandidate candidate;
    bool operator==(const Bring&) const = default;
  };
  // The app already has it.
  struct Have {
    ImportCandidate candidate;
    bool operator==(const Have&) const = default;
  };

  std::variant<Bring, Have> value;

  static Offer bring(ImportCandidate candidate) { return Offer{Bring{std::move(candidate)}}; }
  static Offer have(ImportCandidate candidate) { return Offer{Have{std::move(candidate)}}; }
  bool isBring() const { return std::holds_alternative<Bring>(value); }
  const ImportCandidate& candidate() const;

  bool operator==(const Offer&) const = default;
};

// The offers of one prefix, in discovery order: Steam games, then Battle.net games.
struct PrefixOffers {
  std::vector<ImportCandidate> bring;
  std::vector<ImportCandidate> have;
  bool operator==(const PrefixOffers&) const = default;
};

// The games to bring for the discovery cache: CrossOver's (when asked for), then Quarlo's,
// one per game.
std::vector<ImportCandidate> offers(const std::filesystem::path& bottles, const CompatDB& compat,
                                    bool includeCrossOver);

std::vector<ImportCandidate> crossOverOffers(const std::filesystem::path& root,
                                             const std::filesystem::path& bottles,
                                             const CompatDB& compat);

// Battle.net games only, in the region the launcher recorded (else the guessed one).
std::vector<ImportCandidate> quarloOffers(const std::filesystem::path& root,
                                          const std::filesystem::path& bottles,
                                          const CompatDB& compat);

PrefixOffers offers(const std::filesystem::path& prefix, const ImportCandidate::Source& source,
                    const InstalledGames& installed, const std::filesystem::path& bottles,
                    const CompatDB& compat, const std::optional<ScanFence>& fence,
                    const DiskSpace& disk = DiskSpace());

// None for a game its store is updating, without a folder or manifest that the fence admits,
// or started some other way.
std::optional<Offer> offer(const DiscoveredGame& game, const std::filesystem::path& prefix,
                           const ImportCandidate::Source& source, const InstalledGames& installed,
                           const std::filesystem::path& bottles, const CompatDB& compat,
                           const std::optional<ScanFence>& fence,
                           const DiskSpace& disk = DiskSpace());

// China when a game folder (or a catalog game's usual folder) holds a China-edition marker
// or the agent's database names the "cn" region; none otherwise.
std::optional<BattlenetRegion> battlenetRegion(const std::filesystem::path& prefix,
                                               const std::vector<std::filesystem::path>& folders,
                                               const std::optional<ScanFence>& fence);

// The game's top folder below Program Files when the hint names one, else the folder that
// holds the hinted file.
std::filesystem::path installFolder(const std::filesystem::path& prefix, const std::string& hint);

}  // namespace ImportSources

}  // namespace ombrel
