/*
 * Gathers what is known of one game into a CompatReport and settles its verdict by the first rule
 * that matches. Control runs through three steps: the scan that takes a store turns its answer
 * into SteamFacts, the folder scan does the file and database look-ups, and the innermost scan
 * works on plain values alone. That innermost step first fills in interfaces, anti-cheats and
 * evidence, because the rules below read them, and then returns from the first rule that applies,
 * so the order of the rules is part of the result. The store holder is the one piece of state that
 * outlives a call.
 */
#include "compat/compat_scanner.h"

#include <algorithm>

#include "base/brand.h"
#include "base/unicode.h"
#include "core/compat_evidence.h"

namespace ombrel::CompatScanner {

namespace {

using Verdict = CompatReport::Verdict;
using Confidence = CompatReport::Confidence;

bool contains(const std::vector<AntiCheat>& list, const AntiCheat& antiCheat) {
  return std::find(list.begin(), list.end(), antiCheat) != list.end();
}

std::string joinedNames(const std::vector<AntiCheat>& antiCheats) {
  std::string out;
  for (const AntiCheat& antiCheat : antiCheats) {
    if (!out.empty()) out += ", ";
    out += antiCheat.rawValue;
  }
  return out;
}

std::string listLine(const std::string& rest) {
  return std::string(Brand::name) + "’s list: " + rest;
}

}  // namespace

std::shared_ptr<const SteamStore> SteamStore::shared() { return sharedHolder().get(); }

// The holder is a function-local static, so it is built on first use and one instance serves all
// callers. Returning it by reference lets a caller put another store in place of the offline one
// it starts with.
Shared<const SteamStore>& SteamStore::sharedHolder() {
  static Shared<const SteamStore> holder(
      [] { return std::make_shared<const OfflineSteamStore>(); });
  return holder;
}

// The database verdict is tested before the list, so singlePlayerOnly gives onlineMayFail even
// when a blocksWine anti-cheat is present. In the loop an opt-in is only remembered, while a
// blocker returns at once: a linuxOptIn followed by a blocksWine still ends as mayNotRun, whatever
// their order.
std::optional<Verdict> antiCheatVerdict(const std::vector<AntiCheat>& antiCheats,
                                        std::optional<CompatDB::Verdict> listVerdict) {
  if (listVerdict == CompatDB::Verdict::singlePlayerOnly ||
      listVerdict == CompatDB::Verdict::onlineMayFail) {
    return Verdict::onlineMayFail;
  }
  bool optIn = false;
  for (const AntiCheat& antiCheat : antiCheats) {
    switch (antiCheat.kind()) {
      case AntiCheat::Kind::unknownOnMac:
      case AntiCheat::Kind::blocksWine:
        return Verdict::mayNotRun;
      case AntiCheat::Kind::linuxOptIn:
        optIn = true;
        break;
      case AntiCheat::Kind::harmless:
        break;
    }
  }
  if (optIn) return Verdict::onlineMayFail;
  return std::nullopt;
}

CompatReport scan(const std::optional<ExeProbe>& probe, const std::vector<Marker>& markers,
                  const std::optional<CompatDB::Entry>& entry,
                  const std::optional<SteamFacts>& steam, bool hasMacVersion,
                  std::int64_t scannerVersion, Date scannedAt,
                  const std::optional<std::string>& dlssPath) {
  CompatReport report;
  report.scannerVersion = scannerVersion;
  report.scannedAt = scannedAt;
  const std::optional<std::int64_t> directX = steam ? steam->directX : std::nullopt;
  // False when the store gave no number, so a silent store never counts against DirectX 12.
  const bool steamBelow12 = directX && *directX < 12;

  if (probe) {
    report.apis = probe->apis;
    report.evidence = probe->evidence;
    report.is32Bit = probe->is32Bit;
  }
  if (directX) report.evidence.push_back(Evidence::steamDirectX(*directX));
  // Without a probe the store's number stands in for the interfaces, and the rules below read it
  // from report.apis in the same way. A number below 8 adds nothing and leaves the set empty. With
  // a probe the store's number never changes the set.
  if (!probe && directX) {
    if (*directX >= 12) {
      report.apis.insert(GraphicsAPI::d3d12);
    } else if (*directX == 11) {
      report.apis.insert(GraphicsAPI::d3d11);
    } else if (*directX == 10) {
      report.apis.insert(GraphicsAPI::d3d10);
    } else if (*directX == 9) {
      report.apis.insert(GraphicsAPI::d3d9);
    } else if (*directX == 8) {
      report.apis.insert(GraphicsAPI::d3d8);
    }
  }

  // DirectX 12 signals: the SDK export, the store's word, and d3d12.dll as the only renderer.
  const bool exportsSDK = probe && probe->exportsD3D12SDK;
  const bool storeSays12 = directX && *directX >= 12;
  // The set must be exactly d3d12: a program that also loads d3d11 has another renderer to fall
  // back on. A store number below 12 cancels this signal too.
  const bool onlyD3D12 =
      probe && probe->apis == std::set<GraphicsAPI>{GraphicsAPI::d3d12} && !steamBelow12;
  if (onlyD3D12) report.evidence.emplace_back(Evidence::onlyD3D12Renderer);
  const int signals = int(exportsSDK) + int(storeSays12) + int(onlyD3D12);
  // One signal is enough unless the store and the probe both point to an older path. For example,
  // a program that exports the SDK and loads d3d11 and d3d12, with a store number of 11, has one
  // signal yet is not DirectX 12 only.
  report.dx12Only =
      signals > 0 && !(steamBelow12 && probe && probe->apis.contains(GraphicsAPI::d3d11));

  std::vector<AntiCheat> combined = entry ? entry->antiCheats : std::vector<AntiCheat>();
  // Anti-cheats found in files but absent from the database entry. The rules trust a listed one
  // more than a found one, and combined alone no longer tells them apart. Two markers of the same
  // anti-cheat add it once, though each leaves its own evidence line.
  std::vector<AntiCheat> markerOnly;
  if (!combined.empty()) report.evidence.push_back("anti-cheat list: " + joinedNames(combined));
  for (const Marker& marker : markers) {
    report.evidence.push_back("found " + marker.path + " (" + marker.antiCheat.rawValue + ")");
    if (!contains(combined, marker.antiCheat)) {
      combined.push_back(marker.antiCheat);
      markerOnly.push_back(marker.antiCheat);
    }
  }
  report.antiCheats = combined;

  if (dlssPath) {
    report.dlss = true;
    report.evidence.push_back("found " + *dlssPath);
  }

  const std::optional<CompatDB::Verdict> listed = entry ? entry->verdict : std::nullopt;
  if (listed) {
    // An absent or empty reason falls back to the verdict's raw value, so the evidence line always
    // has something to say after the list's name.
    std::string line =
        entry->reason && !entry->reason->empty() ? *entry->reason : std::string(rawValue(*listed));
    if (entry->checked) line += " (checked " + *entry->checked + ")";
    report.evidence.push_back(listLine(line));
  }
  if (steam && steam->drmNotice &&
      Unicode::lowercased(*steam->drmNotice).find("denuvo") != std::string::npos) {
    report.evidence.emplace_back(Evidence::denuvo);
  }
  // A version of the game's own for this system. The catalogue's verdict of one names a
  // version for another system, so it says nothing here.
  if (hasMacVersion || (steam && steam->linuxVersion)) {
    report.hasMacVersion = true;
    report.evidence.emplace_back("Steam lists a Linux version");
  } else {
    report.hasMacVersion = false;
  }

  // Returns a copy of the report, so any evidence a rule adds has to be pushed before this is
  // called.
  auto decide = [&report](Verdict verdict, Confidence confidence) {
    report.verdict = verdict;
    report.confidence = confidence;
    return report;
  };
  if (listed == CompatDB::Verdict::wontRun || listed == CompatDB::Verdict::publisherBlock) {
    return decide(Verdict::wontRun, Confidence::high);
  }
  // A blocker the database lists outranks everything the files say.
  for (const AntiCheat& antiCheat : combined) {
    // A blocker known only from files is passed over here and reaches antiCheatVerdict below,
    // where it gives the weaker mayNotRun. For a listed blocker, confidence drops to medium when
    // the files show an anti-cheat the entry lacks, since the entry then doesn't cover all that
    // was found.
    if (antiCheat.kind() == AntiCheat::Kind::blocksWine && !contains(markerOnly, antiCheat)) {
      return decide(Verdict::wontRun, markerOnly.empty() ? Confidence::high : Confidence::medium);
    }
  }
  if (listed == CompatDB::Verdict::notYet) return decide(Verdict::notYet, Confidence::high);
  if (report.dx12Only) {
    return decide(Verdict::notYet, signals >= 2 ? Confidence::high : Confidence::medium);
  }
  // Harmless anti-cheats give no verdict, so such a game goes on to the interface rules. A
  // mayNotRun is low confidence as soon as any anti-cheat came from files alone, and medium when
  // all of them are listed.
  if (std::optional<Verdict> verdict = antiCheatVerdict(combined, listed)) {
    Confidence confidence = Confidence::medium;
    if (listed == CompatDB::Verdict::singlePlayerOnly ||
        listed == CompatDB::Verdict::onlineMayFail) {
      confidence = Confidence::high;
    } else if (*verdict == Verdict::mayNotRun && !markerOnly.empty()) {
      confidence = Confidence::low;
    }
    return decide(*verdict, confidence);
  }
  // The hold of a database entry counts only when no program was probed.
  if (!probe && entry && entry->hold) {
    report.evidence.push_back(listLine("held back (" + *entry->hold + ")"));
    return decide(Verdict::unknown, Confidence::low);
  }
  const std::set<GraphicsAPI>& found = report.apis;
  // One DirectX 10 or 11 interface is enough to skip the slower and mayRun rules: a program with
  // both d3d9 and d3d11 ends as likely or shouldRun.
  const bool modern = found.contains(GraphicsAPI::d3d10) || found.contains(GraphicsAPI::d3d11);
  if (!modern && (found.contains(GraphicsAPI::d3d8) || found.contains(GraphicsAPI::d3d9) ||
                  found.contains(GraphicsAPI::ddraw))) {
    // High confidence needs a probe and a store number, but the two are not compared here.
    return decide(Verdict::slower, probe && directX ? Confidence::high : Confidence::medium);
  }
  if (!modern && (found.contains(GraphicsAPI::vulkan) || found.contains(GraphicsAPI::opengl))) {
    return decide(Verdict::mayRun, Confidence::medium);
  }
  if (!modern) return decide(Verdict::unknown, Confidence::low);
  // shouldRun needs both sources to name DirectX 10 or 11. With a store number of 11 and no probe,
  // d3d11 is in report.apis all the same, but the verdict stays likely.
  if (directX && (*directX == 10 || *directX == 11) && probe &&
      (probe->apis.contains(GraphicsAPI::d3d10) || probe->apis.contains(GraphicsAPI::d3d11))) {
    return decide(Verdict::shouldRun, Confidence::high);
  }
  return decide(Verdict::likely, Confidence::medium);
}

CompatReport scan(const std::optional<std::filesystem::path>& folder,
                  const std::optional<std::filesystem::path>& exe,
                  std::optional<std::int64_t> steamAppID, const std::string& title,
                  const std::optional<SteamFacts>& steam, bool hasMacVersion, const CompatDB& db,
                  Date now, const std::optional<ScanFence>& fence) {
  std::optional<CompatDB::Entry> entry = db.entry(steamAppID, title);
  std::optional<ExeProbe> probed = exe ? probe(*exe, fence) : std::nullopt;
  std::optional<std::filesystem::path> walked = folder;
  // With neither a folder nor a program there is nothing to walk, and the verdict rests on the
  // entry and the store facts.
  if (!walked && exe) walked = exe->parent_path();
  std::vector<Marker> found;
  std::optional<std::string> dlss;
  if (walked) {
    found = markers(*walked, markerDepth, walkLimit, fence);
    dlss = dlssPath(*walked, dlssDepth, walkLimit, fence);
  }
  return scan(probed, found, entry, steam, hasMacVersion, db.scannerVersion(), now, dlss);
}

CompatReport scan(const std::optional<std::filesystem::path>& folder,
                  const std::optional<std::filesystem::path>& exe,
                  std::optional<std::int64_t> steamAppID, const std::string& title,
                  bool hasMacVersion, const SteamStore& store, const CompatDB& db) {
  std::optional<SteamFacts> facts;
  if (steamAppID) {
    std::optional<SteamStore::AppDetails> details = store.appDetails(*steamAppID);
    // An answer with found unset is dropped, so it counts the same as no app id: the facts stay
    // absent rather than being filled with defaults.
    if (details && details->found)
      facts = SteamFacts{details->directX, details->linuxVersion, details->drmNotice};
  }
  return scan(folder, exe, steamAppID, title, facts, hasMacVersion, db, Date::now());
}

}  // namespace ombrel::CompatScanner
