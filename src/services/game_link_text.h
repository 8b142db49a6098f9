// The text of a play link, "ombrel://play?game=<id>&k=<key>", as the game shortcuts carry it,
// and the rules its game id follows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/game_link_id.h"

namespace ombrel::GameLinkText {

// The link for the game and key; none when the id or the key breaks its rule.
std::optional<std::string> urlString(const std::string& gameID, const std::string& key);
// Every UTF-8 byte other than A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%XX".
std::string percentEncoded(std::string_view text);

}  // namespace ombrel::GameLinkText
