// The words for a game that was asked to stop and has not closed yet, shared by the game
// page, the menus and their force-stop question.
#pragma once

#include <string>

namespace ombrel::StillClosingCopy {

// "Still closing…", the status tag of the game's page.
std::string status();
// The note under the page's Force Stop button.
std::string explanation(const std::string& title);
// "Force <title> to stop?"
std::string confirmTitle(const std::string& title);
std::string confirmMessage();
// "<title> is still closing"
std::string menuLine(const std::string& title);

}  // namespace ombrel::StillClosingCopy
