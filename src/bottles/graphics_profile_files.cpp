/*
 * Writes one graphics profile per bottle, removes profiles whose bottle is gone and keeps the
 * older shared profile free of MetalFX keys while something may still read it. An update reads the
 * engine's base profile, has the compiler service compose text for a bottle's games and writes it
 * through a handle on the profiles' folder. The bottle being updated comes first and its failure
 * is thrown; trouble with the other profiles is logged. The text filters work line by line and
 * leave the lines they keep unchanged. Where a cleaned profile can't be written, the file is
 * removed instead.
 */
#include "bottles/graphics_profile_files.h"

#include <algorithm>
#include <system_error>

#include "base/own_folders.h"
#include "base/data_folders.h"
#include "base/error.h"
#include "base/log.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "base/whole_file.h"
#include "bottles/bottle.h"
#include "bottles/bottle_environment.h"
#include "core/game.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_features.h"
#include "engine/engine_programs.h"
#include "platform/atomic_write.h"
#include "platform/own_file.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view category = "engine";

// Strips spaces and tabs; text made of nothing else becomes empty.
std::string_view trimmed(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// The result points into text, which must outlive it. "a\n" gives "a" and an empty last line, so
// joined() restores the final newline; empty text gives one empty line.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      result.push_back(text.substr(start));
      return result;
    }
    result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string joined(const std::vector<std::string_view>& kept) {
  std::string text;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) text += '\n';
    text += kept[i];
  }
  return text;
}

// Compares the whole key without regard to case, so a longer key that merely starts with a listed
// one doesn't match.
bool isMetalFXKey(std::string_view key) {
  std::string lowered = Unicode::lowercased(key);
  for (std::string_view metalFX : EngineSettingsCompiler::metalFXKeys) {
    if (lowered == Unicode::lowercased(metalFX)) return true;
  }
  return false;
}

// The section a header line opens, or nullopt for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
  std::string_view text = trimmed(line);
  // "[]" is too short to name a section and counts as an ordinary line.
  if (text.size() <= 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  return text.substr(1, text.size() - 2);
}

// Graphics profiles are short text files.
constexpr std::uint64_t maxProfileBytes = 4 * 1024 * 1024;

// Callers can't tell a file that couldn't be read from one that isn't UTF-8: both give nullopt.
std::optional<std::string> readUTF8(const fs::path& path) {
  std::optional<std::string> text = readWholeFileText(path, maxProfileBytes);
  if (!text || !isValidUTF8(*text)) return std::nullopt;
  return text;
}

std::string profileName(std::string_view bottle) { return std::string(bottle) + ".conf"; }

// The profiles' folder, held through the data root's table: a link in its place (or on the way)
// is refused, never followed into the player's files.
FileHandle profilesFolder(const fs::path& folder, OwnFile::Create create) {
  std::error_code error;
  std::optional<FileHandle> held = DataFolders::openPath(folder, create, error);
  if (!held) throw fs::filesystem_error("Can’t open the graphics profiles’ folder", folder, error);
  return std::move(*held);
}

// The link itself is looked at, not its target, so a dangling link counts as present. A failed
// check counts as absent.
bool present(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

}  // namespace

namespace EngineSettingsCompiler {

// Leading '=' signs are skipped before the key is cut at the next one: "= a = 1" gives "a". A line
// with no '=' is returned whole apart from its outer blanks, and one made of '=' alone gives an
// empty key.
std::string keyOfLine(std::string_view line) {
  std::size_t start = line.find_first_not_of('=');
  if (start == std::string_view::npos) return {};
  std::string_view rest = line.substr(start);
  return std::string(trimmed(rest.substr(0, rest.find('='))));
}

// Drops the keys wherever they stand, inside a section or before the first one.
std::string withoutMetalFXKeys(std::string_view text) {
  std::vector<std::string_view> kept;
  for (std::string_view line : lines(text)) {
    if (!isMetalFXKey(keyOfLine(line))) kept.push_back(line);
  }
  return joined(kept);
}

// Drops the keys in the named programs' sections and leaves other sections alone. Section names
// are compared without regard to case.
std::string withoutMetalFXKeys(std::string_view text, const std::vector<std::string>& programs) {
  std::vector<std::string> lowered;
  for (const std::string& program : programs) lowered.push_back(Unicode::lowercased(program));
  std::vector<std::string_view> kept;
  std::optional<std::string> current;
  for (std::string_view line : lines(text)) {
    // A header ends the section before it and is kept even when each line below it is dropped.
    if (auto name = sectionName(line)) {
      current = Unicode::lowercased(*name);
      kept.push_back(line);
      continue;
    }
    // Lines before the first header belong to no program, so current is still empty and they stay.
    bool named = current && std::find(lowered.begin(), lowered.end(), *current) != lowered.end();
    if (named && isMetalFXKey(keyOfLine(line))) continue;
    kept.push_back(line);
  }
  return joined(kept);
}

}  // namespace EngineSettingsCompiler

namespace DXMTConfig {

fs::path folder() { return Paths::dxmt(); }

std::optional<fs::path> Surroundings::defaultSharedProfile() { return Paths::dxmtSharedConfig(); }

std::string baseProfile(const fs::path& engine) {
  std::optional<std::string> text = readUTF8(EnginePrograms::dxmtConfig(engine));
  // A file without the required section is treated like a missing one, so a damaged engine is
  // reported before profiles are written from it.
  if (!text || text->find(EnginePrograms::dxmtRequiredSection) == std::string::npos) {
    throw OmbrelError("The engine is missing its graphics profile. Use Repair Engine in Settings.",
                      IssueCode::engineDamaged);
  }
  return *text;
}

void update(const fs::path& engine, const Preferences& preferences, const std::vector<Game>& games,
            const PowerState& power, const BottleID& bottle, const BottleServices& services,
            const Surroundings& surroundings) {
  // Read before the folder is opened or created: a damaged engine throws here and leaves the
  // existing profiles as they were.
  std::string base = baseProfile(engine);
  EngineFeatures features = EngineFeatures::read(engine);
  // The writes, the listing and the removals below go through this one handle, so they work on the
  // same folder throughout.
  const FileHandle folder = profilesFolder(surroundings.folder, OwnFile::Create::yes);

  auto fit = surroundings.fit ? surroundings.fit : [](std::int64_t width, std::int64_t height) {
    return Resolution::fittedToMainDisplay(width, height);
  };
  Resolution stored = surroundings.defaultSize
                          ? preferences.fullscreenResolution(Resolution{
                                surroundings.defaultSize->first, surroundings.defaultSize->second})
                          : preferences.fullscreenResolution();
  // The fitted size becomes the canvas, and the compiler gets the same fit function for sizes it
  // works out itself.
  Resolution size = fit(stored.width, stored.height);

  // Takes its games by value so that the list can be moved into the request; base is copied, since
  // it is needed again for the next profile.
  auto compose = [&](std::vector<Game> chosen) {
    return services.compiler->profileLines(EngineSettingsCompilerService::ProfileRequest{
        .base = base,
        .games = std::move(chosen),
        .canvasWidth = size.width,
        .canvasHeight = size.height,
        .power = power,
        .features = features,
        .includeDefaults = true,
        .fit = fit,
    });
  };
  // Keeps the order of games, on which it depends who wins a section that two games claim.
  auto gamesOf = [&](const BottleID& id) {
    std::vector<Game> chosen;
    for (const Game& game : games) {
      if (game.bottle == id) chosen.push_back(game);
    }
    return chosen;
  };

  // Not caught: the caller is about to depend on this bottle's profile and must learn that it
  // couldn't be written.
  AtomicWrite::writeAt(folder, profileName(bottle.rawValue()), compose(gamesOf(bottle)),
                       {.access = AtomicWrite::Access::ownerOnly});

  std::vector<std::string> others;
  std::error_code listing;
  for (const OwnFile::FolderEntry& item : OwnFile::list(folder, listing).value_or(
           std::vector<OwnFile::FolderEntry>{})) {
    const std::string& name = item.name;
    // Hidden names and other file types are neither rewritten nor removed.
    if (name.starts_with(".") || !name.ends_with(".conf")) continue;
    // Cuts the five characters of the ending: "abc.conf" gives "abc".
    std::string id = name.substr(0, name.size() - std::string_view(".conf").size());
    if (id != bottle.rawValue()) others.push_back(std::move(id));
  }
  // After a failed listing nothing is rewritten or removed on the strength of an incomplete list.
  if (listing) others.clear();
  std::sort(others.begin(), others.end());

  auto exists = [&](const BottleID& id) {
    if (surroundings.bottleExists) return surroundings.bottleExists(id);
    std::error_code error;
    return fs::is_directory(Paths::bottle(id), error);
  };
  for (const std::string& other : others) {
    // A name that is no bottle id can belong to no bottle, so it counts as gone.
    std::optional<BottleID> id = BottleID::fromRaw(other);
    if (id && exists(*id)) {
      try {
        // One bottle's failure is caught here so that the remaining profiles are still handled.
        AtomicWrite::writeAt(folder, profileName(other), compose(gamesOf(*id)),
                             {.access = AtomicWrite::Access::ownerOnly});
      } catch (const std::exception& error) {
        Log::error(category, "dxmt.write-failed", {{"bottle", other}, {"error", error.what()}});
      }
      continue;
    }
    std::error_code ignored;
    OwnFile::removeAt(folder, profileName(other), ignored);
    Log::info(category, "dxmt.removed-gone-bottle", {{"bottle", other}});
  }

  // Skipped when the surroundings name no shared profile. That file belongs to no single bottle,
  // so it is composed from the games of them all.
  if (surroundings.sharedProfile) {
    bool stillRead =
        surroundings.sharedStillRead ? surroundings.sharedStillRead() : sharedStillRead(services);
    cleanShared(*surroundings.sharedProfile, stillRead, compose(games));
  }
}

// Looks for a bottle whose Wine server is running and whose session may have started on the shared
// profile; the first one found settles the answer.
bool sharedStillRead(const BottleServices& services) {
  std::vector<std::string> names;
  for (const OwnFile::FolderEntry& entry : DataFolders::entries(DataFolder::bottles))
    names.push_back(entry.name);
  for (const std::string& name : names) {
    if (name.starts_with(".")) continue;
    std::optional<BottleID> id = BottleID::fromRaw(name);
    // A folder whose name is no bottle id can't be asked about and is passed over.
    if (!id) continue;
    Bottle bottle(*id);
    auto lock = bottle.serverLockPath();
    // With nobody holding the server's lock, nothing is running in the bottle that could read the
    // profile.
    if (!lock || !wineserverLockHolder(*lock)) continue;
    auto saved = services.sessions->savedSession(*id, Paths::file("sessions.json"));
    if (readsShared(*id, saved, services)) return true;
  }
  return false;
}

bool readsShared(const BottleID& bottle,
                 const std::optional<std::map<std::string, std::string>>& saved,
                 const BottleServices& services) {
  std::string own = zDrivePath(Paths::dxmtConfig(bottle));
  std::optional<bool> matches =
      services.sessions->fingerprintMatches("DXMT_CONFIG_FILE", own, saved);
  // Doubt counts as reading: a match with the bottle's own profile gives false, while a mismatch
  // and an unknown fingerprint both give true.
  return !(matches && *matches);
}

// When something still reads the file, it is rewritten without MetalFX keys from the given text,
// or from its own content if there is none. It is removed when nothing reads it, when there is no
// text to clean, or when the write fails.
void cleanShared(const fs::path& location, bool stillRead, const std::optional<std::string>& text) {
  if (!present(location)) return;
  std::optional<std::string> existing = readUTF8(location);
  if (stillRead) {
    const std::optional<std::string>& source = text ? text : existing;
    if (source) {
      std::string cleaned = EngineSettingsCompiler::withoutMetalFXKeys(*source);
      // An unreadable file is nullopt, which equals no text, so it is replaced rather than left as
      // it is.
      if (existing == cleaned) return;
      try {
        Paths::writeFileAt(location, cleaned, {.access = AtomicWrite::Access::ownerOnly});
        Log::info(category, "dxmt.shared-cleaned");
        return;
      } catch (const std::exception&) {
        // A profile that can't be cleaned must not keep its MetalFX keys: remove it.
      }
    }
  }
  std::error_code error;
  if (Paths::removeFileAt(location, error)) {
    Log::info(category, "dxmt.shared-removed", {{"still_read", stillRead}});
  } else {
    // A removal can fail without setting an error; the log then still gets a message that says
    // why.
    if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    Log::error(category, "dxmt.shared-remove-failed", {{"error", error.message()}});
  }
}

// With no composed text at hand, the file's own content is what gets cleaned.
void cleanShared(const BottleServices& services) {
  cleanShared(Paths::dxmtSharedConfig(), sharedStillRead(services), std::nullopt);
}

void withdrawMetalFX(const std::vector<std::string>& programs, const BottleID& bottle,
                     const fs::path& folder) {
  // Without programs there is no section to clean, so the folder isn't even opened.
  if (programs.empty()) return;
  std::error_code error;
  // Create::no, since a missing folder means there is no profile to take keys from.
  const std::optional<FileHandle> held = DataFolders::openPath(folder, OwnFile::Create::no, error);
  if (!held) return;
  const std::string name = profileName(bottle.rawValue());
  std::optional<std::string> text = OwnFile::readTextAt(*held, name, maxProfileBytes, error);
  // A profile that is missing, can't be read or isn't UTF-8 is left untouched.
  if (!text || !isValidUTF8(*text)) return;
  std::string cleaned = EngineSettingsCompiler::withoutMetalFXKeys(*text, programs);
  // A profile without such keys in these sections is not written again.
  if (cleaned == *text) return;
  try {
    AtomicWrite::writeAt(*held, name, cleaned, {.access = AtomicWrite::Access::ownerOnly});
    Log::info(category, "dxmt.metalfx-withdrawn", {{"bottle", bottle.rawValue()}});
    return;
  } catch (const std::exception&) {
    // The keys must go: without the file the game runs on the engine's own profile.
  }
  // A successful removal is logged as an error as well, because the bottle has lost its whole
  // profile and not just the keys; the next update() writes a new one.
  if (OwnFile::removeAt(*held, name, error)) {
    Log::error(category, "dxmt.metalfx-withdraw-removed", {{"bottle", bottle.rawValue()}});
  } else {
    Log::error(category, "dxmt.metalfx-withdraw-failed",
               {{"bottle", bottle.rawValue()}, {"error", error.message()}});
  }
}

}  // namespace DXMTConfig

}  // namespace ombrel
