// Which load of a game's page facts may write them: each load takes a ticket, and only the
// newest ticket of a game counts, whatever order the loads finish in. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "compat/game_page_facts.h"

namespace ombrel {

namespace GamePageTickets {

// How many games' facts the model keeps.
inline constexpr std::size_t kept = 8;
// The second read after play comes this long after the first.
inline constexpr int secondReadSeconds = 5;
// Frame-summary files kept after play.
inline constexpr std::size_t frameSummariesKept = 30;

std::int64_t issue(const std::string& gameID);
bool isCurrent(std::int64_t ticket, const std::string& gameID);
// The facts of the `keeping` games with the newest tickets (a game without one counts as 0,
// ties go to the smaller id).
std::map<std::string, GamePageFacts> prune(std::map<std::string, GamePageFacts> facts,
                                           std::ptrdiff_t keeping);

}  // namespace GamePageTickets

// Deletes all but the newest `keeping` regular files of the folder, by modification time;
// links and folders are left alone.
void pruneNewest(const std::filesystem::path& folder, std::size_t keeping);

}  // namespace ombrel
