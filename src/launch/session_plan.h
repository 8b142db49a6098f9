// Whether a bottle's running Wine session can be joined, must be stopped first, or can be
// left while the bottle is brought up to date: the look at what runs in the bottle, the
// session fingerprint (digests of what a session was started with, kept per bottle in
// sessions.json) and the plan made from both.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bottles/registry_file.h"
#include "bottles/session_plan_service.h"
#include "core/game_library.h"
#include "core/store.h"
#include "launch/processes.h"
#include "platform/clock.h"
#include "platform/online_displays.h"

namespace ombrel {

struct Bottle;

namespace Session {

using Fingerprint = std::map<std::string, std::string>;

// Marks the per-variable entries, which never take part in the plan.
inline constexpr std::string_view envPrefix = "env:";

using Display = OnlineDisplay;

// The online displays; an empty list without a display.
class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
  virtual std::vector<Display> displays() const = 0;

  // The X server's monitors through XRandR by default.
  static std::shared_ptr<const DisplaySource> shared();
  static Shared<const DisplaySource>& sharedHolder();
};

class FixedDisplaySource final : public DisplaySource {
 public:
  explicit FixedDisplaySource(std::vector<Display> displays) : displays_(std::move(displays)) {}
  std::vector<Display> displays() const override { return displays_; }

 private:
  std::vector<Display> displays_;
};

// Lower-case hexadecimal SHA-256 of the text's bytes.
std::string digest(std::string_view text);
// One line per display (at most 16), by id.
std::string displayText(std::vector<Display> displays);
// The text of the displays online now.
std::string displayText();
// One line per entry identity (key and name lower-cased), the later entry winning.
std::string registryText(const RegistryFile& file);
// The digest of the registry text; nullopt for a file without entries.
std::optional<std::string> registryLines(const RegistryFile& file);
// Every occurrence of the home folder (when at least two characters long) becomes "~".
std::string replacingHome(std::string_view value, std::string_view home);

Fingerprint fingerprint(const std::map<std::string, std::string>& environment,
                        std::string_view displays, int dpi, const RegistryFile& registry,
                        std::string_view home);
Fingerprint fingerprint(const std::map<std::string, std::string>& environment,
                        std::string_view displays, int dpi, const RegistryFile& registry);
Fingerprint currentFingerprint(const std::map<std::string, std::string>& environment, int dpi,
                               const RegistryFile& registry);
// The fingerprint with "reg" for the given file (removed for a file without entries).
Fingerprint withRegistry(const RegistryFile& registry, Fingerprint fingerprint);

}  // namespace Session

struct SessionPlan {
  struct Engine {
    std::filesystem::path used;
    std::filesystem::path requested;
    bool joined = false;

    // The used and requested engines are other versions.
    bool differs() const;
    bool operator==(const Engine&) const = default;
  };

  struct Look {
    bool busy = false;
    bool clientOpen = false;
    std::optional<std::vector<std::string>> leftover;
    Engine engine;

    bool operator==(const Look&) const = default;
  };

  bool stop = false;
  bool prepare = false;
  bool save = false;

  bool operator==(const SessionPlan&) const = default;

  // The decision; `running` says whether what the launch would reuse is up.
  static SessionPlan decide(const std::optional<Session::Fingerprint>& saved,
                            const Session::Fingerprint& current, bool busy, bool running);

  static constexpr std::chrono::seconds settle{3};

  using SnapshotSource = std::function<Processes::Snapshot()>;
  using LockHolderEngine = std::function<std::optional<std::filesystem::path>()>;

  // The look and the last snapshot taken. Throws CancellationError when stopped during the
  // settle wait.
  static std::pair<Look, Processes::Snapshot> look(const Bottle& bottle,
                                                   const std::optional<Store>& store,
                                                   const std::filesystem::path& engine,
                                                   const GameLibrary& library,
                                                   std::stop_token stop = {});
  static std::pair<Look, Processes::Snapshot> look(
      const BottleID& bottle, const std::optional<Store>& store,
      const std::filesystem::path& engine, const GameLibrary& library,
      std::chrono::milliseconds settleTime, const SnapshotSource& snapshot,
      const LockHolderEngine& lockHolder, std::stop_token stop, Clock& clock,
      const ProcessInfo& info = *ProcessInfo::shared().get());

  // sessions.json in the data root.
  static std::filesystem::path sessionsFile();
  static std::optional<Session::Fingerprint> savedSession(const BottleID& bottle,
                                                          const std::filesystem::path& file);
  // Replaces the bottle's entry and keeps every other; failures are logged, never thrown.
  // Saves of this process run one at a time, so side-by-side starts lose no entry.
  static void saveSession(const BottleID& bottle, const Session::Fingerprint& fingerprint,
                          const std::filesystem::path& file);

  static std::optional<bool> fingerprintMatches(std::string_view variable, std::string_view value,
                                                const std::optional<Session::Fingerprint>& saved);
  static std::optional<bool> fingerprintMatches(std::string_view variable, std::string_view value,
                                                const std::optional<Session::Fingerprint>& saved,
                                                std::string_view home);
  // The sorted keys that changed.
  static std::vector<std::string> reasons(const std::optional<Session::Fingerprint>& saved,
                                          const Session::Fingerprint& current);

  // The message to fail with when something started in the bottle since the look.
  static std::optional<std::string> startedMeanwhile(const Processes::Snapshot& snapshot,
                                                     const BottleID& bottle,
                                                     std::string_view bottleName,
                                                     const std::optional<Store>& store,
                                                     bool leftover, const std::vector<Game>& games);
  static std::filesystem::path stopEngine(const std::optional<std::filesystem::path>& running,
                                          const std::optional<std::filesystem::path>& lockHolder,
                                          const std::filesystem::path& fallback);
};

// The launch subsystem's record of sessions, as bottles ask it.
class SessionRecordService final : public SessionPlanService {
 public:
  std::optional<std::map<std::string, std::string>> savedSession(
      const BottleID& bottle, const std::filesystem::path& sessionsFile) const override;
  std::optional<bool> fingerprintMatches(
      std::string_view variable, std::string_view value,
      const std::optional<std::map<std::string, std::string>>& saved) const override;
};

}  // namespace ombrel
