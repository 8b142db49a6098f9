// The bottle's graphics-profile text, composed from the engine's base profile: the base is
// kept line for line, its canvas lines take the bottle's canvas, each game's entries merge
// into the game's section when the base has one, and every other game gets a new section
// appended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bottles/engine_settings_compiler_service.h"
#include "core/game.h"
#include "graphics/profile_entries.h"
#include "platform/power_state.h"

namespace ombrel {

namespace EngineSettingsCompiler {

using ProfileInputs = EngineSettingsCompilerService::ProfileRequest;

std::string profileLines(const ProfileInputs& inputs);

// The section names of the header lines, in order.
std::vector<std::string> sectionNames(const std::vector<std::string>& lines);
// The body of the first section headed exactly "[name]" (after trimming), as [begin, end).
std::optional<std::pair<std::size_t, std::size_t>> sectionRange(
    std::string_view name, const std::vector<std::string>& lines);
// The key = value entries already in a section; empty when it is missing.
Entries existingEntries(std::string_view section, const std::vector<std::string>& lines);
// Replaces a line of the same key in place, or inserts after the section's last non-blank
// line, in key order. Nothing happens when the section is missing.
void merge(const Entries& entries, std::string_view section, std::vector<std::string>& lines);
// The main program, then (without "case-insensitive-config") its other spellings among the
// process names.
std::vector<std::string> gameSectionNames(const std::string& exe,
                                          const std::vector<std::string>& processNames,
                                          bool caseInsensitive);
// Not empty; no "[", "]", "=", "\", "/" or control character.
bool isSectionName(std::string_view name);

}  // namespace EngineSettingsCompiler

}  // namespace ombrel
