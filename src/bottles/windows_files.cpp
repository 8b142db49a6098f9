/*
 * Compares a bottle's Windows files with an engine and brings them up to date. check() gives the
 * verdict, from the marker and the engine's digest when both can be read, else from the file
 * comparison in filesMatch(). refresh() acts on it: it does nothing, writes the marker, or calls
 * update(), which runs four engine programs in a fixed order and compares the files again. The
 * marker is written only after a match, because the next check() believes it without looking at
 * the files. prepareMetalFX() is a separate step that puts staged DLLs into the same prefix or
 * takes them out.
 */
#include "bottles/windows_files.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/unicode.h"
#include "base/whole_file.h"
#include "bottles/bottle.h"
#include "bottles/bottle_environment.h"
#include "bottles/bottle_services.h"
#include "bottles/bottle_stop.h"
#include "core/game.h"
#include "core/localizer.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "engine/runtime_manifest.h"
#include "formats/text_decoding.h"
#include "platform/atomic_write.h"

namespace ombrel::WindowsFiles {

namespace fs = std::filesystem;

namespace {

// The marker and the sentinel libraries; Wine's largest library is a few megabytes.
std::optional<std::string> readWhole(const fs::path& file) {
  constexpr std::uint64_t maxFileBytes = 64 * 1024 * 1024;
  return readWholeFileText(file, maxFileBytes);
}

// A manifest that can't be read or hashed gives nullopt instead of an exception, which sends
// check() to the file comparison.
std::optional<std::string> engineDigest(const fs::path& engine) {
  try {
    return sha256(RuntimeManifest::file(engine));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> markerText(const Bottle& bottle) {
  std::optional<std::string> bytes = readWhole(markerURL(bottle));
  if (!bytes || !TextDecoding::isValidUTF8(*bytes)) return std::nullopt;
  // writeMarker() ends the digest with a newline, so without the trimming the text would never
  // equal engineDigest().
  return Unicode::trimmedWhitespace(*bytes);
}

// A marker that can't be written only means the sentinel files decide next time. It is the
// app's own file in the bottle's folder, written through that folder held from its row.
void writeMarker(const Bottle& bottle, const std::string& digest) {
  try {
    std::error_code error;
    const std::optional<FileHandle> folder =
        Paths::ownFolder(bottle.prefix(), OwnFile::Create::no, error);
    if (!folder) return;
    AtomicWrite::writeAt(*folder, markerName, digest + "\n",
                         {.access = AtomicWrite::Access::ownerOnly});
  } catch (const std::exception&) {
  }
}

}  // namespace

fs::path markerURL(const Bottle& bottle) { return bottle.prefix() / markerName; }

bool filesMatch(const Bottle& bottle, const fs::path& engine) {
  const fs::path prefix = bottle.prefix();
  std::error_code error;
  // The root is resolved as well because lexically_relative() below compares path text only: a
  // root reached through a link would make its own files look foreign.
  const fs::path engineRoot = fs::canonical(engine, error);
  if (error) return false;
  for (const auto& [enginePath, prefixPath] : sentinels) {
    const fs::path original = engine / enginePath;
    if (!fs::exists(original, error)) continue;
    // The engine's folders may be links of its own layout (lib/wine/x86_64-windows is one in
    // an engine laid out from Debian's Wine), which a file of the data root isn't read
    // through: its resolved path is read, when it stays in the engine.
    const fs::path resolved = fs::canonical(original, error);
    // With the root /e, /e/lib/a.dll gives lib/a.dll and passes, while /other/a.dll gives
    // ../other/a.dll and is refused for its first component.
    const fs::path inside = resolved.lexically_relative(engineRoot);
    if (error || inside.empty() || *inside.begin() == "..") return false;
    std::optional<std::string> wanted = readWhole(resolved);
    if (!wanted) return false;
    std::optional<std::string> copy = readWhole(prefix / prefixPath);
    // A copy that is missing or can't be read counts as a difference, just like one with other
    // bytes.
    if (!copy || *copy != *wanted) return false;
  }
  return true;
}

Verdict check(const Bottle& bottle, const fs::path& engine, const MetalFXStaging& staging) {
  std::optional<std::string> digest = engineDigest(engine);
  std::optional<std::string> marker = markerText(bottle);
  // With both texts at hand they alone decide, and no DLL is read.
  if (digest && marker) {
    if (*marker == *digest) return Current{};
    return Stale{};
  }
  // Staged DLLs stand in for the bottle's own files, so a match found while they are in place says
  // nothing about those.
  if (filesMatch(bottle, engine) && !staging.isPresent(bottle.prefix())) {
    if (digest) return Record{*digest};
    // The files match but there is no digest to record, so no marker is written and a later check
    // compares the files again if the marker is still unreadable.
    return Current{};
  }
  return Stale{};
}

void refresh(const Bottle& bottle, const fs::path& engine, const Preferences& preferences,
             const BottleServices& services, const Progress& progress, std::stop_token stop,
             const Tools& tools) {
  Verdict verdict = check(bottle, engine, *tools.staging);
  if (std::holds_alternative<Current>(verdict)) return;
  if (const auto* record = std::get_if<Record>(&verdict)) {
    writeMarker(bottle, record->digest);
    return;
  }
  // Nothing is written here, so the files are still found stale by a later refresh().
  if (bottle.serverRunning()) return;
  update(bottle, engine, preferences, services, progress, std::move(stop), tools);
}

bool update(const Bottle& bottle, const fs::path& engine, const Preferences& preferences,
            const BottleServices& services, const Progress& progress, std::stop_token stop,
            const Tools& tools) {
  if (bottle.serverRunning()) return false;
  const fs::path wine = EnginePrograms::wine(engine);
  const fs::path wineserver = EnginePrograms::wineserver(engine);
  const Shell::Environment environment = bottle.environment(engine, preferences, services);
  const std::string title = localized("Updating the Windows files in %@",
                                      "A bottle's update in progress", {bottle.displayName()});
  const std::string log = bottle.id.rawValue() + "-windows-files.log";
  const std::string id = bottle.id.rawValue();

  if (progress) progress(title);
  const Clock::Duration start = tools.clock->now();
  // Must come before the programs run: it puts the bottle's own files back, so that the prefix
  // update and the comparison after it work on those and not on staged DLLs.
  tools.staging->release(bottle.prefix(), engine);

  // Each "wineserver -w" waits for the Wine session before it to end. The registry query then
  // starts Wine once more on the updated prefix, hence the second wait. wineboot must stay first:
  // the loop takes the headless environment and the deciding exit status from index 0.
  const std::vector<std::pair<fs::path, std::vector<std::string>>> programs = {
      {wine, {"wineboot.exe", "-u", "-r"}},
      {wineserver, {"-w"}},
      {wine, {"reg.exe", "query", "HKCU\\Software\\Wine"}},
      {wineserver, {"-w"}},
  };
  // Matched to the programs by index, so both lists must change together: 300, 120, 120 and 120
  // seconds.
  const std::chrono::milliseconds limits[] = {updateTimeout, waitTimeout, queryTimeout,
                                              waitTimeout};
  std::int32_t bootStatus = 0;
  // The prefix update is headless: Wine's own window for it would pop over the app.
  const Shell::Environment headless = PrefixBuild::headlessEnvironment(environment);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    try {
      std::int32_t status =
          tools.run(ProgramRun{programs[i].first, programs[i].second,
                               i == 0 ? headless : environment, log, limits[i], title},
                    stop);
      // Only wineboot's status is kept. A nonzero status doesn't end the loop, so the waits still
      // run; only an exception does.
      if (i == 0) bootStatus = status;
    } catch (const CancellationError&) {
      // Cancellation goes to the caller as it is, neither logged as a failure nor turned into
      // false.
      throw;
    } catch (const std::exception& error) {
      Log::error("engine", "bottle.windows-files-failed",
                 {{"bottle", id}, {"error", error.what()}});
      // A failed run can leave the server up, and while it runs both refresh() and update() return
      // early, so the session is ended here.
      if (bottle.serverRunning()) {
        try {
          BottleSession::stop(bottle, engine, preferences, services, stop, tools.run);
        } catch (const CancellationError&) {
          throw;
        } catch (const std::exception&) {
          // The update has failed already; a session that won't end changes nothing here.
        }
      }
      return false;
    }
  }

  // Exit status 0 isn't enough: the files must also match now. After a nonzero status they aren't
  // compared.
  const bool success = bootStatus == 0 && filesMatch(bottle, engine);
  if (success) {
    // Without a digest the update still counts as a success; only the marker is left as it was.
    if (std::optional<std::string> digest = engineDigest(engine)) writeMarker(bottle, *digest);
  }
  const double seconds = std::chrono::duration<double>(tools.clock->now() - start).count();
  if (success) {
    Log::info("engine", "bottle.windows-files",
              {{"bottle", id}, {"seconds", fmt::format("{:.1f}", seconds)}});
  } else {
    Log::error("engine", "bottle.windows-files-failed",
               {{"bottle", id}, {"exit", std::to_string(bootStatus)}});
  }
  return success;
}

void prepareMetalFX(const Bottle& bottle, const Game& game, const fs::path& engine,
                    const EngineFeatures& features, bool busy, bool inUse,
                    const BottleServices& services, const MetalFXStaging& staging) {
  // Three outcomes: active stages, inactive and idle releases, inactive and busy leaves the prefix
  // untouched. `busy` holds back only the release, while `inUse` is handed on to the staging.
  if (services.metalFX->isActive(game, features)) {
    if (staging.stage(engine, bottle.prefix(), game.id.rawValue, inUse)) {
      Log::info("launch", "metalfx.staged",
                {{"game", game.id.rawValue}, {"bottle", bottle.id.rawValue()}});
    }
  } else if (!busy) {
    staging.release(bottle.prefix(), engine);
  }
}

}  // namespace ombrel::WindowsFiles
