// The per-game environment file: for each game, a small text file of the environment
// variables the engine applies to that game's Windows program, in a folder per bottle
// (<data root>/game-env/<bottle>) that every process of the bottle finds through
// OMBREL_GAME_ENV_DIR. Only a fixed set of names may go in, and the file stays within what
// the engine reads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/game_environment_rules.h"
#include "core/identifiers.h"
#include "platform/atomic_write.h"

namespace ombrel::GameEnvironment {

using Environment = std::map<std::string, std::string>;

inline constexpr std::string_view directoryVariable = "OMBREL_GAME_ENV_DIR";
// Bytes of the whole file text, header included.
inline constexpr std::size_t maxBytes = 16384;
// UTF-8 bytes of the file's full path.
inline constexpr std::size_t maxPathBytes = 1023;

// <data root>/game-env
std::filesystem::path root();
// <data root>/game-env/<bottle>
std::filesystem::path folder(const BottleID& bottle);

// The program name as a Game Mode app names it, ASCII capitals lowered, then ".env";
// nullopt for a name that can't have a file (empty, a path, hidden, too long).
std::optional<std::string> fileName(std::string_view exe);
std::optional<std::filesystem::path> fileURL(std::string_view exe, const BottleID& bottle);

// The pairs whose key and value pass isAllowedKey and isAllowedValue
// (core/game_environment_rules.h); OMBREL_GAME_ENV_DIR itself is folderEnvironment()
// (bottles/bottle_environment.h).
Environment filtered(const Environment& environment);

// The header line and the pairs sorted by key, one "KEY=value" line each.
std::string text(const Environment& pairs);

// Writes the game's file from its launch environment and returns its path; nullopt when no
// pair is left to write (an older file is then deleted). Disallowed keys are logged as
// "gameenv" "keys.dropped". Throws OmbrelError for a refused name, a file over maxBytes, a
// path over maxPathBytes and a failed write (an older file stays as it was), and the file
// system's error when the folder can't be made. The file is replaced crash-safely, owner-only;
// `writing` lets a test fail or watch its steps.
std::optional<std::filesystem::path> write(std::string_view exe, const BottleID& bottle,
                                           const Environment& environment,
                                           AtomicWrite::Options writing = {});

// Deletes the game's file; does nothing for a refused name; ignores every failure.
void remove(std::string_view exe, const BottleID& bottle);

// The pairs of a file's bytes: lines cut at a carriage return, "#" comments and lines
// without "=" skipped, keys that break the key rule ignored, the later of a repeated key
// winning, invalid UTF-8 read as replacement characters.
Environment parse(std::string_view bytes);

}  // namespace ombrel::GameEnvironment
