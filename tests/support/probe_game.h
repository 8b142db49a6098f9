// A data root with one installed game of the player's own, its program outside any bottle, and
// the key its play links are signed with: what the app's process tests start a game from.
#pragma once

#include <filesystem>
#include <string>

namespace ombrel::testing {

void addProbeGame(const std::filesystem::path& dataRoot, const std::string& id,
                  const std::string& title, const std::string& linkKey);

}  // namespace ombrel::testing
