// Whether this machine can do a piece of work right now (set up, install, import, play,
// repair), and what blocks it: another running copy, the system version, Rosetta, the data
// root's volume or free space. Also maps file-system errors to the issue the player can act
// on, and drives the Rosetta prompt. The version rules (engine/readiness_version.h), the
// volume facts (engine/readiness_volume.h) and the Rosetta operations (engine/rosetta.h)
// live in their own headers; Readiness offers them under its own name.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/issue_code.h"
#include "engine/readiness_version.h"
#include "engine/readiness_volume.h"
#include "engine/rosetta.h"
#include "platform/clock.h"
#include "platform/disk_space.h"
#include "platform/shared.h"
#include "platform/system_facts.h"

namespace ombrel {

class Readiness : public ReadinessVersion, public ReadinessVolume, public ReadinessRosetta {
 public:
  // Where every machine fact comes from; tests and the demo replace it.
  struct Probe {
    std::function<bool()> appleSilicon;
    // nullopt: the system is no macOS, and no macOS minimum applies.
    std::function<std::optional<SystemVersion>()> macOS;
    // Whether Rosetta runs x86_64 programs; may take up to its own time limit.
    std::function<bool(std::stop_token)> rosetta;
    std::function<std::optional<Volume>(const std::filesystem::path&)> volume;
    DiskSpace disk;
    std::function<bool()> translocated;
    std::function<bool()> otherCopyRunning;
    // Brings up the system's offer to install Rosetta; throws when it can't.
    std::function<void()> openRosettaCheck;
    std::function<std::string()> chip;
    std::function<std::uint64_t()> memoryBytes;

    static Probe live();
  };

  // The work about to start.
  struct SetUp {
    bool newEnvironment = false;  // a new bottle will be made
  };
  struct Play {};
  struct Install {
    std::optional<std::int64_t> bytes;
  };
  struct ImportGame {
    std::int64_t bytes = 0;
    bool clone = false;  // the copy can be a clone
  };
  struct Repair {};
  using Action = std::variant<SetUp, Play, Install, ImportGame, Repair>;
  // "setUp", "play", "install", "import", "repair"
  static std::string_view actionName(const Action& action);

  // The engine the work needs.
  struct Engine {
    std::optional<std::string> minimumMacOS;
    std::optional<std::int64_t> installedBytes;
    bool unpacked = false;

    bool operator==(const Engine&) const = default;
  };

  struct Blocker {
    IssueCode code = IssueCode::unexpected;
    std::optional<std::int64_t> freeBytes;
    std::optional<std::int64_t> neededBytes;
    std::optional<std::string> minimumMacOS;
    std::optional<std::string> currentMacOS;
    std::optional<std::string> detail;

    bool operator==(const Blocker&) const = default;

    // The sentence shown to the player.
    std::string message() const;
  };

  static constexpr std::int64_t engineFallbackBytes = 1'000'000'000;
  static constexpr std::int64_t unpackSlack = 1'000'000'000;
  static constexpr std::int64_t environmentBytes = 1'500'000'000;

  // Built on first use from the live probe, the data root and appMinimumMacOS.
  static std::shared_ptr<Readiness> shared();
  // Where shared() comes from; tests and the demo override it with their own probe.
  static Shared<Readiness>& sharedHolder();

  Readiness(Probe probe, std::filesystem::path root, std::string appMinimum);
  Readiness(const Readiness&) = delete;
  Readiness& operator=(const Readiness&) = delete;

  // The first blocker, or nullopt to go ahead. Throws only CancellationError, right after
  // the Rosetta probe.
  std::optional<Blocker> check(const Action& action, const Engine& engine,
                               std::stop_token stop = {});
  // check(), turning a blocker into ReadinessBlocked.
  void require(const Action& action, const Engine& engine, std::stop_token stop = {});

  // The issue a thrown error stands for, judged against the data root; nullopt when it
  // stands for none the player can act on.
  static std::optional<IssueCode> issueCode(const std::exception_ptr& error,
                                            const std::filesystem::path& root);
  // issueCode() for this data root as a blocker with the facts its message needs.
  std::optional<Blocker> blocker(const std::exception_ptr& error) const;

  // [notInApplications] when the app runs from a temporary place.
  std::vector<IssueCode> startupIssues() const;

  // "some space" for an unknown count, else the count as file sizes are shown.
  static std::string byteText(const std::optional<std::int64_t>& bytes);
  // The free-space step of check() on its own.
  std::optional<Blocker> diskBlocker(const Action& action, const Engine& engine) const;

  // The Rosetta prompt and wait (engine/rosetta.cpp).

  // Opens the Rosetta prompt and waits until Rosetta is there (true) or upTo has passed
  // (false). Throws the prompt's error, or CancellationError.
  bool waitForRosetta(Clock::Duration every, Clock::Duration upTo, std::stop_token stop = {},
                      Clock& clock = Clock::system());
  // Opens the prompt again unless Rosetta was already found; throws the prompt's error.
  void reopenRosettaPrompt();
  // Whether Rosetta was found installed in this process.
  bool rosettaSeen() const;

  const Probe& probe() const { return probe_; }
  const std::filesystem::path& root() const { return root_; }
  const std::string& appMinimum() const { return appMinimum_; }

 private:
  void markRosettaSeen();

  Probe probe_;
  std::filesystem::path root_;
  std::string appMinimum_;
  // Guards rosettaSeen_.
  mutable std::mutex rosettaLock_;
  bool rosettaSeen_ = false;
};

// A blocker travelling as an error, with the blocker's message and code.
class ReadinessBlocked : public OmbrelError {
 public:
  explicit ReadinessBlocked(Readiness::Blocker blocker)
      : OmbrelError(blocker.message(), blocker.code), blocker_(std::move(blocker)) {}
  const Readiness::Blocker& blocker() const { return blocker_; }

 private:
  Readiness::Blocker blocker_;
};

}  // namespace ombrel
