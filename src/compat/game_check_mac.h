// The machine side of the game check: the facts of this computer that an answer compares a
// game with, the texts the sheet shows for them, and the players' report lines of a game
// with the day texts they use. On Linux the facts come from /proc and os-release: the system
// line names the distribution as it is, and no chip has an Apple chip family, so the line
// about players with a machine like this one stays empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/hashing.h"
#include "compat/player_reports.h"
#include "core/mac_check.h"

namespace ombrel::GameCheck {

struct MacFacts {
  // Where the live facts come from; tests hand in their own.
  struct Probe {
    std::function<std::string()> chip;
    std::function<std::uint64_t()> memoryBytes;
    // The system as it names itself ("Debian GNU/Linux 12 (bookworm)").
    std::function<std::string()> system;

    // Reads "proc/cpuinfo", "proc/meminfo" and "etc/os-release" below the root.
    static Probe live(const std::filesystem::path& root = "/");
  };

  std::string chip;
  std::int64_t memoryGB = 0;
  std::string macOS;
  std::optional<std::string> engine;

  bool operator==(const MacFacts&) const = default;

  static MacFacts fromCheck(const MacCheck& check, std::optional<std::string> engine);
  static MacFacts current(const Probe& probe, std::optional<std::string> engine);

  // The chip trimmed of blanks (line breaks stay); none when empty.
  std::optional<std::string> chipText() const;
  // The system trimmed the same way; none when empty.
  std::optional<std::string> macOSText() const;
  // The engine, or "No engine installed yet".
  std::string engineText() const;
  // Chip, memory and system joined by ", ", or a sentence saying none could be read.
  std::string summary() const;
};

// The MemTotal of a /proc/meminfo text in bytes; 0 when it has none.
std::uint64_t memoryBytes(std::string_view meminfo);

// "Great 3, Playable 1, Had problems 0."; none without answers.
std::optional<std::string> playersLine(const PlayerReportBoard::Game& game);
// "Their computers: M2 Pro (3), M1 (2)."; none when no chip has answers.
std::optional<std::string> playersMacsLine(const PlayerReportBoard::Game& game);
// The counts of the chips of this machine's family; none for "Other" or a family without
// answers.
std::optional<std::string> playersLikeThisMacLine(const PlayerReportBoard::Game& game,
                                                  std::string_view chipFamily);
// The day of the latest report, when known, and that these are players' answers.
std::optional<std::string> playersNote(const PlayerReportBoard::Game& game,
                                       std::string_view locale);

// The date in the locale's long date style, in UTC.
std::string dayText(Date date, std::string_view locale);
// A "yyyy-MM-dd" day as a day text, or the text unchanged when it is no such day.
std::string checkedDayText(std::string_view day, std::string_view locale);

}  // namespace ombrel::GameCheck

template <>
struct std::hash<ombrel::GameCheck::MacFacts> {
  std::size_t operator()(const ombrel::GameCheck::MacFacts& facts) const noexcept {
    return ombrel::hashing::all(facts.chip, facts.memoryGB, facts.macOS, facts.engine);
  }
};
