// The few words of the app's texts that name things of another desktop, and the words a
// Linux desktop uses for them. Texts are mapped before they are looked up for translation,
// so the string table is keyed by the words the player reads.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrel::PlatformWords {

// Each word with its replacement, in the order they are applied.
const std::vector<std::pair<std::string_view, std::string_view>>& table();

// The text with every whole word of the table replaced; a word inside a longer word
// ("Docked") stays.
std::string linuxText(std::string_view text);

}  // namespace ombrel::PlatformWords
