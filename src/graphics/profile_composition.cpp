/*
 * Composes the text of a graphics profile from a base text and the settings of a list of games.
 * The base becomes a vector of lines that the steps change in place; for each game, entries are
 * merged into the section the base has for its program, or new sections are appended. Merging can
 * insert lines and shift what follows, so sections are looked up by name for each step and no
 * range is kept between them. The order of games and merges matters: the first game to reach a
 * section settles it, and a later merge replaces what an earlier one wrote for the same key.
 */
#include "graphics/profile_composition.h"

#include <algorithm>

#include "base/blanks.h"
#include "base/unicode.h"
#include "bottles/bottle_environment.h"
#include "bottles/graphics_profile_files.h"
#include "core/game.h"
#include "graphics/metalfx_upscaling.h"
#include "graphics/program_tests.h"

namespace ombrel::EngineSettingsCompiler {

namespace {

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      return lines;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The length test rules out "[]", which has no name.
bool isHeader(std::string_view line) {
  const std::string_view text = trimmedOf(line);
  return text.size() > 2 && text.front() == '[' && text.back() == ']';
}

std::string entryLine(const std::string& key, const std::string& value) {
  return key + " = " + value;
}

}  // namespace

// Blanks inside the brackets stay part of the name, so that sectionRange can rebuild the same
// header from it.
std::vector<std::string> sectionNames(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    if (!isHeader(line)) continue;
    const std::string_view text = trimmedOf(line);
    names.emplace_back(text.substr(1, text.size() - 2));
  }
  return names;
}

// The range is half open and leaves out the header: a header at 3 with the next at 7 gives {4, 7},
// and an empty section gives two equal numbers. The comparison respects case, so callers that
// ignore case must pass the spelling found in the lines.
std::optional<std::pair<std::size_t, std::size_t>> sectionRange(
    std::string_view name, const std::vector<std::string>& lines) {
  const std::string header = "[" + std::string(name) + "]";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trimmedOf(lines[i]) != header) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !trimmedOf(lines[end]).starts_with("[")) ++end;
    return std::make_pair(i + 1, end);
  }
  return std::nullopt;
}

// The first "=" after any leading ones divides key from value, so "a = b=c" gives "b=c" for a.
// When a key is repeated, its last line counts.
Entries existingEntries(std::string_view section, const std::vector<std::string>& lines) {
  Entries entries;
  const auto range = sectionRange(section, lines);
  if (!range) return entries;
  for (std::size_t i = range->first; i < range->second; ++i) {
    std::string_view line = lines[i];
    if (line.find('=') == std::string_view::npos || trimmedOf(line).starts_with("#")) continue;
    while (!line.empty() && line.front() == '=') line.remove_prefix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key.empty() || value.empty()) continue;
    entries[std::string(trimmedOf(key))] = std::string(trimmedOf(value));
  }
  return entries;
}

// Replacing a line leaves the count unchanged, so the range holds throughout the loop; new lines
// are collected and inserted in one go at the end. Without such a section nothing happens.
void merge(const Entries& entries, std::string_view section, std::vector<std::string>& lines) {
  const auto range = sectionRange(section, lines);
  if (!range) return;
  std::vector<std::string> inserted;
  for (const auto& [key, value] : entries) {
    bool replaced = false;
    for (std::size_t i = range->first; i < range->second; ++i) {
      if (keyOfLine(lines[i]) == key) {
        lines[i] = entryLine(key, value);
        replaced = true;
        break;
      }
    }
    if (!replaced) inserted.push_back(entryLine(key, value));
  }
  if (inserted.empty()) return;
  std::size_t at = range->first;
  // For a range of {4, 7} with 4 and 5 filled and 6 blank, the new lines go in at 6, ahead of the
  // blank line before the next header.
  for (std::size_t i = range->first; i < range->second; ++i) {
    if (!trimmedOf(lines[i]).empty()) at = i + 1;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
}

// The name is written between brackets on a line of its own: a bracket or a line break in it would
// end the header early or spill into further lines.
bool isSectionName(std::string_view name) {
  return !name.empty() && name.find_first_of("[]=\\/") == std::string_view::npos &&
         !Unicode::hasControlCharacters(name);
}

// An engine that respects case needs a section for each spelling of the program. With exe
// "Game.exe" and the processes "game.exe" and "launcher.exe", the result is "Game.exe" and
// "game.exe". The caller checks exe itself with isSectionName.
std::vector<std::string> gameSectionNames(const std::string& exe,
                                          const std::vector<std::string>& processNames,
                                          bool caseInsensitive) {
  std::vector<std::string> names = {exe};
  if (caseInsensitive) return names;
  for (const std::string& name : processNames) {
    if (name == exe || !Unicode::equalIgnoringCase(name, exe)) continue;
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    if (isSectionName(name)) names.push_back(name);
  }
  return names;
}

std::string profileLines(const ProfileInputs& inputs) {
  const Fit fit = inputs.fit ? inputs.fit : Fit(identityFit);
  std::vector<std::string> lines = splitLines(inputs.base);
  // Covers canvas lines in any section of the base, before the games are handled, so a game's own
  // size can still replace them below.
  for (std::string& line : lines) {
    const std::string key = keyOfLine(line);
    if (key == "dxgi.fullscreenCanvasWidth") {
      line = entryLine(key, std::to_string(inputs.canvasWidth));
    } else if (key == "dxgi.fullscreenCanvasHeight") {
      line = entryLine(key, std::to_string(inputs.canvasHeight));
    }
  }
  const bool ignoreCase = inputs.features.contains(EngineFeature::caseInsensitiveConfig);
  const auto same = [ignoreCase](std::string_view a, std::string_view b) {
    return ignoreCase ? Unicode::equalIgnoringCase(a, b) : a == b;
  };
  // Taken before anything is appended, so sections added for a game are never mistaken for the
  // base's; the handled list catches those.
  const std::vector<std::string> baseSections = sectionNames(lines);
  std::vector<std::string> handled;
  const auto isHandled = [&](std::string_view name) {
    return std::any_of(handled.begin(), handled.end(),
                       [&](const std::string& done) { return same(done, name); });
  };

  for (const Game& game : inputs.games) {
    // A copy, so switches turned off below affect this text and not the game's stored settings.
    EffectiveSettings settings = game.settings;
    // Games that share a main program also share its section, so the whole list is consulted: one
    // of them without the upscaling keeps it off for the others.
    if (settings.metalfxDLSS && !MetalFXUpscaling::isActive(game, inputs.games, inputs.features)) {
      settings.metalfxDLSS = false;
    }
    if (settings.frameGeneration && !noKnownAntiCheat(game)) settings.frameGeneration = false;
    if (!game.mainExe || !isSectionName(*game.mainExe)) continue;
    const std::string& exe = *game.mainExe;

    auto base = std::find_if(baseSections.begin(), baseSections.end(),
                             [&](const std::string& name) { return same(name, exe); });
    if (base != baseSections.end()) {
      const std::string& section = *base;
      if (isHandled(section)) continue;
      handled.push_back(section);
      // A snapshot from before the merges below: the later tests on it ask what the base itself
      // held.
      const Entries existing = existingEntries(section, lines);
      const StringMap& defaults =
          game.profile ? game.profile->defaults.dxmt : GameSettings::Defaults().dxmt;
      const bool mergeAll = game.profile && game.profile->engineSection == "merge";
      const Entries player = playerEntries(settings.dxmt);
      Entries kept;
      for (const auto& [key, value] : player) {
        const auto inBase = existing.find(key);
        const auto inDefaults = defaults.find(key);
        // A value equal to the default isn't taken as the player's choice against the base. If the
        // base has 60 and the default is 0, a player's 0 leaves 60 in place, while 30 replaces it.
        // Keys the base lacks are kept, and a "merge" profile keeps all of them.
        if (mergeAll || inBase == existing.end() ||
            !((inDefaults != defaults.end() && inDefaults->second == value) ||
              inBase->second == value)) {
          kept.emplace(key, value);
        }
      }
      if (inputs.includeDefaults) {
        Entries missing;
        // Checked against player and not kept, so a key the player has set never gets a default
        // here.
        for (const auto& [key, value] : defaultEntries()) {
          if (!existing.contains(key) && !player.contains(key)) missing.emplace(key, value);
        }
        if (!missing.empty()) merge(missing, section, lines);
      }
      std::optional<std::int64_t> profileFrameRate;
      // The limit that will stand in the section: the player's when it was kept, otherwise the
      // base's.
      if (auto it = kept.find("d3d11.preferredMaxFrameRate"); it != kept.end()) {
        profileFrameRate = decimalInteger(it->second);
      } else if (auto found = existing.find("d3d11.preferredMaxFrameRate");
                 found != existing.end()) {
        profileFrameRate = decimalInteger(found->second);
      }
      if (!kept.empty()) merge(kept, section, lines);
      Entries timing =
          timingEntries(settings, profileFrameRate, inputs.power.onBattery, inputs.features);
      // Without a usable size from the player or any upscaling entries, the canvas lines keep the
      // size written at the start.
      if (existing.contains("dxgi.fullscreenCanvasWidth")) {
        const bool playerSize = settings.canvasSize && canvasSize(*settings.canvasSize);
        const bool upscaled = !upscalingEntries(settings.upscaling, inputs.features).empty();
        if (playerSize || upscaled) {
          const Resolution size =
              canvas(settings, inputs.canvasWidth, inputs.canvasHeight, inputs.features, fit);
          timing["dxgi.fullscreenCanvasWidth"] = std::to_string(size.width);
          timing["dxgi.fullscreenCanvasHeight"] = std::to_string(size.height);
        }
      }
      // Merged last, so the timing and canvas values win over kept entries with the same key.
      if (!timing.empty()) merge(timing, section, lines);
      continue;
    }

    const Entries entries =
        sectionEntries(settings, inputs.canvasWidth, inputs.canvasHeight, inputs.power.onBattery,
                       inputs.features, inputs.includeDefaults, fit);
    for (const std::string& name : gameSectionNames(exe, game.processNames, ignoreCase)) {
      // A second game with the same program adds nothing; the first one's entries stand.
      if (isHandled(name)) continue;
      handled.push_back(name);
      lines.emplace_back();
      lines.push_back("[" + name + "]");
      for (const auto& [key, value] : entries) lines.push_back(entryLine(key, value));
    }
  }

  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\n";
    text += lines[i];
  }
  return text;
}

}  // namespace ombrel::EngineSettingsCompiler
