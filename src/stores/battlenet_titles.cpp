/*
 * Holds the table of known titles and answers lookups in it. all builds the table through row on
 * the first call and returns the same one afterwards; title scans it from the top and returns a
 * copy of the first matching row. program starts from that row and picks one of its executables by
 * file name, while listsProgram cuts a path down to its file name and asks program. A lookup
 * without a match gives an empty result, not an error.
 */
#include "stores/battlenet_titles.h"

#include "base/hashing.h"
#include "base/unicode.h"

namespace ombrel::BattlenetTitles {

namespace {

using Verdict = CompatVerdict;

// The four flags are positional: DirectX 12 only, Ricochet, Mac version, code verified. The uid
// must be given in lower case, because title compares it as it stands.
BattlenetTitle row(std::string code, std::string title, std::string uid,
                   std::vector<std::string> exes, std::optional<Verdict> verdict, bool dx12Only,
                   bool ricochet, bool hasMacVersion, bool codeVerified) {
  std::vector<AntiCheat> antiCheats;
  if (ricochet) antiCheats.push_back(AntiCheat::ricochet());
  // Filled by position, so the order here must follow the members of BattlenetTitle.
  return BattlenetTitle{std::move(code),       std::move(title), {std::move(uid)},
                        std::move(exes),       verdict,          dx12Only,
                        std::move(antiCheats), hasMacVersion,    codeVerified};
}

}  // namespace

const std::vector<BattlenetTitle>& all() {
  // Initialised once, even with several threads calling. A row without programs, like "ODIN", can
  // be found by title but never by program.
  static const std::vector<BattlenetTitle> table = {
      row("Pro", "Overwatch", "prometheus", {"_retail_/Overwatch.exe"}, std::nullopt, false, false,
          false, true),
      row("Fen", "Diablo IV", "fenris", {"Diablo IV.exe"}, Verdict::notYet, true, false, false,
          true),
      row("OSI", "Diablo II: Resurrected", "osi", {"D2R.exe"}, Verdict::notYet, true, false, false,
          true),
      row("WoW", "World of Warcraft", "wow", {"_retail_/Wow.exe"}, std::nullopt, false, false, true,
          true),
      row("WTCG", "Hearthstone", "hs_beta", {"Hearthstone.exe"}, std::nullopt, false, false, true,
          true),
      row("S2", "StarCraft II", "s2", {"SC2_x64.exe", "StarCraft II.exe"}, std::nullopt, false,
          false, true, true),
      row("D3", "Diablo III", "diablo3", {"x64/Diablo III64.exe", "Diablo III.exe"}, std::nullopt,
          false, false, true, true),
      row("Hero", "Heroes of the Storm", "heroes",
          {"HeroesOfTheStorm_x64.exe", "HeroesOfTheStorm.exe"}, std::nullopt, false, false, true,
          true),
      row("S1", "StarCraft: Remastered", "s1", {"x86_64/StarCraft.exe", "StarCraft.exe"},
          std::nullopt, false, false, true, false),
      row("W3", "Warcraft III: Reforged", "w3", {"_retail_/x86_64/Warcraft III.exe"}, std::nullopt,
          false, false, true, false),
      row("ANBS", "Diablo Immortal", "anbs", {"DiabloImmortal.exe"}, std::nullopt, false, false,
          false, false),
      row("ODIN", "Call of Duty: Modern Warfare", "odin", {}, Verdict::wontRun, false, true, false,
          false),
      row("VIPR", "Call of Duty: Black Ops 4", "vipr", {}, Verdict::wontRun, false, true, false,
          false),
      row("ZEUS", "Call of Duty: Black Ops Cold War", "zeus", {}, Verdict::wontRun, false, true,
          false, false),
      row("FORE", "Call of Duty: Vanguard", "fore", {}, Verdict::wontRun, false, true, false,
          false),
      row("LAZR", "Call of Duty: Modern Warfare II", "lazr", {}, Verdict::wontRun, false, true,
          false, false),
      row("AUKS", "Call of Duty", "auks", {}, Verdict::wontRun, false, true, false, false),
  };
  return table;
}

std::optional<BattlenetTitle> title(std::optional<std::string_view> code,
                                    std::optional<std::string_view> uid) {
  // Holds up to two keys, both matched against codes and install ids alike, so title("hs_beta")
  // finds the "WTCG" row.
  std::vector<std::string> keys;
  for (const auto& given : {code, uid}) {
    if (given && !given->empty()) keys.push_back(Unicode::lowercased(*given));
  }
  // Without a usable key there is nothing to compare, and the scan is spared.
  if (keys.empty()) return std::nullopt;
  for (const auto& entry : all()) {
    const std::string lowered = Unicode::lowercased(entry.code);
    // The row order outranks the key order: code "D3" with id "fenris" gives "Fen", whose row
    // stands before that of "D3".
    for (const auto& key : keys) {
      if (lowered == key) return entry;
      for (const auto& id : entry.uids) {
        if (id == key) return entry;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> program(std::string_view code, std::optional<std::string_view> name) {
  if (!name) return std::nullopt;
  // Since title also matches install ids, an id works here in place of the code.
  auto entry = title(code);
  if (!entry) return std::nullopt;
  const std::string wanted = Unicode::lowercased(*name);
  for (const auto& exe : entry->exes) {
    const auto slash = exe.rfind('/');
    // Only the part after the last slash is compared, but the whole table path is returned:
    // "sc2_x64.exe" gives "SC2_x64.exe", "diablo iii64.exe" gives "x64/Diablo III64.exe".
    const std::string_view file = slash == std::string::npos
                                      ? std::string_view(exe)
                                      : std::string_view(exe).substr(slash + 1);
    if (Unicode::lowercased(file) == wanted) return exe;
  }
  return std::nullopt;
}

bool listsProgram(std::string_view code, std::string_view program) {
  // "C:\Games\Wow.exe" becomes "Wow.exe". A path that ends in a slash leaves nothing, and the
  // answer is false.
  const auto separator = program.find_last_of("/\\");
  if (separator != std::string_view::npos) program.remove_prefix(separator + 1);
  // The namespace is spelled out because the parameter hides the function of the same name.
  return !program.empty() && BattlenetTitles::program(code, program).has_value();
}

}  // namespace ombrel::BattlenetTitles

std::size_t std::hash<ombrel::BattlenetTitle>::operator()(
    const ombrel::BattlenetTitle& title) const noexcept {
  // Takes in every member the defaulted comparison looks at; a new member belongs here too, or
  // titles that differ only in it will collide.
  return ombrel::hashing::all(title.code, title.title, title.uids, title.exes, title.verdict,
                              title.dx12Only, title.antiCheats, title.hasMacVersion,
                              title.codeVerified);
}
