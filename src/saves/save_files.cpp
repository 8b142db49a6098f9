/*
 * Looks at folders and files inside bottles without changing them: what a path is, what a folder
 * holds, and how many files and bytes lie below it. reach is the gate for links, and subfolders
 * and the component-wise reach build on it. Both walk overloads hand an open folder to walkFolder,
 * which recurses and keeps its count and completeness in the caller's Walk. measure runs such a
 * walk for each found location and fills a SaveScan with the totals and a fingerprint. Failed
 * reads mostly come back as empty or missing results, not as exceptions.
 */
#include "saves/save_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "base/scan_fence.h"
#include "base/unicode.h"
#include "platform/file_handle.h"
#include "saves/save_way.h"

namespace ombrel::SaveFiles {

namespace {

// A folder that can't be opened gives the same empty list as an empty one. Names come in the
// directory's own order, so callers that need a fixed order must sort.
std::vector<std::string> listNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());  // by-path: Wine's tree inside a bottle
  if (dir == nullptr) return names;
  while (const dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(dir);
  return names;
}

std::optional<std::string> realPath(const std::filesystem::path& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

Date modifiedOf(const struct stat& facts) {
  // The fraction is kept: 5 seconds and 500,000,000 nanoseconds become 5.5.
  return Date::fromUnixSeconds(static_cast<double>(facts.st_mtim.tv_sec) +
                               static_cast<double>(facts.st_mtim.tv_nsec) / 1e9);
}

std::string lowerExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A leading dot alone starts no extension, so ".log" has none, while "old.run.LOG" gives "log".
  // Only ASCII letters are lowered.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

std::vector<std::string> listNamesAt(int folder) {
  std::vector<std::string> names;
  // Opening "." anew gives the listing its own read position and a descriptor that closedir may
  // close, while the caller's stays open for the openat calls that follow.
  const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return names;
  DIR* dir = fdopendir(copy);
  // Only a successful fdopendir takes over the descriptor, so on failure it has to be closed by
  // hand.
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  while (const dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(dir);
  return names;
}

Info infoOf(const struct stat& facts) {
  return Info{.size = static_cast<std::int64_t>(facts.st_size),
              .modified = modifiedOf(facts),
              .links = static_cast<std::uint64_t>(facts.st_nlink)};
}

// Every folder below is opened from its parent's descriptor, never through a link, so a
// folder swapped for a link during the walk is skipped rather than followed.
void walkFolder(int folder, const std::string& relative, int depth, Walk& state,
                const std::function<void(const std::string&, const Info&)>& visit) {
  // The starting folder has depth 0, so with maxDepth 2 folders two levels below it are still
  // read. Going deeper marks the walk incomplete but lets the siblings continue.
  if (depth > state.maxDepth) {
    state.complete = false;
    return;
  }
  std::vector<std::string> names = listNamesAt(folder);
  // Sorted so that the visiting order, and which files come before the limit, don't depend on the
  // directory's order.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (!isPlainComponent(name) || name == ".DS_Store") continue;
    // Tested before looking at the next name, so reaching the limit exactly is still complete.
    // With limit 2 and files a, b and c, a and b are visited and c marks the walk incomplete.
    if (state.count >= state.limit) {
      state.complete = false;
      return;
    }
    const std::string childRelative = relative.empty() ? name : relative + "/" + name;
    struct stat facts {};
    // Links aren't followed here, and since they are neither folder nor regular file they fall
    // through both branches below.
    if (fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(facts.st_mode)) {
      const std::string key = SaveNames::key(name);
      if (skippedFolders().contains(key)) continue;
      // The caller's own list applies only directly under the starting folder; the fixed list
      // above applies at every depth.
      if (depth == 0 && state.skipping.contains(key)) continue;
      const FileHandle child(
          ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child) continue;
      walkFolder(child.fd(), childRelative, depth + 1, state, visit);
      // Ends the whole walk once a child was stopped by the file limit. If the child only hit the
      // depth limit, the count is still below the limit and the next sibling is read.
      if (state.count >= state.limit && !state.complete) return;
    } else if (S_ISREG(facts.st_mode)) {
      // Skipped files are neither visited nor counted towards the limit.
      if (skippedExtensions().contains(lowerExtension(name))) continue;
      ++state.count;
      visit(childRelative, infoOf(facts));
    }
  }
}

}  // namespace

const std::set<std::string>& skippedFolders() {
  // Compared with the result of SaveNames::key, so a new entry must be written in the form that
  // function returns or it won't match.
  static const std::set<std::string> keys = {
      "cache",     "caches",        "shadercache",    "shadercaches", "d3dcache",    "dxcache",
      "glcache",   "gpucache",      "codecache",      "pipelinecache", "pipelinecaches",
      "webcache",  "htmlcache",     "logs",           "log",          "crashes",     "crashdumps",
      "crashreports", "temp",       "tmp",            "nvidia"};
  return keys;
}

const std::set<std::string>& skippedExtensions() {
  // Lower case and without the dot, as lowerExtension returns them.
  static const std::set<std::string> extensions = {"dmp", "mdmp", "log", "tmp", "etl"};
  return extensions;
}

bool isPlainComponent(std::string_view name) {
  // Keeps a name from climbing up or adding path steps. A NUL is refused because the system calls
  // would end the name there.
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Entry entry(const std::filesystem::path& path) {
  struct stat facts {};
  // lstat reports a link as a link, even one to a folder. Any failure, a denied one too, counts as
  // missing.
  if (lstat(path.c_str(), &facts) != 0) return Entry::missing;
  if (S_ISDIR(facts.st_mode)) return Entry::folder;
  if (S_ISREG(facts.st_mode)) return Entry::file;
  if (S_ISLNK(facts.st_mode)) return Entry::link;
  return Entry::other;
}

// A real folder is accepted without consulting root, so this judges the last step only; the
// overload taking components checks step by step. A file or missing path gives none, and a link
// that can't be resolved to a folder inside root gives outside.
Reach reach(const std::filesystem::path& path, const std::filesystem::path& root) {
  const Entry kind = entry(path);
  if (kind == Entry::folder) return Reach::folder;
  if (kind != Entry::link) return Reach::none;
  const auto realRoot = realPath(root);
  if (!realRoot) return Reach::outside;
  // The fence resolves every link on the way and refuses any that leaves the root.
  const ScanFence fence{*realRoot == "/" ? std::string() : *realRoot};
  const auto absolute = path.is_absolute() ? path : std::filesystem::absolute(path);
  const auto resolved = fence.resolve(absolute);
  if (!resolved || !resolved->isDirectory) return Reach::outside;
  return Reach::folder;
}

std::vector<std::string> subfolders(const std::filesystem::path& folder,
                                    const std::optional<std::filesystem::path>& root) {
  std::vector<std::pair<std::string, std::string>> taken;
  for (auto& name : listNames(folder)) {
    if (!isPlainComponent(name) || name.starts_with('.')) continue;
    const auto childPath = folder / name;
    // Without a root, links are left out altogether; with one, a link to a folder inside it counts
    // as a subfolder.
    const bool isFolder = root ? reach(childPath, *root) == Reach::folder
                               : entry(childPath) == Entry::folder;
    // std::move is only a cast here, so lowercased still reads the intact name before the pair
    // takes it over.
    if (isFolder) taken.emplace_back(Unicode::lowercased(name), std::move(name));
  }
  std::stable_sort(taken.begin(), taken.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  names.reserve(taken.size());
  for (auto& [lower, name] : taken) names.push_back(std::move(name));
  return names;
}

std::optional<std::string> child(std::string_view name, const std::filesystem::path& folder) {
  // When names differ only in case, the first one the directory lists wins.
  for (auto& listed : listNames(folder)) {
    if (Unicode::equalIgnoringCase(listed, name)) return listed;
  }
  return std::nullopt;
}

std::string nameOnDisk(std::string_view name, const std::filesystem::path& folder) {
  // An exact match wins and saves listing the folder. Names that aren't plain are returned
  // untouched, for the caller to refuse.
  if (!isPlainComponent(name) || entry(folder / std::string(name)) != Entry::missing) {
    return std::string(name);
  }
  return child(name, folder).value_or(std::string(name));
}

Reach reach(const std::vector<std::string>& components, const std::filesystem::path& from,
            const std::filesystem::path& root) {
  std::filesystem::path path = from;
  for (const auto& component : components) {
    if (!isPlainComponent(component)) return Reach::none;
    path /= component;
    // Stops at the first step that isn't a folder and returns its reason, so a link halfway is
    // judged too. An empty list gives folder without looking at from.
    if (const Reach step = reach(path, root); step != Reach::folder) return step;
  }
  return Reach::folder;
}

std::optional<Info> info(const std::filesystem::path& path) {
  struct stat facts {};
  if (lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
  return infoOf(facts);
}

void walk(const std::filesystem::path& folder, Walk& state,
          const std::function<void(const std::string&, const Info&)>& visit) {
  const FileHandle held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // If the folder can't be opened, visit isn't called and state stays as the caller set it.
  if (held) walkFolder(held.fd(), "", 0, state, visit);
}

void walk(const FileHandle& folder, Walk& state,
          const std::function<void(const std::string&, const Info&)>& visit) {
  walkFolder(folder.fd(), "", 0, state, visit);
}

// Replaces the scan's locations and fingerprint but adds to its outside and leftOut lists. Totals
// are added to those already in each found location, so pass locations that haven't been measured.
void measure(const std::vector<SaveLocation>& found, const FileHandle& driveC,
             const std::filesystem::path& home, SaveScan& scan) {
  std::vector<SaveLocation> kept;
  std::vector<std::string> allLines;
  for (const auto& location : found) {
    SaveLocation copy = location;
    // Held back until the location is accepted, so files of one that is left out don't enter the
    // fingerprint.
    std::vector<std::string> lines;
    // The way a backup takes: a folder on it that leads out of the bottle now is told, not
    // measured, so nothing outside is counted as this game's saves.
    SaveWay::Opened way = SaveWay::open(driveC, SaveWay::split(location.relativePath), home);
    if (way.reached == SaveWay::Reached::outside) {
      std::string label;
      for (const auto& piece : SaveWay::split(location.relativePath)) {
        label += label.empty() ? piece : " \u203a " + piece;
      }
      // Two locations with the same path are told only once.
      if (std::find(scan.outside.begin(), scan.outside.end(), label) == scan.outside.end()) {
        scan.outside.push_back(std::move(label));
      }
      continue;
    }
    if (way.reached != SaveWay::Reached::folder) continue;
    Walk state;
    walk(way.folder, state, [&](const std::string& path, const Info& fileInfo) {
      // The path is relative to the location, so only a remotecache.vdf directly in it is ignored,
      // in any letter case. It still counts towards the walk's file limit.
      if (location.kind == SaveLocation::Kind::steamUserdata &&
          Unicode::lowercased(path) == "remotecache.vdf") {
        return;
      }
      ++copy.files;
      copy.bytes = SaveSums::add(copy.bytes, fileInfo.size);
      if (!copy.newest || fileInfo.modified > *copy.newest) copy.newest = fileInfo.modified;
      lines.push_back(fingerprintLine(location.relativePath, path, fileInfo));
    });
    if (copy.files == 0) continue;
    // Only a location walked to the end and within the size limit is kept; otherwise it goes to
    // leftOut with the totals gathered so far.
    if (!state.complete || copy.bytes > maxLocationBytes) {
      scan.leftOut.push_back(std::move(copy));
      continue;
    }
    kept.push_back(std::move(copy));
    allLines.insert(allLines.end(), lines.begin(), lines.end());
  }
  scan.locations = std::move(kept);
  scan.fingerprint = fingerprint(std::move(allLines));
}

std::string fingerprintLine(std::string_view location, std::string_view path, const Info& info) {
  // Whole seconds, rounded down, so a change in the fraction alone doesn't alter the line: 5.9 is
  // written as 5.
  const auto seconds = static_cast<std::int64_t>(std::floor(info.modified.unixSeconds()));
  return fmt::format("{}/{}\t{}\t{}", location, path, info.size, seconds);
}

std::string fingerprint(std::vector<std::string> lines) {
  // Sorting makes the result independent of the order in which locations and files were found.
  std::sort(lines.begin(), lines.end());
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  const auto mix = [&](unsigned char byte) {
    // The order of these two steps is part of the result; swapping them changes every fingerprint
    // of a non-empty list. The multiplication wraps, which is well defined for unsigned numbers.
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  };
  for (const auto& line : lines) {
    for (const char c : line) mix(static_cast<unsigned char>(c));
    // Marks where a line ends, so "ab", "c" and "a", "bc" feed different bytes.
    mix('\n');
  }
  // Not padded with zeros, so the text can be shorter than 16 digits. An empty list gives the
  // start value, cbf29ce484222325.
  return fmt::format("{:x}", hash);
}

}  // namespace ombrel::SaveFiles
