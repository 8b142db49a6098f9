// A run report sent on as a prepared e-mail to the support address or as a new public issue
// on the tracker, each link kept below its length limit. Every field is scrubbed of the
// player's home folder, names and secrets first, and percent-encoded, so no report text can add
// a header or a query item.
#pragma once

#include <optional>
#include <string>

#include "base/redaction.h"
#include "core/game_item.h"
#include "model/ports/run_reports.h"

namespace ombrel::RunReportLinks {

inline constexpr std::size_t noteLimit = 600;
inline constexpr std::size_t mailLimit = 2000;
inline constexpr std::size_t issueLimit = 4000;
// The tracker the issue link goes to.
inline constexpr std::string_view trackerBase = "https://github.com";

// Whole characters from the start while their UTF-8 bytes stay within the limit.
std::string utf8Prefix(const std::string& text, std::size_t limit);
// On one line, trimmed, cut to the limit with "…" when cut.
std::string oneLine(const std::string& text, std::size_t limit);
bool isRepository(const std::string& text);
std::string playedText(const RunReport& report);
std::string settingsText(const RunContext& context);
std::string conditionsLine(const RunContext& context);
std::string supportStatusText(const GameItem::Support& support);

// The report's texts with the player's private data masked, as both links carry them.
RunReport scrubbed(const RunReport& report, const Redaction& redaction);

std::optional<std::string> mailURL(const RunReport& report, const std::string& label,
                                   const Redaction& redaction = Redaction::current());
std::optional<std::string> issueURL(const RunReport& report,
                                    const std::optional<std::string>& repo,
                                    const Redaction& redaction = Redaction::current());

}  // namespace ombrel::RunReportLinks
