/*
 * Walks a game folder depth first and matches entry names, either against a table of anti-cheat
 * names or against the name of the DLSS library. Both public functions build a Walk around a
 * lambda that writes to a local result, run it once and return that result, whatever run itself
 * gives. The lambda steers the walk: the marker search lets it go on, while the DLSS search ends
 * it at the first hit. Names are folded before they are compared, so the literals here have to be
 * in folded form as well.
 */
#include "compat/folder_markers.h"

#include <algorithm>
#include <functional>

#include "compat/folder_entries.h"

namespace ombrel::CompatScanner {

namespace {

struct Pattern {
  AntiCheat antiCheat;
  // Has to equal the item's folder flag, so a plain file named "battleye" does not fit the folder
  // pattern.
  bool directory;
  std::string prefix;
  std::string suffix;  // empty for a whole name

  bool matches(const std::string& lowerName) const {
    if (suffix.empty()) return lowerName == prefix;
    // The length test keeps prefix and suffix from sharing characters: without it, prefix "ab" and
    // suffix "bc" would accept "abc". An empty prefix fits any start, so "game_be.exe" fits
    // "_be.exe".
    return lowerName.size() >= prefix.size() + suffix.size() && lowerName.starts_with(prefix) &&
           lowerName.ends_with(suffix);
  }
  // Ends up in Marker::pattern, for example "dir:battleye" or "file:beservice*.exe".
  std::string text() const {
    std::string out = directory ? "dir:" : "file:";
    out += prefix;
    if (!suffix.empty()) out += "*" + suffix;
    return out;
  }
};

const std::vector<Pattern>& patterns() {
  static const std::vector<Pattern> table = [] {
    const AntiCheat eac = AntiCheat::easyAntiCheat();
    const AntiCheat be = AntiCheat::battlEye();
    const AntiCheat vanguard = AntiCheat::riotVanguard();
    const AntiCheat ace = AntiCheat::antiCheatExpert();
    const AntiCheat mhy = AntiCheat::mhyprot();
    const AntiCheat gg = AntiCheat::nProtectGameGuard();
    const AntiCheat x3 = AntiCheat::xigncode3();
    const AntiCheat javelin = AntiCheat::eaJavelin();
    return std::vector<Pattern>{
        {eac, true, "easyanticheat", ""},
        {eac, false, "easyanticheat_x64.dll", ""},
        {eac, false, "easyanticheat_eos_setup.exe", ""},
        {eac, false, "start_protected_game.exe", ""},
        {be, true, "battleye", ""},
        {be, false, "beservice", ".exe"},
        {be, false, "beclient_x64.dll", ""},
        {be, false, "", "_be.exe"},
        {vanguard, false, "vgk.sys", ""},
        {vanguard, false, "vgc.exe", ""},
        {AntiCheat::ricochet(), false, "randgrid", ".sys"},
        {ace, true, "anticheatexpert", ""},
        {ace, false, "ace-", ".sys"},
        {ace, false, "sguard64.exe", ""},
        {mhy, false, "mhyprot", ".sys"},
        {mhy, false, "hoyokprotect.sys", ""},
        {gg, true, "gameguard", ""},
        {gg, false, "gamemon", ".des"},
        {gg, false, "npgg", ".erl"},
        {x3, true, "xigncode", ""},
        {x3, false, "x3.xem", ""},
        {javelin, false, "eaanticheat.gameservicelauncher.exe", ""},
        {javelin, false, "eaanticheat.installer.exe", ""},
        {AntiCheat::neteaseAntiCheat(), false, "neacsafe64.sys", ""},
        {AntiCheat::nexonGameSecurity(), true, "blackcipher", ""},
        {AntiCheat::equ8(), true, "equ8", ""},
    };
  }();
  return table;
}

// One item of the walk: its path below the walked folder and whether it is a folder.
struct Item {
  // Refers to the walk's own list, which changes as the walk goes on, so a visitor must copy what
  // it wants to keep.
  const std::vector<std::string>& parts;
  bool isFolder;
};

// Depth first, each folder's entries in name order (the system's order differs between
// machines), hidden entries skipped, links never entered. `visit` returns false to stop.
// Gives false when the walk stopped at the limit or by `visit`.
class Walk {
 public:
  Walk(int maxDepth, std::int64_t limit, const std::optional<ScanFence>& fence,
       std::function<bool(const Item&)> visit)
      : maxDepth_(maxDepth), limit_(limit), fence_(fence), visit_(std::move(visit)) {}

  bool run(const std::filesystem::path& root) {
    return folder(root, 1, FolderEntries::FollowLink::yes);
  }

 private:
  bool folder(const std::filesystem::path& path, int depth, FolderEntries::FollowLink follow) {
    std::optional<std::vector<FolderEntries::Entry>> entries =
        FolderEntries::list(path, follow, fence_);
    // A folder that gives no listing counts as empty, so it does not end the rest of the walk.
    if (!entries) return true;
    FolderEntries::sortByName(*entries);
    for (const FolderEntries::Entry& entry : *entries) {
      if (entry.isHidden()) continue;
      // The count runs across all folders of the walk. With a limit of 50000, visible item 50001
      // stops it before being visited.
      if (++count_ > limit_) return false;
      const bool isFolder = entry.kind == FolderEntries::Entry::Kind::folder;
      parts_.push_back(entry.name);
      bool go = visit_(Item{parts_, isFolder});
      if (go && isFolder && depth < maxDepth_) {
        // The nested result replaces go, so a stop deep down ends every level above it too.
        go = folder(path / entry.name, depth + 1, FolderEntries::FollowLink::no);
      }
      // Popped before the return below, so that parts_ is back to this folder's path on either way
      // out.
      parts_.pop_back();
      if (!go) return false;
    }
    return true;
  }

  int maxDepth_;
  std::int64_t limit_;
  // Not a copy: the caller's fence has to outlive the Walk.
  const std::optional<ScanFence>& fence_;
  std::function<bool(const Item&)> visit_;
  std::int64_t count_ = 0;
  std::vector<std::string> parts_;
};

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

}  // namespace

std::vector<Marker> markers(const std::filesystem::path& folder, int maxDepth, std::int64_t limit,
                            const std::optional<ScanFence>& fence) {
  std::vector<Marker> found;
  Walk walk(maxDepth, limit, fence, [&found](const Item& item) {
    const std::string name = FolderEntries::folded(item.parts.back());
    for (const Pattern& pattern : patterns()) {
      if (pattern.directory != item.isFolder || !pattern.matches(name)) continue;
      // Only the first hit of a system is kept, which in depth-first order need not be the
      // shallowest one.
      bool known = std::any_of(found.begin(), found.end(), [&pattern](const Marker& marker) {
        return marker.antiCheat == pattern.antiCheat;
      });
      if (!known) {
        found.push_back(Marker{pattern.antiCheat, joined(item.parts) + (item.isFolder ? "/" : ""),
                               pattern.text()});
      }
      // Placed outside the test above, so an item stops at its first fitting pattern even when
      // that system is already known.
      break;
    }
    return true;
  });
  walk.run(folder);
  return found;
}

std::optional<std::string> dlssPath(const std::filesystem::path& folder, int maxDepth,
                                    std::int64_t limit, const std::optional<ScanFence>& fence) {
  std::optional<std::string> found;
  Walk walk(maxDepth, limit, fence, [&found](const Item& item) {
    // A folder with the library's name is passed over and entered like any other.
    if (item.isFolder || FolderEntries::folded(item.parts.back()) != "nvngx_dlss.dll") return true;
    found = joined(item.parts);
    // Ends the walk, so "bin/nvngx_dlss.dll" wins over "nvngx_dlss.dll" in the root, because "bin"
    // sorts first.
    return false;
  });
  walk.run(folder);
  return found;
}

}  // namespace ombrel::CompatScanner
