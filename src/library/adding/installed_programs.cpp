/*
 * Compares two snapshots of drive_c and turns the difference into a ranked list of programs.
 * installedPrograms gathers new or changed programs and the targets of new shortcuts, groups them
 * by the folder gameFolder picks, scans each group's folder once, then titles, scores and sorts
 * what it has. Paths are matched by their lower-cased form relative to drive_c, while the on-disk
 * spelling is kept for opening files. programs and note stand outside that flow: one lists
 * candidates at a chosen path, the other words the line for one candidate.
 */
#include "library/adding/installed_programs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include "base/brand.h"
#include "base/path_text.h"
#include "base/unicode.h"
#include "compat/compat_db.h"
#include "compat/compat_labels.h"
#include "compat/compat_scanner.h"
#include "compat/program_probe.h"
#include "core/compat_evidence.h"
#include "core/localizer.h"
#include "formats/pe_file.h"
#include "library/adding/shortcuts.h"
#include "platform/file_handle.h"

namespace ombrel::AddGame {

namespace fs = std::filesystem;

namespace {

// Wine's own programs in a prefix carry its marker where a DOS stub would be.
bool isWineProgram(const fs::path& path) {
  // O_NOFOLLOW refuses a link as the last part, and O_NONBLOCK keeps the open from waiting on a
  // pipe. A file that can't be opened counts as not Wine's, so installedPrograms keeps it.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return false;
  char stub[20] = {};
  // 0x40 is the first byte after the 64-byte DOS header. The longer marker has 20 characters and
  // just fits; there is no terminator, so the view below takes its length from the bytes read.
  const ssize_t read = ::pread(file.fd(), stub, sizeof stub, 0x40);
  if (read <= 0) return false;
  const std::string_view text(stub, static_cast<std::size_t>(read));
  return text.starts_with("Wine builtin DLL") || text.starts_with("Wine placeholder DLL");
}

std::string lower(std::string_view text) { return Unicode::lowercased(text); }

bool isOneOf(const std::string& text, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

// An unreadable size becomes 0, which compareInstalled places after larger programs of equal rank.
std::int64_t sizeOf(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

std::string trimmed(const std::string& text) {
  const auto start = text.find_first_not_of(" \t\r\n\v\f");
  if (start == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(start, end - start + 1);
}

// Joins the first count parts onto drive_c; count must not exceed the number of parts.
fs::path under(const fs::path& driveC, const std::vector<std::string>& components,
               std::size_t count) {
  fs::path path = driveC;
  for (std::size_t i = 0; i < count; ++i) path /= components[i];
  return path;
}

}  // namespace

// Switching on the number of parts keeps the indexing in range and ties each name to its depth.
// Any users/<name> is generic, and so is users/<name>/appdata/local, but
// users/<name>/appdata/local/foo has five parts with "foo" last and is not, so gameFolder can stop
// there.
bool isGenericFolder(const std::vector<std::string>& components) {
  std::vector<std::string> c;
  for (const std::string& part : components) c.push_back(lower(part));
  switch (c.size()) {
    case 0:
      return true;
    case 1:
      return isOneOf(c[0], {"program files", "program files (x86)", "programdata", "users", "games",
                            "gog games"});
    case 2:
      return c[0] == "users" || (c[0].starts_with("program files") && c[1] == "common files") ||
             (c[0] == "programdata" && c[1] == "microsoft");
    case 3:
      return c[0] == "users" &&
             isOneOf(c[2], {"appdata", "documents", "desktop", "saved games", "my documents"});
    case 4:
      return c[0] == "users" &&
             ((c[2] == "appdata" && isOneOf(c[3], {"local", "locallow", "roaming"})) ||
              (c[2] == "documents" && c[3] == "my games"));
    case 5:
      return c[0] == "users" && c[2] == "appdata" && c[4] == "microsoft";
    default:
      return false;
  }
}

// Entries must be lower-case, because productTitle lowercases the title before looking it up.
const std::set<std::string>& genericProductNames() {
  static const std::set<std::string> names = {"setup", "installer", "inno setup", "install",
                                              "setup program"};
  return names;
}

// A file that doesn't parse as a PE or has no ProductName also gives nothing; installedPrograms
// then falls back to the file name.
std::optional<std::string> productTitle(const ExeCandidate& candidate) {
  const std::optional<PEFile> file = PEFile::fromFile(candidate.url);
  if (!file) return std::nullopt;
  const auto strings = file->versionStrings();
  const auto found = strings.find("ProductName");
  if (found == strings.end()) return std::nullopt;
  std::string title = trimmed(found->second);
  if (title.empty() || genericProductNames().contains(lower(title))) return std::nullopt;
  return title;
}

// For Program Files/Foo/bin/foo.exe the parts are Program Files, Foo and bin, so n is 3. Length 1
// is generic and length 2 is not, so chosen becomes 2. If no program was in Foo before, Foo stays
// the choice, unless bin is its one visible entry, which moves the choice down to bin.
fs::path gameFolder(const fs::path& program, const std::map<std::string, FileTime>& before,
                    const fs::path& driveC) {
  const std::optional<std::string> relative = relativePath(program, driveC);
  // A program outside drive_c has no parts to judge, so its own folder is taken.
  if (!relative) return program.parent_path();
  std::vector<std::string> c = splitPath(*relative);
  if (!c.empty()) c.pop_back();
  const std::size_t n = c.size();
  if (n == 0) return driveC;
  if (n == 1) return driveC / c[0];
  std::size_t chosen = n;
  // The full length n isn't tested: the program's own folder is the fallback whether generic or
  // not.
  for (std::size_t length = 1; length < n; ++length) {
    if (!isGenericFolder(std::vector<std::string>(c.begin(), c.begin() + length))) {
      chosen = length;
      break;
    }
  }
  if (chosen == n) return under(driveC, c, n);

  std::vector<std::string> beforeLower;
  for (const auto& [path, time] : before) beforeLower.push_back(lower(path));
  // A folder that already held programs, such as a publisher's, is shared by more than the new
  // game, so the choice moves one part deeper. The closing "/" keeps "games/foo" from matching
  // "games/foobar/a.exe".
  auto heldPrograms = [&](std::size_t length) {
    const std::string prefix =
        lower(joined(std::vector<std::string>(c.begin(), c.begin() + length))) + "/";
    return std::any_of(beforeLower.begin(), beforeLower.end(),
                       [&](const std::string& path) { return path.starts_with(prefix); });
  };
  while (chosen < n && heldPrograms(chosen)) ++chosen;
  if (chosen == n) return under(driveC, c, n);

  // Goes down just along the program's own path: the single visible entry must be the next part.
  // Files count as entries too, so a readme beside the subfolder ends the descent, as does a
  // folder that can't be listed.
  while (chosen < n) {
    std::vector<std::string> visible;
    std::error_code error;
    // by-path: Wine's tree inside a bottle
    for (fs::directory_iterator it(under(driveC, c, chosen), error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!name.starts_with(".")) visible.push_back(name);
    }
    if (visible.size() != 1 || !Unicode::equalIgnoringCase(visible[0], c[chosen])) break;
    ++chosen;
  }
  return under(driveC, c, chosen);
}

// The path comes last as a tie-breaker, so equal candidates keep the same order from run to run.
bool compareInstalled(const InstalledProgram& a, const InstalledProgram& b) {
  const ExeCandidate& x = a.candidate;
  const ExeCandidate& y = b.candidate;
  if (x.hidden != y.hidden) return !x.hidden;
  if (x.score != y.score) return x.score > y.score;
  if (x.secondary != y.secondary) return !x.secondary;
  if (x.sizeBytes != y.sizeBytes) return x.sizeBytes > y.sizeBytes;
  return x.url.string() < y.url.string();
}

std::vector<InstalledProgram> installedPrograms(const Snapshot& before, const Snapshot& after,
                                                const fs::path& driveC,
                                                const std::optional<std::string>& title) {
  // By lower-cased path, the on-disk path.
  std::map<std::string, std::string> examined;
  // Any difference in time counts, in either direction, so a program replaced by one with an older
  // date is picked up as well. Of two paths that differ in case alone, the first is kept.
  for (const auto& [path, time] : after.exes) {
    const auto old = before.exes.find(path);
    if ((old == before.exes.end() || old->second != time) && !isWineProgram(driveC / path))
      examined.emplace(lower(path), path);
  }
  std::vector<std::string> fresh;
  for (const std::string& shortcut : after.shortcuts) {
    if (!before.shortcuts.contains(shortcut)) fresh.push_back(shortcut);
  }
  const ResolvedShortcuts shortcuts = resolveShortcuts(fresh, driveC);
  // A new shortcut brings in its target even when the program itself is unchanged. emplace leaves
  // an on-disk path found above in place.
  for (const auto& [key, path] : shortcuts.programs) examined.emplace(key, path);

  struct Group {
    fs::path folder;
    std::set<std::string> members;
  };
  std::map<std::string, Group> groups;
  std::vector<std::string> order;
  for (const auto& [key, path] : examined) {
    const fs::path folder = gameFolder(driveC / path, before.exes, driveC);
    // Lower-casing puts two spellings of one folder into one group, which is scanned under the
    // spelling met first. A folder outside drive_c is keyed by its full path.
    const std::string groupKey = lower(relativePath(folder, driveC).value_or(folder.string()));
    auto [it, inserted] = groups.try_emplace(groupKey, Group{folder, {}});
    if (inserted) order.push_back(groupKey);
    it->second.members.insert(key);
  }

  std::vector<InstalledProgram> result;
  for (const std::string& groupKey : order) {
    const Group& group = groups.at(groupKey);
    ExeFinder::Hints hints;
    hints.title = title;
    hints.maxDepth = 8;
    hints.maxFiles = 20'000;
    std::set<std::string> found;
    // The scan may also return programs that were there before. Those not among the group's
    // members are dropped, and found lets each key through once.
    for (ExeCandidate& candidate : ExeFinder::scan(group.folder, hints)) {
      const std::optional<std::string> relative = relativePath(candidate.url, driveC);
      if (!relative) continue;
      const std::string key = lower(*relative);
      if (!group.members.contains(key) || !found.insert(key).second) continue;
      result.push_back({std::move(candidate), {}, {}, {}});
    }
    // Members the scan didn't return are still listed, but hidden and with a reason, so nothing
    // the installer left vanishes without a trace. The lookup in examined can't fail, as members
    // are its own keys.
    for (const std::string& key : group.members) {
      if (found.contains(key)) continue;
      ExeCandidate candidate;
      candidate.url = driveC / examined.at(key);
      candidate.sizeBytes = sizeOf(candidate.url);
      candidate.reasons = {std::string(notLookedAtClosely)};
      candidate.hidden = true;
      result.push_back({std::move(candidate), {}, {}, {}});
    }
  }

  // The title comes from the shortcut first, then from ProductName, then from the file name
  // without its extension. Hidden programs skip the ProductName step, which would mean reading the
  // file.
  for (InstalledProgram& program : result) {
    const std::optional<std::string> relative = relativePath(program.candidate.url, driveC);
    const auto shortcut =
        relative ? shortcuts.byProgram.find(lower(*relative)) : shortcuts.byProgram.end();
    const bool hasShortcut = shortcut != shortcuts.byProgram.end();
    // The bonus has to be added before the sort below, which ranks by score. Hidden programs get
    // none, since they sort after the shown ones anyway.
    if (hasShortcut && !program.candidate.hidden) {
      program.candidate.score += 200;
      program.candidate.reasons.emplace_back(hasAShortcut);
    }
    if (hasShortcut) {
      program.title = shortcut->second.name;
      program.arguments = shortcut->second.arguments;
      program.workingDirectory = shortcut->second.workingDirectory;
    } else if (std::optional<std::string> product =
                   program.candidate.hidden ? std::nullopt : productTitle(program.candidate)) {
      program.title = *product;
    } else {
      program.title = program.candidate.url.stem().string();
    }
  }
  std::sort(result.begin(), result.end(), compareInstalled);
  return result;
}

std::optional<std::string> note(const ExeCandidate& candidate,
                                const std::optional<EngineFeatures>& features,
                                const std::vector<TuningProfile>& profiles) {
  if (candidate.hidden) {
    for (const std::string& reason : candidate.reasons) {
      // This matches the wording of the reason itself, so a change to that text where reasons are
      // made must be repeated here.
      if (reason.starts_with("looks like an installer")) {
        return localized("Looks like an installer or uninstaller.");
      }
    }
    return std::nullopt;
  }
  CompatReport report;
  if (candidate.compat) {
    report = *candidate.compat;
  } else {
    report =
        CompatScanner::scan(CompatScanner::probe(candidate.url), {}, std::nullopt, std::nullopt,
                            false, CompatDB::bundled().scannerVersion(), Date{-1e12}, std::nullopt);
  }
  if (!report.dx12Only) return std::nullopt;
  const EngineFeatures engine = features ? *features : EngineFeatures::current();
  if (!CompatLabels::directX12Available(report, engine)) {
    return localized("Needs DirectX 12. It probably won’t start yet.");
  }
  const std::string turnOn = localized(
      "Needs DirectX 12, experimental in %@. Turn on Try DirectX 12 in the game’s settings.", {},
      {std::string(Brand::name)});
  const std::string name = candidate.url.filename().string();
  // A program named in a tuning profile gets the line about turning the setting on, before the
  // default is even asked. Swapping the two checks would change what such a game shows.
  for (const TuningProfile& profile : profiles) {
    for (const std::string& exe : profile.match.exeNames) {
      if (Unicode::equalIgnoringCase(exe, name)) return turnOn;
    }
  }
  if (compat_report::triesDirectX12ByDefault(report, std::nullopt)) {
    return localized(
        "Needs DirectX 12, experimental in %@. Try DirectX 12 is on by default for this game.", {},
        {std::string(Brand::name)});
  }
  return turnOn;
}

std::vector<ExeCandidate> programs(const fs::path& location,
                                   const std::optional<std::string>& title) {
  std::error_code error;
  // status follows links, so a link to a folder is scanned like the folder. A path that is gone or
  // can't be read gives an empty list.
  const fs::file_status status = fs::status(location, error);
  if (error || !fs::exists(status)) return {};
  if (fs::is_directory(status)) {
    ExeFinder::Hints hints;
    hints.title = title;
    hints.maxDepth = 5;
    hints.maxFiles = 5'000;
    return ExeFinder::scan(location, hints);
  }
  // A lone .exe skips the scan and carries just its path and size, so note has to probe it for a
  // report.
  if (lower(location.extension().string()) != ".exe") return {};
  ExeCandidate candidate;
  candidate.url = location;
  candidate.sizeBytes = sizeOf(location);
  return {candidate};
}

}  // namespace ombrel::AddGame
