// A finished run in words: its measured numbers, when and how long it was played, and the
// plain-text details the last-run card copies for a support message or a forum post.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "compat/game_page_facts.h"
#include "core/mac_check.h"

namespace ombrel {

namespace LastRunPanelCopy {
inline constexpr const char* measured =
    "Measured while you played: the average, the frame rate of the slowest frames, and how many "
    "frames took over 50 ms.";
}  // namespace LastRunPanelCopy

namespace LastRunCopy {

// "62 FPS on average"; none without a frame rate.
std::optional<std::string> average(const FrameSummary& summary);
std::string hitches(std::int64_t count);
// "1% low 41" and the hitches; empty without a frame rate.
std::vector<std::string> details(const FrameSummary& summary);
std::string sentence(const std::vector<std::string>& texts);
// "62 FPS on average, 1% low 41, 3 hitches."; none without a frame rate.
std::optional<std::string> numbers(const FrameSummary& summary);
// "Played today for 2 h 5 min."; days of the time zone (the system's when empty).
std::string played(const LastRun& run, Date now, std::string_view timeZone = {});

}  // namespace LastRunCopy

namespace RunDetailsCopy {

struct Context {
  std::string game;
  std::optional<std::string> engine;
  MacCheck mac;
  std::optional<std::string> model;
  bool operator==(const Context&) const = default;
};

std::string macLine(const Context& context);
// The lines of the copied details, joined by line feeds.
std::string text(const LastRun& run, const Context& context, std::string_view timeZone = {});

}  // namespace RunDetailsCopy

}  // namespace ombrel
