// The texts the folder steps and the bring-over step share about a folder the player chose.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/adding/add_game_flow.h"

namespace ombrel::BringFolderCopy {

std::string title(const std::optional<AddGameFlow::ChosenFolder>& folder);
std::string nothingFound(const std::optional<AddGameFlow::ChosenFolder>& folder);
// The look stopped early; the games need the Epic Games Store.
std::vector<std::string> notes(const AddGameFlow::ChosenFolder& folder);
std::string stoppedEarly();
std::string needsEpicStore();
std::string otherWayHint();

}  // namespace ombrel::BringFolderCopy
