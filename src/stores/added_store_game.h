// How every add-on store discovery ends: one found install becomes a discovered game started
// through the store's client, with the program names its processes are known by; plus the
// Windows-path, JSON-key and title-order helpers the discoveries share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/discovered_game.h"
#include "core/store_description.h"

namespace ombrel::AddedStoreGame {

// The install as a game: the hint programs (relative Windows paths, best first) and the
// folder's own best program give the process names. None when the folder has no program,
// unless the store is updating the install.
std::optional<DiscoveredGame> make(const StoreApp& app, const std::string& title,
                                   const std::filesystem::path& folder,
                                   const std::vector<std::string>& programs,
                                   const std::filesystem::path& bottleURL, const BottleID& bottle,
                                   std::optional<std::int64_t> sizeBytes = std::nullopt,
                                   bool updating = false);

// A relative Windows path with "." dropped and ".." applied, joined with "\"; none when it
// climbs out or nothing is left. A drive letter is an ordinary part here.
std::optional<std::string> relativeWindowsPath(std::string_view path);

// The parts of a Windows path, "." dropped, ".." taking the part before it except a drive
// root.
std::vector<std::string> windowsComponents(std::string_view path);

// The part of the path strictly below the root, parts compared without regard to case.
std::optional<std::string> windowsPath(std::string_view path, std::string_view relativeTo);

// The path is the root or lies below it; an empty root contains nothing.
bool windowsPathContains(std::string_view root, std::string_view path);

// A JSON object with every key fully lower-cased; anything else comes back as it is.
nlohmann::json lowercasedKeys(const nlohmann::json& object);

// The text value of a JSON store file: a string trimmed of spaces and tabs, none when not a
// string or blank.
std::optional<std::string> trimmedText(const nlohmann::json& value);

// The parsed JSON document of a store file's bytes, repeated keys keeping the last value as
// a plain reader does; none when it doesn't parse.
std::optional<nlohmann::json> parseStoreJSON(const std::vector<std::uint8_t>& bytes);

// By title for the player's locale without regard to case, then by id.
void sortByTitle(std::vector<DiscoveredGame>& games);

// The folder's real path lower-cased, so two spellings or a link of one folder meet.
std::string resolvedKey(const std::filesystem::path& folder);

}  // namespace ombrel::AddedStoreGame
