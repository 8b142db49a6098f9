/*
 * Works out what a game's removal will do as an ordered list of steps, changing nothing on disk
 * itself. The planning settles where the game lies, whether that place may be trashed, and which
 * leftovers no other game still claims. The same planning serves the question put to the player,
 * which also records what stands at the target. A plan made after the answer is then tied to that
 * record by path, which works because both sides find the target through placesOf().
 */
#include "library/removal_plan.h"

#include <algorithm>
#include <set>

#include "base/path_text.h"
#include "base/unicode.h"
#include "bottles/bottle.h"
#include "core/catalog.h"
#include "core/localizer.h"
#include "base/own_folders.h"
#include "core/paths.h"
#include "engine/program_names.h"
#include "library/removal_guards.h"

namespace ombrel {

std::optional<RemovalPlan::RunUninstaller> RemovalPlan::uninstallerStep() const {
  for (const auto& step : steps) {
    if (const auto* run = std::get_if<RunUninstaller>(&step)) return *run;
  }
  return std::nullopt;
}

RemovalPlan::TrashItem RemovalPlan::TrashItem::of(const std::filesystem::path& url) {
  // Looked at as the run will: the entry of its folder held the same way, never a link's end.
  std::filesystem::path plain = url.lexically_normal();
  // A trailing slash leaves the last component empty: "/a/Foo/" has no filename, so its parent
  // "/a/Foo" is taken. Without this the item would be looked up under an empty name inside itself.
  if (!plain.has_filename()) plain = plain.parent_path();
  std::error_code error;
  const std::optional<FileHandle> folder =
      Paths::heldFolder(plain.parent_path(), OwnFile::Create::no, error);
  // The url is kept as it was passed, not in its normalised form, because takeConfirmed() looks
  // the item up by this exact path. When the parent folder can't be held the identity stays empty,
  // and run() refuses to trash an existing item without one.
  return TrashItem{url, folder ? EntryIdentity::at(*folder, plain.filename().string())
                               : std::nullopt};
}

bool RemovalPlan::removesFiles() const {
  // This decides whether a failed save backup stops the removal. Deleting the cache root does not
  // count, so a plan with only that and bookkeeping goes on without the backup.
  return std::any_of(steps.begin(), steps.end(), [](const Step& step) {
    return std::holds_alternative<TrashItem>(step) || std::holds_alternative<RunUninstaller>(step);
  });
}

RemovalPlan RemovalPlan::leavingLibrary(const GameID& game, std::string title,
                                        std::optional<BottleID> bottle) {
  // The saves stay unset, so run() makes no backup for this plan.
  RemovalPlan plan{.game = game, .title = std::move(title), .steps = {LeaveLibrary{game}}};
  plan.bottle = std::move(bottle);
  return plan;
}

namespace Removal {

std::optional<std::filesystem::path> plainResolve(const HostPath& path, const BottleID& bottle) {
  auto url = path.url(bottle);
  std::error_code error;
  // The link itself is looked at, not its end, so a dangling link still counts as found.
  if (std::filesystem::exists(std::filesystem::symlink_status(url, error))) return url;
  return std::nullopt;
}

namespace {

// The entry must not be among its own rivals: its process names would all count as claimed, and an
// imported environment would never be seen as having a single game.
std::vector<LibraryEntry> othersThan(const LibraryEntry& entry, const PlanInputs& inputs) {
  std::vector<LibraryEntry> others;
  for (const auto& other : inputs.context) {
    if (other.id != entry.id) others.push_back(other);
  }
  return others;
}

// Where a game the app launches itself lies, and what of it a removal would trash.
struct Places {
  std::filesystem::path program;
  std::filesystem::path folder;
  // The only game of an imported Windows environment takes the environment with it.
  bool wholeBottle = false;
  std::filesystem::path target;
};

Places placesOf(const LibraryEntry& entry, const DirectLaunch& direct, const PlanInputs& inputs,
                const std::vector<LibraryEntry>& others) {
  const auto locate = [&](const HostPath& path) {
    // When the resolver finds nothing, the stored location is used as written, so the result may
    // name a place where nothing exists. The plan checks for that before trashing.
    return inputs.resolve(path, entry.bottle).value_or(path.url(entry.bottle, Paths::bottles()));
  };
  Places places;
  places.program = locate(direct.exe);
  // Without a recorded install folder only the program's own folder counts: for Foo/bin/foo.exe
  // that is Foo/bin, not Foo.
  places.folder = entry.installDir ? locate(*entry.installDir) : places.program.parent_path();
  // With two games in one "import-" environment, removing the first targets just its folder; once
  // it is forgotten, removing the second targets the whole environment.
  places.wholeBottle = entry.bottle.rawValue().starts_with("import-") &&
                       std::none_of(others.begin(), others.end(), [&](const LibraryEntry& other) {
                         return other.bottle == entry.bottle;
                       });
  places.target = places.wholeBottle ? Bottle(entry.bottle).prefix() : places.folder;
  return places;
}

}  // namespace

std::optional<std::filesystem::path> trashTarget(const LibraryEntry& entry,
                                                 const PlanInputs& inputs) {
  const auto* direct = std::get_if<DirectLaunch>(&entry.launch.value);
  if (direct == nullptr) return std::nullopt;
  return placesOf(entry, *direct, inputs, othersThan(entry, inputs)).target;
}

RemovalPlan plan(const LibraryEntry& entry, const Kind& kind, const PlanInputs& inputs) {
  const std::vector<LibraryEntry> others = othersThan(entry, inputs);
  RemovalPlan result{.game = entry.id, .title = entry.title, .steps = {}};
  result.processNames = entry.processNames;
  result.bottle = entry.bottle;

  const auto* direct = std::get_if<DirectLaunch>(&entry.launch.value);
  if (direct == nullptr) {
    // Both kinds of removal end here for a game the app doesn't launch itself. The tombstone makes
    // forget() call removeGame() instead of just erasing the entry and its settings.
    result.steps = {RemovalPlan::Forget{entry.id, true}};
    return result;
  }

  const Bottle bottle(entry.bottle);
  const Places places = placesOf(entry, *direct, inputs, others);
  const std::filesystem::path& program = places.program;
  const std::filesystem::path& folder = places.folder;
  const bool wholeBottle = places.wholeBottle;
  const std::filesystem::path& target = places.target;
  std::error_code error;
  const bool trashAllowed =
      std::filesystem::exists(target, error) && mayTrash(target, wholeBottle, entry.bottle, others);

  bool trashes = false;
  if (const auto* uninstall = std::get_if<Kind::Uninstall>(&kind.value)) {
    // An external install folder takes precedence over a known uninstaller: the uninstaller isn't
    // run and nothing is trashed, the plan only says whether the folder can be offered.
    const bool external = entry.installDir && entry.installDir->externalValue() != nullptr;
    if (external) {
      result.offersFolderToTrash = trashAllowed;
    } else if (uninstall->uninstaller) {
      result.steps.push_back(
          RemovalPlan::RunUninstaller{uninstall->uninstaller->key, entry.bottle});
    } else if (trashAllowed) {
      result.steps.push_back(RemovalPlan::TrashItem::of(target));
      trashes = true;
    }
  } else {
    const auto& remove = std::get<Kind::RemoveFromLibrary>(kind.value);
    // Set whether or not the player chose to trash the folder, since ask() plans with trashFolder
    // false just to read this answer.
    result.offersFolderToTrash = trashAllowed;
    if (remove.trashFolder && trashAllowed) {
      result.steps.push_back(RemovalPlan::TrashItem::of(target));
      trashes = true;
    }
  }

  const auto cacheRoot = Paths::game(entry.id.rawValue);
  if (std::filesystem::exists(cacheRoot, error)) {
    // A cache root that leaves with the trashed target needs no step of its own. The comparison
    // ignores letter case and resolves existing paths, so one folder written two ways still
    // matches.
    const bool goesWithTarget = trashes && (comparisonPath(cacheRoot) == comparisonPath(target) ||
                                            relativePath(cacheRoot, target).has_value());
    if (!goesWithTarget) result.steps.push_back(RemovalPlan::DeleteCacheRoot{cacheRoot});
  }

  // Two scopes are kept: "claimed" spans every environment and the catalog, "mates" only this
  // game's environment. If a game elsewhere also uses game.exe, this game's environment settings
  // for it are still removed, but its Metal caches stay, because that step names programs without
  // an environment.
  std::set<std::string> claimed;
  std::set<std::string> mates;
  for (const auto& other : others) {
    for (const auto& name : other.processNames) {
      claimed.insert(Unicode::lowercased(name));
      if (other.bottle == entry.bottle) mates.insert(Unicode::lowercased(name));
    }
  }
  std::vector<std::string> catalogPrograms;
  if (inputs.catalogPrograms) {
    catalogPrograms = *inputs.catalogPrograms;
  } else {
    // Held for the loop: a catalogue update may replace the list meanwhile.
    const Catalog::Profiles inForce = Catalog::profiles();
    for (const auto& profile : *inForce) {
      catalogPrograms.insert(catalogPrograms.end(), profile.match.exeNames.begin(),
                             profile.match.exeNames.end());
    }
  }
  for (const auto& name : catalogPrograms) claimed.insert(Unicode::lowercased(name));

  std::vector<std::string> names;
  for (const auto& name : entry.processNames) {
    // The first spelling wins: "Game.exe" followed by "game.EXE" yields one step, for "Game.exe".
    if (std::none_of(names.begin(), names.end(), [&](const std::string& kept) {
          return Unicode::equalIgnoringCase(kept, name);
        })) {
      names.push_back(name);
    }
  }
  std::vector<std::string> unclaimed;
  for (const auto& name : names) {
    if (!claimed.count(Unicode::lowercased(name))) unclaimed.push_back(name);
  }
  if (!(wholeBottle && trashes)) {
    for (const auto& name : names) {
      if (!mates.count(Unicode::lowercased(name))) {
        result.steps.push_back(RemovalPlan::RemoveGameEnvironment{name, entry.bottle});
      }
    }
  }
  std::vector<std::string> owners;
  for (const auto& name : unclaimed) {
    auto owner = ProgramNames::identifier(name);
    // Different program names may give the same identifier, which is listed once.
    if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
  }
  if (!owners.empty()) result.steps.push_back(RemovalPlan::ClearMetalCaches{owners});
  // Must stay last: run() takes the steps in order, so a refused Trash or a cancelled uninstaller
  // throws before this and the game stays in the library.
  result.steps.push_back(RemovalPlan::Forget{entry.id, false});

  const bool shared = entry.bottle == BottleID::games();
  constexpr std::string_view note = "What a game's removal does with its saves";
  // The whole environment is tested first because "trashes" is true for it as well. The final
  // branch also covers an uninstall with neither an uninstaller nor a folder that may be trashed.
  if (trashes && wholeBottle) {
    result.savesNote = localized("Its saves go to the Trash with its Windows environment.", note);
  } else if (trashes) {
    result.savesNote =
        shared ? localized("Saves inside the game folder go to the Trash with it. Saves in "
                           "Documents stay in the Windows games environment.",
                           note)
               : localized("Saves inside the game folder go to the Trash with it. Saves in "
                           "Documents stay in its Windows environment.",
                           note);
  } else if (result.uninstallerStep()) {
    result.savesNote = shared ? localized("The game’s own uninstaller removes it. Saves in "
                                          "Documents stay in the Windows games environment.",
                                          note)
                              : localized("The game’s own uninstaller removes it. Saves in "
                                          "Documents stay in its Windows environment.",
                                          note);
  } else {
    result.savesNote = localized("The game’s folder and its saves stay where they are.", note);
  }

  result.saves = SaveTarget{.game = entry.id,
                            .title = entry.title,
                            .bottle = entry.bottle,
                            .prefix = bottle.prefix(),
                            .steamAppID = entry.steamAppID,
                            .installFolder = folder,
                            .programs = entry.processNames,
                            .productNames = {},
                            .publisherNames = {},
                            .program = program};
  // Besides naming the environment, this makes run() back it up too, once the save backup has
  // succeeded.
  if (wholeBottle && trashes) result.idleBottle = entry.bottle;
  if (trashes && !wholeBottle) result.trashBytes = entry.sizeBytes;
  // After the uninstaller has finished, run() checks this path; if the program still exists, the
  // removal fails and the game is kept.
  result.program = program;
  return result;
}

Asked ask(const LibraryEntry& entry, const PlanInputs& inputs) {
  Asked asked;
  asked.offersFolderToTrash =
      plan(entry, Kind{Kind::RemoveFromLibrary{.trashFolder = false}}, inputs).offersFolderToTrash;
  if (const std::optional<std::filesystem::path> target = trashTarget(entry, inputs)) {
    // An empty identity is stored as well, so that "looked and found nothing" stays distinct from
    // "never looked at".
    asked.confirmed[*target] = RemovalPlan::TrashItem::of(*target).identity;
    asked.folderAbsent = !asked.confirmed[*target];
  }
  return asked;
}

void takeConfirmed(RemovalPlan& plan, const Confirmed& confirmed) {
  for (auto& step : plan.steps) {
    auto* item = std::get_if<RemovalPlan::TrashItem>(&step);
    if (!item) continue;
    // Three outcomes: a recorded identity replaces the plan's own; a recorded absence clears it
    // and sets absentWhenAsked; a path not in the map clears it without that flag. In the last two
    // cases run() won't trash an item that exists there.
    const auto found = confirmed.find(item->url);
    item->identity = found != confirmed.end() ? found->second : std::nullopt;
    item->absentWhenAsked = found != confirmed.end() && !found->second;
  }
}

}  // namespace Removal

}  // namespace ombrel
