/*
 * Turns the agent's product database into a list of installed games. installs splits the bytes
 * into records and works out each record's fields from the position and shape of its texts; games
 * then resolves every usable record to a host folder, a title from BattlenetTitles where one is
 * known, and a program. Overwatch's usual folder is looked at after the database, and the whole
 * list is sorted last. playRegions reads the same database but takes only the regions. A given
 * fence is used for reading the database, resolving install paths and searching for programs.
 */
#include "stores/battlenet_discovery.h"

#include <algorithm>

#include "base/collation.h"
#include "base/hashing.h"
#include "base/path_text.h"
#include "base/regex.h"
#include "base/unicode.h"
#include "base/whole_file.h"
#include "bottles/dos_devices.h"
#include "bottles/dos_devices_fence.h"
#include "compat/exe_finder.h"
#include "formats/protobuf.h"
#include "stores/battlenet_titles.h"

namespace ombrel::BattlenetDiscovery {

namespace fs = std::filesystem;

namespace {

// Each of these patterns is built on its first use and shared by later calls.
const Regex& nameAlphabet() {
  static const Regex pattern("^[A-Za-z0-9_.-]+$");
  return pattern;
}
const Regex& windowsPathPattern() {
  static const Regex pattern("^[A-Za-z]:[\\\\/]");
  return pattern;
}
const Regex& regionPattern() {
  static const Regex pattern("^[A-Za-z]{2}$");
  return pattern;
}

// One to 32 characters: "hs_beta" passes, "Diablo IV" fails on its space.
bool isName(std::string_view text) {
  return !text.empty() && text.size() <= 32 && nameAlphabet().contains(text);
}

using Texts = std::vector<ProtobufScan::Text>;

// The path is a chain of field numbers that must match exactly: {3, 1} is field 1 inside field 3.
// The test guards against a text of another shape at that place.
template <class Test>
std::optional<std::string> firstAt(const Texts& texts, std::vector<std::int64_t> path,
                                   Test&& test) {
  for (const auto& text : texts) {
    if (text.path == path && test(text.text)) return text.text;
  }
  return std::nullopt;
}

// The fallback for a text that isn't at its usual place: position is ignored and the test alone
// decides.
template <class Test>
std::optional<std::string> firstAnywhere(const Texts& texts, Test&& test) {
  for (const auto& text : texts) {
    if (test(text.text)) return text.text;
  }
  return std::nullopt;
}

std::optional<Install> installOf(std::span<const std::uint8_t> record) {
  const Texts texts = ProtobufScan::texts(record, 8);
  if (texts.empty()) return std::nullopt;
  auto isWindowsPath = [](const std::string& text) { return windowsPathPattern().contains(text); };
  // The install path is the one text a record can't do without; the others may stay empty. A path
  // such as "C:/Games/X" is taken from its usual place first, then from anywhere in the record.
  auto path = firstAt(texts, {3, 1}, isWindowsPath);
  if (!path) path = firstAnywhere(texts, isWindowsPath);
  if (!path) return std::nullopt;

  Install install;
  install.windowsPath = std::move(*path);
  install.uid = firstAt(texts, {1}, isName);
  install.code = firstAt(texts, {2}, isName);
  // Away from its usual place a code must also be a known title, since isName alone would accept
  // nearly any short word, such as a region. The lookup accepts install ids too, so the code found
  // here can be an id like "fenris".
  if (!install.code) {
    install.code = firstAnywhere(texts, [](const std::string& text) {
      return isName(text) && BattlenetTitles::title(text).has_value();
    });
  }
  // Lower-casing makes "EU" and "eu" one entry in the set playRegions returns.
  auto region = firstAt(texts, {3, 2},
                        [](const std::string& text) { return regionPattern().contains(text); });
  if (region) install.playRegion = Unicode::lowercased(*region);
  return install;
}

// The bottle's product database, read whole, or through the fence within its limit.
std::optional<std::vector<std::uint8_t>> readDatabase(const fs::path& bottle,
                                                      const std::optional<ScanFence>& fence) {
  auto file = DosDevices::existingFile(productDatabase, bottle);
  if (!file) return std::nullopt;
  if (fence) return fence->read(*file, readLimit);
  return readWholeFile(*file, readLimit);
}

// A folder below the bottle named by a relative path, matched without regard to case.
fs::path below(const fs::path& bottle, std::string_view relative) {
  // Each part is looked up in the folder found for the part before it, so the order of the parts
  // matters.
  fs::path current = bottle;
  for (const auto& part : splitPath(relative)) current = DosDevices::entry(part, current);
  return current;
}

// The title's first listed program below the folder, as spelled on disk.
std::optional<std::string> listedProgram(const BattlenetTitle& title, const fs::path& folder) {
  // The table lists the most wanted program first. Only the file name is returned: "x64/Diablo
  // III64.exe" gives "Diablo III64.exe".
  for (const auto& exe : title.exes) {
    if (auto found = DosDevices::existingFile(exe, folder)) return found->filename().string();
  }
  return std::nullopt;
}

std::optional<std::string> programOf(const std::optional<BattlenetTitle>& title,
                                     const fs::path& folder,
                                     const std::optional<ScanFence>& fence) {
  // The table is tried before the search. A known title whose programs aren't found still passes
  // its names and title on as hints; an unknown product is searched for under its folder's name.
  if (title) {
    if (auto listed = listedProgram(*title, folder)) return listed;
  }
  ExeFinder::Hints hints;
  if (title) hints.exeNames = title->exes;
  hints.title = title ? title->title : folder.filename().string();
  hints.maxDepth = 5;
  hints.maxFiles = 5000;
  auto best = ExeFinder::best(ExeFinder::find(folder, hints, {}, fence));
  if (!best) return std::nullopt;
  return best->url.filename().string();
}

DiscoveredGame gameOf(std::string code, std::string title, const BottleID& bottleID,
                      std::string program, const fs::path& folder, const fs::path& bottle) {
  DiscoveredGame game = DiscoveredGame::battlenet(std::move(code), std::move(title), bottleID);
  game.processNames = {std::move(program)};
  game.installDir = DosDevices::hostPath(folder, bottle);
  // Battle.net's games have no Linux versions of their own.
  game.hasMacVersion = false;
  return game;
}

}  // namespace

// Held in lower case, so callers lower-case a code or id before they look it up.
const std::set<std::string>& skippedCodes() {
  static const std::set<std::string> codes = {"agent", "bna", "battle.net"};
  return codes;
}

std::vector<Install> installs(std::span<const std::uint8_t> database) {
  std::vector<Install> found;
  auto fields = ProtobufScan::fields(database);
  if (!fields) return found;
  for (const auto& field : *fields) {
    const auto* bytes = std::get_if<ProtobufScan::Value::Bytes>(&field.value.payload);
    // A record is a nested message and so arrives as bytes. Number fields are passed over, and so
    // are bytes that read as text, before the rest is tried as a message.
    if (!bytes || ProtobufScan::text(bytes->value)) continue;
    auto inner = ProtobufScan::fields(bytes->value);
    if (!inner || inner->empty()) continue;
    if (auto install = installOf(bytes->value)) found.push_back(std::move(*install));
  }
  return found;
}

std::vector<fs::path> sources(const fs::path& bottle) {
  return {bottle / productDatabase, bottle / programFiles};
}

// Takes the region of each record that has one, including records games would skip, and doesn't
// check that the install folder exists.
std::set<std::string> playRegions(const fs::path& bottle, const std::optional<ScanFence>& fence) {
  std::set<std::string> regions;
  auto bytes = readDatabase(bottle, fence);
  if (!bytes) return regions;
  for (const auto& install : installs(*bytes)) {
    if (install.playRegion) regions.insert(*install.playRegion);
  }
  return regions;
}

std::vector<DiscoveredGame> games(const fs::path& bottle, const BottleID& bottleID,
                                  const std::optional<ScanFence>& fence) {
  std::vector<DiscoveredGame> found;
  std::set<std::string> seen;
  const auto database = readDatabase(bottle, fence);
  for (const auto& install : database ? installs(*database) : std::vector<Install>{}) {
    if (!install.code) continue;
    const std::string code = Unicode::lowercased(*install.code);
    if (skippedCodes().contains(code)) continue;
    // Either the code or the install id is enough to rule a record out.
    if (install.uid && skippedCodes().contains(Unicode::lowercased(*install.uid))) continue;
    // A code is marked as seen only after its game was added, so a record with a missing folder or
    // no program doesn't block a later one with the same code.
    if (seen.contains(code)) continue;

    auto folder = fence ? DosDevices::hostURL(install.windowsPath, bottle, *fence)
                        : DosDevices::hostURL(install.windowsPath, bottle);
    std::error_code error;
    if (!folder || !fs::is_directory(*folder, error)) continue;

    auto title = BattlenetTitles::title(install.code, install.uid);
    auto program = programOf(title, *folder, fence);
    // A product whose folder holds no Windows program is not a game.
    if (!program) continue;
    // A known title brings the table's spelling, "Pro" for "pro"; an unknown product keeps its own
    // code and is named after its folder.
    found.push_back(gameOf(title ? title->code : *install.code,
                           title ? title->title : folder->filename().string(), bottleID,
                           std::move(*program), *folder, bottle));
    seen.insert(code);
  }

  // The set holds lower-case codes, hence "pro" here and "Pro" in the lookup.
  if (!seen.contains("pro")) {
    std::optional<fs::path> folder = below(bottle, knownFolder);
    if (fence) folder = fence->folder(*folder);
    auto overwatch = BattlenetTitles::title("Pro");
    if (folder && overwatch && !overwatch->exes.empty()) {
      // Only the first listed program is tested and no search is made, so a leftover folder
      // without it adds no game.
      if (auto file = DosDevices::existingFile(overwatch->exes.front(), *folder)) {
        found.push_back(gameOf(overwatch->code, overwatch->title, bottleID,
                               file->filename().string(), *folder, bottle));
      }
    }
  }

  TitleCollator collator;
  std::stable_sort(found.begin(), found.end(),
                   [&](const auto& a, const auto& b) { return collator.less(a.title, b.title); });
  return found;
}

}  // namespace ombrel::BattlenetDiscovery

std::size_t std::hash<ombrel::BattlenetDiscovery::Install>::operator()(
    const ombrel::BattlenetDiscovery::Install& install) const noexcept {
  // Covers the same fields as the defaulted comparison, so equal installs hash alike.
  return ombrel::hashing::all(install.uid, install.code, install.windowsPath, install.playRegion);
}
