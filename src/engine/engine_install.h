// Installing an engine release into the runtimes folder from its gzip-compressed tar
// archive: the one the app carries, or a full archive from the feed. Under the runtimes
// folder's install lock the install cleans up after interrupted ones, checks whether the
// work is needed, free space and the archive's digest, unpacks into a private ".incoming-"
// folder, verifies every file against the engine's manifest, lets the caller check and
// confirm, and swaps the new engine into its version folder. Until the swap the installed
// engine is untouched, so a failure or a crash leaves at most an incoming folder, which
// the next install removes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "base/error.h"
#include "base/progress.h"
#include "engine/engine_release.h"
#include "engine/runtime_folder.h"
#include "platform/disk_space.h"
#include "platform/file_handle.h"

namespace ombrel::EngineInstall {

// Progress texts, in the order they can come.
inline constexpr std::string_view checkingText = "Checking the engine";
inline constexpr std::string_view unpackingText = "Unpacking the engine";
inline constexpr std::string_view verifyingText = "Verifying the engine";
inline constexpr std::string_view readyText = "Engine ready";

inline constexpr std::string_view extractLog = "engine-extract.log";
inline constexpr std::chrono::seconds unpackTimeLimit{600};
// An older app unpacked into this folder of the data root; it is removed on sight.
inline constexpr std::string_view legacyIncomingFolder = "incoming-runtime";

// Looks at the unpacked, verified engine folder; throws to refuse it.
using Check = std::function<void(const FileHandle& incoming)>;
// Asked just before the swap; false calls the install off.
using Confirm = std::function<bool()>;

struct Request {
  EngineRelease release = {};
  std::filesystem::path archive = {};
  // Install even when the version folder already passes the sampled check.
  bool force = false;
  // None: accept.
  Check check = nullptr;
  // None: go ahead.
  Confirm confirm = nullptr;
  // None: no reports.
  ProgressCallback progress = nullptr;
};

// Installs the release from the archive into the folder, holding its install lock
// throughout. Throws OmbrelError (the missing-engine, damaged-archive, in-use, low-space,
// unpack, verification, lock and swap errors), OmbrelError::tookTooLong for a tar run past
// its limit, FeedFailureError (busy) when the confirmation answers false, the check's own
// error, file-system errors, or CancellationError (while waiting for the lock, before
// unpacking, during tar and verification, and before the confirmation).
void install(const Request& request, const RuntimeFolder& folder,
             const DiskSpace& disk = DiskSpace(), std::stop_token stop = {});

// Installs the release engine choice picks from the app's own archive into the live
// runtimes folder; then registers the engine's Game Mode apps and, after a forced install,
// runs the repair sweep.
void installFromApp(bool force, const ProgressCallback& progress, std::stop_token stop = {});
// installFromApp(), forced exactly when the chosen release's version folder already holds
// runtime.json, so a repair of a present engine reinstalls it.
void installChosen(const ProgressCallback& progress, std::stop_token stop = {});

// "<app> needs about <needed> free to unpack its engine." and, when the free space is
// known, " This Mac has <available> free." (lowDiskEngine)
OmbrelError lowSpaceError(std::int64_t needed, std::optional<std::int64_t> available);
// "The engine inside the app is damaged. Download <app> again." (engineDamaged)
OmbrelError damagedArchiveError();
// "Couldn’t unpack the engine." (engineDamaged)
OmbrelError unpackError();

// What runs after a forced install from the app's archive: the graphics subsystem sweeps
// its shader-archiver leftovers there. Linux has no such archiver, so by default nothing
// runs. nullptr restores that.
void setRepairSweep(std::function<void()> sweep);

}  // namespace ombrel::EngineInstall
