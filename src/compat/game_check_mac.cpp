/*
 * Gathers facts about this computer and words them, together with the players' reports, for the
 * game check. A Probe holds the functions that read the chip, memory and system; current calls
 * them and stores the results. What can't be read becomes empty text or 0, and the text methods
 * leave it out. The player functions count and sort what the board holds and return nothing when
 * there is no report to show.
 */
#include "compat/game_check_mac.h"

#include <algorithm>
#include <charconv>

#include "base/day_formatters.h"
#include "base/whole_file.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "platform/system_facts.h"

namespace ombrel::GameCheck {

namespace fs = std::filesystem;

namespace {

// The small system files read here are a few kilobytes; anything larger is not theirs.
// (cpuinfo grows with the cores: about 1.5 KB each).
constexpr std::uint64_t systemFileLimit = 8 * 1024 * 1024;

// A file that can't be read becomes empty text, so its readers need no failure path; memoryBytes,
// for one, then gives 0.
std::string systemFile(const fs::path& file) {
  return readWholeFileText(file, systemFileLimit).value_or(std::string());
}

// Blanks only: spaces and tabs, not line breaks.
std::string trimmedBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// All three counts are written, zeros included, with each title before its number. No full stop is
// added, because the callers place this inside different sentences.
std::string counts(std::int64_t great, std::int64_t playable, std::int64_t problems) {
  const std::string separator = localized(", ");
  return RunVerdicts::title(RunVerdict::great) + " " + std::to_string(great) + separator +
         RunVerdicts::title(RunVerdict::playable) + " " + std::to_string(playable) + separator +
         RunVerdicts::title(RunVerdict::problems) + " " + std::to_string(problems);
}

}  // namespace

// Reads nothing yet; the files are opened when the functions are called. root is captured by copy
// because the functions outlive this call. The paths have no leading slash, since joining an
// absolute path would discard root.
MacFacts::Probe MacFacts::Probe::live(const fs::path& root) {
  Probe probe;
  probe.chip = [root] { return SystemFacts::cpuBrand(systemFile(root / "proc/cpuinfo")); };
  // Qualified because the Probe member of the same name hides the free function.
  probe.memoryBytes = [root] { return GameCheck::memoryBytes(systemFile(root / "proc/meminfo")); };
  probe.system = [root] { return SystemFacts::distribution(systemFile(root / "etc/os-release")); };
  return probe;
}

MacFacts MacFacts::fromCheck(const MacCheck& check, std::optional<std::string> engine) {
  return MacFacts{check.chip, check.memoryGB, check.macOS, std::move(engine)};
}

// A function that isn't set is skipped. Memory then stays 0, which summary and the memory check in
// forProfile both take as unknown.
MacFacts MacFacts::current(const Probe& probe, std::optional<std::string> engine) {
  MacFacts facts;
  facts.chip = probe.chip ? probe.chip() : std::string();
  facts.memoryGB = probe.memoryBytes ? MacCheckProbe::gigabytes(probe.memoryBytes()) : 0;
  // Despite the field's name, the live probe supplies the Linux distribution.
  facts.macOS = probe.system ? probe.system() : std::string();
  facts.engine = std::move(engine);
  return facts;
}

std::optional<std::string> MacFacts::chipText() const {
  std::string text = trimmedBlanks(chip);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> MacFacts::macOSText() const {
  std::string text = trimmedBlanks(macOS);
  if (text.empty()) return std::nullopt;
  return text;
}

std::string MacFacts::engineText() const {
  // An empty engine name counts as no engine.
  if (engine && !engine->empty()) return *engine;
  return localized("No engine installed yet");
}

std::string MacFacts::summary() const {
  std::vector<std::string> parts;
  if (auto text = chipText()) parts.push_back(*text);
  if (memoryGB > 0) parts.push_back(localized("%@ GB memory", "", {std::to_string(memoryGB)}));
  if (auto text = macOSText()) parts.push_back(*text);
  // Shown only when chip, memory and system are all unknown; the engine is not part of this line.
  if (parts.empty()) return localized("Couldn’t read this computer’s details.");
  const std::string separator = localized(", ");
  std::string joined;
  for (const auto& part : parts) {
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return joined;
}

// Finds the MemTotal line and turns its kilobytes into bytes: "MemTotal: 16384 kB" gives 16384 *
// 1024 = 16777216. A missing line, a missing number or an overflow gives 0.
std::uint64_t memoryBytes(std::string_view meminfo) {
  std::size_t start = 0;
  while (start < meminfo.size()) {
    std::size_t end = meminfo.find('\n', start);
    if (end == std::string_view::npos) end = meminfo.size();
    std::string_view line = meminfo.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with("MemTotal:")) continue;
    // Nine is the length of "MemTotal:". The blanks after it must go too, because from_chars
    // doesn't skip them; it stops by itself before " kB".
    line.remove_prefix(9);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::uint64_t kilobytes = 0;
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), kilobytes);
    if (error != std::errc() || rest == line.data()) return 0;
    // Checked before multiplying, as the product would otherwise wrap around to a wrong small
    // size.
    if (kilobytes > UINT64_MAX / 1024) return 0;
    return kilobytes * 1024;
  }
  return 0;
}

std::optional<std::string> playersLine(const PlayerReportBoard::Game& game) {
  if (game.total() < 1) return std::nullopt;
  return counts(game.great, game.playable, game.problems) + ".";
}

std::optional<std::string> playersMacsLine(const PlayerReportBoard::Game& game) {
  std::vector<PlayerReportBoard::Chip> chips;
  for (const auto& chip : game.chips) {
    if (chip.total() > 0) chips.push_back(chip);
  }
  if (chips.empty()) return std::nullopt;
  // Most reports first, then by name, so equal counts don't depend on the board's order. A with 3,
  // B with 7 and C with 3 are listed as B (7), A (3), C (3).
  std::stable_sort(chips.begin(), chips.end(), [](const auto& a, const auto& b) {
    if (a.total() != b.total()) return a.total() > b.total();
    return a.chip < b.chip;
  });
  const std::string separator = localized(", ");
  std::string list;
  for (const auto& chip : chips) {
    if (!list.empty()) list += separator;
    list += chip.chip + " (" + std::to_string(chip.total()) + ")";
  }
  return localized("Their computers: %@.", "", {list});
}

std::optional<std::string> playersLikeThisMacLine(const PlayerReportBoard::Game& game,
                                                  std::string_view chipFamily) {
  // "Other" names no particular processor, so no line is made even if the board has a chip by that
  // name.
  if (chipFamily == "Other") return std::nullopt;
  const auto found = std::find_if(game.chips.begin(), game.chips.end(),
                                  [&](const auto& chip) { return chip.chip == chipFamily; });
  if (found == game.chips.end() || found->total() < 1) return std::nullopt;
  return localized(
      "On computers with an %@: %@.", "",
      {std::string(chipFamily), counts(found->great, found->playable, found->problems)});
}

std::optional<std::string> playersNote(const PlayerReportBoard::Game& game,
                                       std::string_view locale) {
  std::vector<std::string> sentences;
  // A time below 1 means no date is known; the second sentence is still given.
  if (game.last >= 1) {
    sentences.push_back(
        localized("Latest report %@.", "", {dayText(Date::fromUnixSeconds(game.last), locale)}));
  }
  sentences.push_back(localized("Their answers, not our measurements."));
  return Phrase::joinSentences(sentences);
}

std::string dayText(Date date, std::string_view locale) {
  // Fixed to UTC, so the same moment shows the same day in any time zone.
  return DayFormatters::longDate(date, locale, "UTC");
}

std::string checkedDayText(std::string_view day, std::string_view locale) {
  if (auto date = DayFormatters::parseDay(day)) return dayText(*date, locale);
  // A day that can't be parsed is shown as it was written.
  return std::string(day);
}

}  // namespace ombrel::GameCheck
