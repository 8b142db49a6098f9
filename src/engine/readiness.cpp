/*
 * Decides whether a piece of work may start by asking the probe's functions for machine facts and
 * stopping at the first one that stands in the way. check() goes from another running copy through
 * the system version, Rosetta and the volume to free space, and require() turns its answer into an
 * exception. A positive Rosetta answer is remembered under a mutex, so later checks skip that
 * probe; the other facts are asked for anew. A second path, blocker(), starts from an error
 * already thrown and fills the same Blocker type, whose message() builds the sentence for the
 * player.
 */
#include "engine/readiness.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "base/brand.h"
#include "base/byte_count.h"
#include "base/log.h"
#include "core/paths.h"
#include "engine/instance_lock_check.h"
#include "engine/rosetta.h"

namespace fs = std::filesystem;

namespace ombrel {

namespace {

// Joins several lambdas into one callable, so that std::visit picks the body by the alternative's
// type. A generic lambda among them takes the alternatives not named.
template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// Any overflow gives the largest value, which suits adding sizes of zero or more. An import size
// near the limit plus the headroom then becomes a need no disk meets; a wrapped, negative sum
// would count as no need at all in diskBlocker().
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<std::int64_t>::max();
  return sum;
}

Readiness::Blocker blockerOf(IssueCode code) {
  Readiness::Blocker blocker;
  blocker.code = code;
  return blocker;
}

}  // namespace

// Apart from disk, the members are functions, so a fact is read when a check asks for it and not
// when the probe is built.
Readiness::Probe Readiness::Probe::live() {
  Probe probe;
  probe.appleSilicon = [] { return SystemFacts::appleSilicon(); };
  probe.macOS = [] { return currentMacOS(); };
  probe.rosetta = [](std::stop_token stop) {
    return rosettaInstalled(Durations::tenSeconds, stop);
  };
  probe.volume = [](const fs::path& path) { return volumeFacts(path); };
  probe.disk = DiskSpace();
  // Linux runs programs where they lie: nothing moves an app to a temporary place.
  probe.translocated = [] { return false; };
  probe.otherCopyRunning = [] { return InstanceLockCheck::shared()->heldElsewhere(); };
  probe.openRosettaCheck = [] { Rosetta::openPrompt(); };
  probe.chip = [] { return SystemFacts::cpuBrand(); };
  probe.memoryBytes = [] { return SystemFacts::physicalMemory(); };
  return probe;
}

std::string_view Readiness::actionName(const Action& action) {
  // There is no catch-all lambda here: a new alternative in Action doesn't compile until it is
  // given a name.
  return std::visit(Overloaded{
                        [](const SetUp&) { return std::string_view("setUp"); },
                        [](const Play&) { return std::string_view("play"); },
                        [](const Install&) { return std::string_view("install"); },
                        [](const ImportGame&) { return std::string_view("import"); },
                        [](const Repair&) { return std::string_view("repair"); },
                    },
                    action);
}

std::string Readiness::Blocker::message() const {
  const std::string product = Brand::name;
  // With the free space unknown the sentence is left out, not filled with a guess.
  const auto freeTail = [&] {
    return freeBytes ? " This computer has " + byteText(freeBytes) + "." : std::string();
  };
  switch (code) {
    case IssueCode::rosettaMissing:
      // Wine runs the games' x86-64 code on the processor itself; nothing here translates it.
      return "Windows games need an x86-64 computer here, and this computer isn\u2019t one.";
    case IssueCode::macOSTooOld:
      // No system version is ever too old here; should one come all the same, it is a fault.
      return "Something went wrong. Try again.";
    case IssueCode::unsupportedVolume:
      return product + " can\u2019t use the disk its folder is on" +
             (detail ? " (" + *detail + ")." : std::string("."));
    case IssueCode::anotherCopyRunning:
      return "Another copy of " + product + " is running on this computer.";
    case IssueCode::lowDiskEngine:
      return product + " needs about " + byteText(neededBytes) + " free to unpack its engine." +
             freeTail();
    default:
      return "This needs about " + byteText(neededBytes) + " free." + freeTail();
  }
}

Shared<Readiness>& Readiness::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<Readiness>([] {
    return std::make_shared<Readiness>(Probe::live(), Paths::dataRoot(),
                                       std::string(appMinimumMacOS));
  });
  return *holder;
}

std::shared_ptr<Readiness> Readiness::shared() { return sharedHolder().get(); }

Readiness::Readiness(Probe probe, fs::path root, std::string appMinimum)
    : probe_(std::move(probe)), root_(std::move(root)), appMinimum_(std::move(appMinimum)) {}

std::optional<Readiness::Blocker> Readiness::check(const Action& action, const Engine& engine,
                                                   std::stop_token stop) {
  // The blockers check() returns all pass through here, so each is logged once with just the facts
  // it carries. The fields are filled before the blocker is moved into the result.
  const auto blocked = [&](Blocker blocker) {
    Log::Fields fields{{"code", issue_code::rawValue(blocker.code)},
                       {"action", actionName(action)},
                       {"appleSilicon", probe_.appleSilicon ? probe_.appleSilicon() : false}};
    if (blocker.freeBytes) fields["freeBytes"] = *blocker.freeBytes;
    if (blocker.neededBytes) fields["neededBytes"] = *blocker.neededBytes;
    if (blocker.detail) fields["detail"] = *blocker.detail;
    if (blocker.currentMacOS) fields["macOS"] = *blocker.currentMacOS;
    Log::info("readiness", "blocked", fields);
    return std::optional<Blocker>(std::move(blocker));
  };

  if (probe_.otherCopyRunning && probe_.otherCopyRunning()) {
    return blocked(blockerOf(IssueCode::anotherCopyRunning));
  }

  // Keeps the text of the higher minimum: with "26.5" for the app and "27" for the engine, a
  // machine on 26.6 is blocked and told "27". The step is passed over when the text doesn't parse
  // or the machine reports no version.
  const std::string required = requiredMacOS(appMinimum_, engine.minimumMacOS);
  if (const auto minimum = parseVersion(required); minimum && probe_.macOS) {
    const std::optional<SystemVersion> current = probe_.macOS();
    if (current && !isAtLeast(*current, *minimum)) {
      Blocker blocker = blockerOf(IssueCode::macOSTooOld);
      blocker.minimumMacOS = required;
      blocker.currentMacOS = versionText(*current);
      return blocked(std::move(blocker));
    }
  }

  // The probe may start a program and wait for it, so a yes is kept for the life of this object. A
  // no is not kept: the next check asks again and notices an installation made in between.
  if (!rosettaSeen()) {
    const bool installed = probe_.rosetta ? probe_.rosetta(stop) : false;
    // A stopped probe can answer false, so the stop is tested before the answer is read. Otherwise
    // a cancelled check would report Rosetta as missing.
    if (stop.stop_requested()) throw CancellationError();
    if (!installed) return blocked(blockerOf(IssueCode::rosettaMissing));
    markRosettaSeen();
  }

  if (probe_.volume) {
    // Unknown volume facts block nothing.
    if (const auto volume = probe_.volume(root_)) {
      if (auto reason = volumeProblem(*volume)) {
        Blocker blocker = blockerOf(IssueCode::unsupportedVolume);
        blocker.detail = std::move(reason);
        return blocked(std::move(blocker));
      }
    }
  }

  if (auto blocker = diskBlocker(action, engine)) return blocked(std::move(*blocker));
  return std::nullopt;
}

void Readiness::require(const Action& action, const Engine& engine, std::stop_token stop) {
  if (auto blocker = check(action, engine, stop)) throw ReadinessBlocked(std::move(*blocker));
}

std::optional<Readiness::Blocker> Readiness::diskBlocker(const Action& action,
                                                         const Engine& engine) const {
  // An engine already unpacked needs room only for a repair; one not yet unpacked needs it for
  // whatever action comes. With no known size that is 1,000,000,000 plus the same again as slack,
  // so 2,000,000,000 bytes, and a set-up with a new environment brings the total to 3,500,000,000.
  const bool play = std::holds_alternative<Play>(action);
  const bool repair = std::holds_alternative<Repair>(action);
  std::int64_t engineNeed = 0;
  if (play && engine.unpacked) {
    engineNeed = 0;
  } else if (play || repair || !engine.unpacked) {
    engineNeed = saturatingAdd(engine.installedBytes.value_or(engineFallbackBytes), unpackSlack);
  }
  const std::int64_t actionNeed = std::visit(
      Overloaded{
          [](const SetUp& setUp) -> std::int64_t {
            return setUp.newEnvironment ? environmentBytes : 0;
          },
          [](const Install& install) -> std::int64_t { return install.bytes.value_or(0); },
          [](const ImportGame& import) -> std::int64_t {
            // A clone shares its blocks with the source, so neither the bytes nor the headroom are
            // asked for.
            return import.clone ? 0 : saturatingAdd(import.bytes, DiskSpace::headroom);
          },
          [](const auto&) -> std::int64_t { return 0; },
      },
      action);
  const std::int64_t total = saturatingAdd(engineNeed, actionNeed);
  if (total < 1) return std::nullopt;
  // Asked only when something is needed. An unknown amount of free space lets the work go ahead.
  const std::optional<std::int64_t> free = probe_.disk.available(root_);
  if (!free) return std::nullopt;
  if (*free >= total) return std::nullopt;
  // Names the engine as the cause only when the engine alone wouldn't fit. For 2,000,000,000 of
  // 3,500,000,000 bytes, 1,500,000,000 free gives lowDiskEngine with the engine's need, while
  // 3,000,000,000 free gives lowDiskInstall with the total.
  const bool engineShort = *free < engineNeed;
  Blocker blocker = blockerOf(engineShort ? IssueCode::lowDiskEngine : IssueCode::lowDiskInstall);
  blocker.freeBytes = free;
  blocker.neededBytes = engineShort ? engineNeed : total;
  return blocker;
}

std::optional<IssueCode> Readiness::issueCode(const std::exception_ptr& error,
                                              const fs::path& root) {
  return issue_code::fromError(error, root);
}

// An error doesn't tell how much room was wanted, so neededBytes stays empty and message() says
// "some space". For the system version the app's own minimum is used, as no engine is at hand
// here.
std::optional<Readiness::Blocker> Readiness::blocker(const std::exception_ptr& error) const {
  const std::optional<IssueCode> code = issueCode(error, root_);
  if (!code) return std::nullopt;
  Blocker blocker = blockerOf(*code);
  if (*code == IssueCode::lowDiskEngine || *code == IssueCode::lowDiskInstall) {
    blocker.freeBytes = probe_.disk.available(root_);
  } else if (*code == IssueCode::macOSTooOld) {
    blocker.minimumMacOS = appMinimum_;
    if (const auto current = probe_.macOS ? probe_.macOS() : std::nullopt) {
      blocker.currentMacOS = versionText(*current);
    }
  }
  return blocker;
}

std::vector<IssueCode> Readiness::startupIssues() const {
  if (probe_.translocated && probe_.translocated()) return {IssueCode::notInApplications};
  return {};
}

std::string Readiness::byteText(const std::optional<std::int64_t>& bytes) {
  if (!bytes) return "some space";
  return ByteCount::fileText(*bytes);
}

bool Readiness::rosettaSeen() const {
  std::scoped_lock lock(rosettaLock_);
  return rosettaSeen_;
}

// The lock covers the flag and not the probe, so two checks at once may both run the probe. That
// does no harm, as the flag only goes from false to true.
void Readiness::markRosettaSeen() {
  std::scoped_lock lock(rosettaLock_);
  rosettaSeen_ = true;
}

}  // namespace ombrel
