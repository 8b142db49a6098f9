// Restoring: the plan of what goes back where, and the restore itself, which unpacks into a
// fresh folder inside the bottle and swaps each folder in with renames that never replace,
// so a failure leaves the saves as they were.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/brand.h"
#include "base/error.h"
#include "base/phrase.h"
#include "base/platform_words.h"
#include "base/unicode.h"
#include "base/uuid.h"
#include "core/localizer.h"
#include "platform/atomic_write.h"
#include "saves/save_backup.h"
#include "saves/save_files.h"
#include "stores/steam_folder.h"

namespace ombrel {

namespace {

std::vector<std::string> splitKeepingEmpty(const std::string& path) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (true) {
    const auto slash = path.find('/', at);
    pieces.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return pieces;
}

bool digitsOnly(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool insideLower(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// Every regular file below the folder, links never followed.
SaveLocation measureCurrent(const SaveLocation& location, const std::filesystem::path& target) {
  SaveLocation current{.kind = location.kind, .relativePath = location.relativePath};
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(target, error), end;
  if (error) return current;
  for (; it != end; it.increment(error)) {
    if (error) break;
    const auto status = it->symlink_status(error);
    if (error || !std::filesystem::is_regular_file(status)) continue;
    if (location.kind == SaveLocation::Kind::steamUserdata && it.depth() == 0 &&
        Unicode::lowercased(it->path().filename().string()) == "remotecache.vdf") {
      continue;
    }
    if (const auto info = SaveFiles::info(it->path())) {
      ++current.files;
      current.bytes += info->size;
      if (!current.newest || info->modified > *current.newest) current.newest = info->modified;
    }
  }
  return current;
}

std::string asWereText(const std::string& title) {
  return localized("Couldn’t put back %@’s saves, so they’re as they were.", {}, {title});
}

}  // namespace

std::vector<SaveBackup::RestorePlan::Item> SaveBackup::RestorePlan::chosen() const {
  std::vector<Item> result;
  std::copy_if(items.begin(), items.end(), std::back_inserter(result),
               [](const Item& item) { return item.include; });
  return result;
}

bool SaveBackup::RestorePlan::replacesSaves() const {
  return std::any_of(items.begin(), items.end(),
                     [](const Item& item) { return item.include && item.current; });
}

std::optional<std::vector<std::string>> SaveBackup::restorableComponents(const std::string& path) {
  const auto pieces = splitKeepingEmpty(path);
  if (pieces.size() < 3) return std::nullopt;
  for (const auto& piece : pieces) {
    if (!SaveFiles::isPlainComponent(piece)) return std::nullopt;
  }
  if (Unicode::lowercased(pieces[0]) == "users") {
    if (pieces.size() < 4) return std::nullopt;
    return pieces;
  }
  std::vector<std::string> steam;
  for (const auto& piece : splitKeepingEmpty(std::string(SteamDiscovery::steamFolder))) {
    if (!piece.empty()) steam.push_back(Unicode::lowercased(piece));
  }
  if (!steam.empty()) steam.erase(steam.begin());
  steam.emplace_back("userdata");
  if (pieces.size() != steam.size() + 2) return std::nullopt;
  for (std::size_t i = 0; i < steam.size(); ++i) {
    if (Unicode::lowercased(pieces[i]) != steam[i]) return std::nullopt;
  }
  if (!digitsOnly(pieces[steam.size()]) || !digitsOnly(pieces[steam.size() + 1])) {
    return std::nullopt;
  }
  return pieces;
}

bool SaveBackup::holdsLink(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, error), end;
  if (error) return true;
  for (; it != end; it.increment(error)) {
    if (error) return true;
    const auto status = it->symlink_status(error);
    if (error || std::filesystem::is_symlink(status)) return true;
  }
  return static_cast<bool>(error);
}

std::string SaveBackup::wholeEnvironmentProblem() {
  return localized(PlatformWords::linuxText(
      "This backup holds a whole Windows environment’s saves. Open it in Finder and take out "
      "what you need."));
}

std::string SaveBackup::environmentGoneProblem(const std::string& title) {
  return localized(PlatformWords::linuxText("%@’s Windows environment isn’t on this Mac anymore. "
                                            "Add the game again, then restore."),
                   {}, {title});
}

std::string SaveBackup::unrestorableProblem() {
  return localized("This backup points somewhere %@ won’t write to, so it can’t be restored here.",
                   {}, {Brand::name});
}

SaveBackup::RestorePlan SaveBackup::restorePlan(const SaveArchive& archive,
                                                const SaveBackupContext& context,
                                                const std::vector<SaveScan>& scans) {
  const SaveManifest& manifest = archive.manifest;
  RestorePlan plan{.archive = archive, .prefix = context.prefix(manifest.bottle)};
  const auto driveC = plan.prefix / "drive_c";
  if (manifest.wholeEnvironment.value_or(false)) {
    plan.problem = wholeEnvironmentProblem();
    return plan;
  }
  if (SaveFiles::reach(driveC, context.dataRoot) != SaveFiles::Reach::folder) {
    plan.problem = environmentGoneProblem(manifest.title);
    return plan;
  }
  std::vector<const SaveScan*> others;
  for (const auto& scan : scans) {
    if (scan.target.bottle == manifest.bottle && scan.target.game != manifest.game) {
      others.push_back(&scan);
    }
  }
  for (const auto& location : manifest.locations) {
    const auto components = location.kind == SaveLocation::Kind::registry
                                ? std::nullopt
                                : restorableComponents(location.relativePath);
    if (!components) {
      plan.problem = unrestorableProblem();
      return plan;
    }
    const std::vector<std::string> parents(components->begin(), components->end() - 1);
    if (SaveFiles::reach(parents, driveC, context.dataRoot) == SaveFiles::Reach::outside) {
      plan.problem = unrestorableProblem();
      return plan;
    }
    std::filesystem::path target = driveC;
    for (const auto& piece : *components) target /= piece;
    const auto kind = SaveFiles::entry(target);
    if (kind != SaveFiles::Entry::missing && kind != SaveFiles::Entry::folder) {
      plan.problem = unrestorableProblem();
      return plan;
    }
    RestorePlan::Item item{.location = location, .target = target};
    if (kind == SaveFiles::Entry::folder) item.current = measureCurrent(location, target);
    std::set<std::string> shared;
    if (location.sharedWith) shared.insert(location.sharedWith->begin(), location.sharedWith->end());
    const std::string mine = Unicode::lowercased(location.relativePath);
    for (const SaveScan* other : others) {
      const auto overlapping = [&](const SaveLocation& theirs) {
        const std::string path = Unicode::lowercased(theirs.relativePath);
        return path == mine || insideLower(path, mine) || insideLower(mine, path);
      };
      if (std::any_of(other->locations.begin(), other->locations.end(), overlapping) ||
          std::any_of(other->leftOut.begin(), other->leftOut.end(), overlapping)) {
        shared.insert(other->target.title);
      }
    }
    item.sharedWith.assign(shared.begin(), shared.end());
    item.include = item.sharedWith.empty();
    plan.items.push_back(std::move(item));
  }
  return plan;
}

SaveBackup::RestoreOutcome SaveBackup::restore(const RestorePlan& given,
                                               const SaveBackupContext& context) {
  std::scoped_lock held(lock());
  if (given.problem) throw OmbrelError(*given.problem);
  RestorePlan plan = restorePlan(given.archive, context, {});
  if (plan.problem) throw OmbrelError(*plan.problem);
  for (auto& item : plan.items) {
    const auto same = std::find_if(given.items.begin(), given.items.end(), [&](const auto& each) {
      return each.location.relativePath == item.location.relativePath;
    });
    if (same != given.items.end()) {
      item.include = same->include;
      item.sharedWith = same->sharedWith;
    } else {
      item.include = false;
    }
  }
  if (plan.chosen().empty()) throw OmbrelError(localized("Choose at least one folder to put back."));
  const SaveManifest& manifest = plan.archive.manifest;
  const std::string& title = manifest.title;
  const auto driveC = plan.prefix / "drive_c";

  RestoreOutcome outcome;
  SaveScan now{.target = SaveTarget{.game = manifest.game,
                                    .title = title,
                                    .bottle = manifest.bottle,
                                    .prefix = plan.prefix}};
  std::vector<SaveLocation> current;
  for (const auto& item : plan.chosen()) {
    if (item.current && item.current->files > 0) {
      current.push_back(SaveLocation{.kind = item.current->kind,
                                     .relativePath = item.current->relativePath});
    }
  }
  if (!current.empty()) {
    SaveFiles::measure(current, driveC, now);
    now.locations.insert(now.locations.end(), now.leftOut.begin(), now.leftOut.end());
    now.leftOut.clear();
    if (!now.locations.empty()) {
      try {
        outcome.safety = backUp(now, SaveBackupReason::beforeRestore, context);
      } catch (const std::exception& error) {
        const auto* own = dynamic_cast<const OmbrelError*>(&error);
        throw OmbrelError(Phrase::joinSentences(
            {localized("Couldn’t back up %@’s saves as they are now, so nothing was restored.", {},
                       {title}),
             own != nullptr ? std::string(own->what()) : std::string()},
            std::nullopt));
      }
    }
  }

  const auto root = plan.prefix / (".ombrel-restore-" + UUID::random().lowercasedText());
  const auto unpacked = root / "unpacked";
  const auto dropRoot = [&] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  };
  const std::string notOurs =
      localized("This backup doesn’t look like one %@ made, so nothing was restored.", {},
                {Brand::name});
  try {
    std::filesystem::create_directories(unpacked);
    // What the manifest says was packed, with room for the manifest and for files that grew
    // while they were copied; a zip bomb stops at this many bytes.
    std::int64_t declared = 0;
    for (const auto& location : manifest.locations) declared += std::max<std::int64_t>(0, location.bytes);
    const std::int64_t limit = declared + declared / 10 + 16 * 1024 * 1024;
    context.zip.unpack(plan.archive.url, unpacked, limit);
  } catch (const std::exception&) {
    dropRoot();
    throw OmbrelError(localized(
        "Couldn’t open this backup. It may be damaged, or there isn’t room to unpack it."));
  }
  {
    const auto text = [&]() -> std::optional<std::string> {
      std::error_code error;
      const auto path = unpacked / std::string(SaveManifest::fileName);
      if (SaveFiles::entry(path) != SaveFiles::Entry::file) return std::nullopt;
      const auto size = std::filesystem::file_size(path, error);
      if (error || size > 16 * 1024 * 1024) return std::nullopt;
      std::string bytes(size, '\0');
      FILE* file = std::fopen(path.c_str(), "rb");
      if (file == nullptr) return std::nullopt;
      const auto got = std::fread(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
      if (got != bytes.size()) return std::nullopt;
      return bytes;
    }();
    const auto inside = text ? SaveManifest::decoded(*text) : std::nullopt;
    bool matches = inside && inside->game == manifest.game &&
                   inside->locations.size() == manifest.locations.size();
    for (std::size_t i = 0; matches && i < manifest.locations.size(); ++i) {
      matches = inside->locations[i].relativePath == manifest.locations[i].relativePath;
    }
    if (!matches || holdsLink(unpacked)) {
      dropRoot();
      throw OmbrelError(notOurs);
    }
  }

  // A folder that is there is swapped with the unpacked one in one rename, so at every
  // moment, a crash included, the target holds the old saves or the new ones, never a mix.
  struct Step {
    std::filesystem::path target;
    std::filesystem::path source;
    bool exchanged = false;
    std::optional<std::filesystem::path> old{};
    bool placed = false;
  };
  std::vector<Step> steps;
  const auto rollBack = [&] {
    bool all = true;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      if (!it->placed) continue;
      const auto undone = it->exchanged ? context.steps.exchange(it->target, it->old.value_or(it->source))
                                        : context.steps.move(it->target, it->source);
      if (undone) all = false;
    }
    if (all) {
      dropRoot();
      throw OmbrelError(asWereText(title));
    }
    throw OmbrelError(localized("Couldn’t put back all of %@’s saves. The saves that were there "
                                "are in the backup made just now.",
                                {}, {title}));
  };
  for (std::size_t n = 0; n < plan.items.size(); ++n) {
    const auto& item = plan.items[n];
    if (!item.include) continue;
    const auto source = unpacked / "files" / std::to_string(n);
    if (SaveFiles::entry(source) != SaveFiles::Entry::folder) continue;
    try {
      if (item.location.kind == SaveLocation::Kind::steamUserdata) {
        std::error_code ignored;
        std::filesystem::remove(source / "remotecache.vdf", ignored);
        const auto kept = item.target / "remotecache.vdf";
        if (SaveFiles::entry(kept) == SaveFiles::Entry::file) {
          if (const auto copied = context.steps.copy(kept, source / "remotecache.vdf")) {
            throw std::filesystem::filesystem_error("copy", copied);
          }
        }
      }
      steps.push_back(Step{.target = item.target, .source = source});
      Step& step = steps.back();
      if (SaveFiles::entry(item.target) != SaveFiles::Entry::missing) {
        if (const auto swapped = context.steps.exchange(source, item.target)) {
          throw std::filesystem::filesystem_error("exchange", swapped);
        }
        step.exchanged = true;
        step.placed = true;
        const auto aside = root / "replaced" / std::to_string(n);
        std::filesystem::create_directories(aside);
        const auto old = aside / item.target.filename();
        if (const auto moved = context.steps.move(source, old)) {
          throw std::filesystem::filesystem_error("move aside", moved);
        }
        step.old = old;
      } else {
        std::filesystem::create_directories(item.target.parent_path());
        if (const auto moved = context.steps.move(source, item.target)) {
          throw std::filesystem::filesystem_error("move in", moved);
        }
        step.placed = true;
      }
    } catch (const std::exception&) {
      rollBack();
    }
  }

  bool trashRefused = false;
  for (const auto& step : steps) {
    if (!step.old) continue;
    try {
      context.trash(*step.old);
    } catch (const std::exception&) {
      trashRefused = true;
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(unpacked, ignored);
  if (!trashRefused) std::filesystem::remove_all(root, ignored);
  try {
    const auto marker = plan.archive.url.parent_path() / std::string(lastRestoreMarker);
    AtomicWrite::write(marker, "");
    const double when = context.now().unixSeconds();
    struct timespec stamp {};
    stamp.tv_sec = static_cast<time_t>(when);
    stamp.tv_nsec = static_cast<long>((when - static_cast<double>(stamp.tv_sec)) * 1e9);
    const struct timespec times[2] = {stamp, stamp};
    utimensat(AT_FDCWD, marker.c_str(), times, AT_SYMLINK_NOFOLLOW);
  } catch (const std::exception&) {
  }
  outcome.restored = static_cast<int>(steps.size());
  if (trashRefused) outcome.keptAt = root / "replaced";
  return outcome;
}

}  // namespace ombrel
