// The few words of the app's texts that name things of another desktop, and the words a
// Linux desktop uses for them. A text is mapped where it is written, before it is looked up
// for translation and before any value (a game's title, a device's name) goes into it, so the
// string table is keyed by the words the player reads and no title is ever reworded.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrel::PlatformWords {

// Each word with its replacement, in the order they are applied.
const std::vector<std::pair<std::string_view, std::string_view>>& table();

// The text with every whole word of the table replaced; a word inside a longer word
// ("Docked") stays. A replacement that opens the text starts with a capital.
std::string linuxText(std::string_view text);

}  // namespace ombrel::PlatformWords
