// The name the add-game sheet offers for a chosen installer or folder: one made at once from
// the file name, and the installer's own product name when it doesn't read like an installer's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ombrel::TitleSuggestion {

// A clean title from a file or folder name; a folder is marked by its trailing slash. An
// installer's word at a word's end goes ("GameNameSetup.exe" gives "GameName").
std::string suggestedTitle(const std::filesystem::path& url);

// The "ProductName" of the installer's version resource; reads the file.
std::optional<std::string> productName(const std::filesystem::path& installer);

// The product name as a title, unless it is too short or names an installer or its tool.
std::optional<std::string> titleFromProductName(const std::optional<std::string>& name);

}  // namespace ombrel::TitleSuggestion
