// The texts of the card that says, before a game plays, what on this computer may slow it:
// the headline, the detail sentences, and which busy apps get a Quit button.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/ready_check.h"

namespace ombrel::ReadyCheckCopy {

// At or above this share of one core an app counts as busy, below it as using much memory.
inline constexpr std::int64_t busyPercent = ReadyCheck::busyCPUPercent;
// Quit buttons on one card at most.
inline constexpr std::size_t quitButtons = 2;

// "Before you play".
std::string title();
// One sentence of what stands in the game's way, then what quitting would do; empty when
// nothing does.
std::string headline(const ReadyCheck& check);
// One sentence per finding: each busy app in list order, memory, heat, then the power-saver profile.
std::vector<std::string> sentences(const ReadyCheck& check);
std::string detail(const ReadyCheck& check);
// The first two apps that can be asked to quit, in list order; an app without an identity or
// without a window that can be asked to close takes no place.
std::vector<ReadyCheck::BusyApp> quittableApps(const ReadyCheck& check);
// Memory sizes in binary units: "512 MB", "1.5 GB".
std::string memoryText(std::int64_t bytes);
// The text with its first character upper-cased, whatever script it is in.
std::string upperFirst(const std::string& text);

}  // namespace ombrel::ReadyCheckCopy
