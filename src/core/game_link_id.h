// The rule a game id follows to be carried by a play link (and so by a game shortcut).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ombrel::GameLinkText {

// The id when it is not empty, at most 256 UTF-8 bytes, valid UTF-8 and free of control and
// white-space characters.
std::optional<std::string> validGameID(std::string_view id);
bool hasControlOrSpace(std::string_view text);

}  // namespace ombrel::GameLinkText
