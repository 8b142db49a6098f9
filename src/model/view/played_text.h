// How long a game was played, in the words of the settings sheet's General tab and the
// report-games sheet.
#pragma once

#include <string>

namespace ombrel::PlaytimeWords {

// "Not played yet", "Under a minute", "1 minute", "N minutes", "1 hour", "N hours".
std::string playedText(double seconds);

}  // namespace ombrel::PlaytimeWords
