// Whether one game will run: the probe of its program, the anti-cheat markers and the DLSS
// library in its folder, its entry in the compatibility database and what the Steam store
// says of it, turned into a compatibility report whose verdict comes from a fixed order of
// rules (the database's word and listed anti-cheats first, DirectX 12 next, anti-cheat files
// next, the graphics interfaces last). Nothing here fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/scan_fence.h"
#include "compat/compat_db.h"
#include "compat/folder_markers.h"
#include "compat/program_probe.h"
#include "core/compat_report.h"
#include "platform/shared.h"

namespace ombrel::CompatScanner {

// What the Steam store says of a game.
struct SteamFacts {
  std::optional<std::int64_t> directX;  // the DirectX version the store page requires
  bool linuxVersion = false;            // the store lists a Linux version
  std::optional<std::string> drmNotice;

  bool operator==(const SteamFacts&) const = default;
};

// The Steam store's details of an app. The artwork service answers it; until then the app
// is offline and every lookup gives none.
class SteamStore {
 public:
  struct AppDetails {
    bool found = false;
    std::optional<std::int64_t> directX;
    bool linuxVersion = false;
    std::optional<std::string> drmNotice;
  };
  virtual ~SteamStore() = default;
  // None when the app id is unknown or the store can't be reached. Blocks.
  virtual std::optional<AppDetails> appDetails(std::int64_t appID) const = 0;

  static std::shared_ptr<const SteamStore> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<const SteamStore>& sharedHolder();
};

class OfflineSteamStore final : public SteamStore {
 public:
  std::optional<AppDetails> appDetails(std::int64_t) const override { return std::nullopt; }
};

// onlineMayFail for a database saying single-player only or online may fail; otherwise
// mayNotRun when any anti-cheat blocks Wine or is unknown on a Mac, onlineMayFail when one
// needs the maker's Linux opt-in, and none when the list holds only harmless ones.
std::optional<CompatReport::Verdict> antiCheatVerdict(const std::vector<AntiCheat>& antiCheats,
                                                      std::optional<CompatDB::Verdict> listVerdict);

// The verdict step: a pure function of its inputs. The report's programKey stays absent.
CompatReport scan(const std::optional<ExeProbe>& probe, const std::vector<Marker>& markers,
                  const std::optional<CompatDB::Entry>& entry,
                  const std::optional<SteamFacts>& steam, bool hasMacVersion,
                  std::int64_t scannerVersion, Date scannedAt,
                  const std::optional<std::string>& dlssPath);

// A game from its folder and program: probes the program, walks the folder (the program's
// own folder without one) for markers and DLSS, and looks the game up in the database.
// Given a fence, the folders and programs are opened below its root with no link on the way,
// and what it refuses is taken as missing. Blocking file work: call it off the main thread.
CompatReport scan(const std::optional<std::filesystem::path>& folder,
                  const std::optional<std::filesystem::path>& exe,
                  std::optional<std::int64_t> steamAppID, const std::string& title,
                  const std::optional<SteamFacts>& steam, bool hasMacVersion, const CompatDB& db,
                  Date now, const std::optional<ScanFence>& fence = std::nullopt);

// The same, asking the Steam store for the facts of a game with an app id and stamping the
// current time.
CompatReport scan(const std::optional<std::filesystem::path>& folder,
                  const std::optional<std::filesystem::path>& exe,
                  std::optional<std::int64_t> steamAppID, const std::string& title,
                  bool hasMacVersion, const SteamStore& store, const CompatDB& db);

}  // namespace ombrel::CompatScanner
