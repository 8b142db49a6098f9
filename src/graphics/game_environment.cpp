/*
 * Keeps one small text file of environment variables per program and bottle. write filters the
 * variables, checks the engine's limits and replaces the file, or removes it when nothing is left
 * to say; parse reads the same KEY=value layout back. Every path goes through fileName, so writing
 * and removing agree on which file belongs to a program.
 */
#include "graphics/game_environment.h"

#include <cstring>

#include "base/brand.h"
#include "base/data_folders.h"
#include "base/error.h"
#include "base/log.h"
#include "base/utf8.h"
#include "core/paths.h"
#include "engine/program_names.h"
#include "platform/atomic_write.h"
#include "platform/own_folder.h"

namespace ombrel::GameEnvironment {

namespace {

OmbrelError writeFailure(std::string_view exe, int number) {
  return OmbrelError("Couldn’t write the environment for " + std::string(exe) + ": " +
                     std::strerror(number) + ".");
}

}  // namespace

std::filesystem::path root() { return DataFolders::path(DataFolder::gameEnv); }

std::filesystem::path folder(const BottleID& bottle) {
  return *DataFolders::path(DataFolder::gameEnvBottle, bottle.rawValue());
}

// Lowers ASCII letters only, so Game.exe and GAME.EXE share game.exe.env; other letters keep their
// case. Gives nullopt when the name is not usable as an executable's.
std::optional<std::string> fileName(std::string_view exe) {
  std::optional<std::string> name = ProgramNames::executableName(exe);
  if (!name) return std::nullopt;
  for (char& c : *name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return *name + ".env";
}

std::optional<std::filesystem::path> fileURL(std::string_view exe, const BottleID& bottle) {
  std::optional<std::string> name = fileName(exe);
  if (!name) return std::nullopt;
  return folder(bottle) / *name;
}

Environment filtered(const Environment& environment) {
  Environment kept;
  for (const auto& [key, value] : environment) {
    if (isAllowedKey(key) && isAllowedValue(value)) kept.emplace(key, value);
  }
  return kept;
}

std::string text(const Environment& pairs) {
  // The leading # makes parse skip this line. It counts toward the size limit in write.
  std::string result =
      "# Written by " + std::string(Brand::name) + " before each Play; edits are replaced.\n";
  // std::map orders its ASCII keys by byte, which is the order the format asks for.
  for (const auto& [key, value] : pairs) result += key + "=" + value + "\n";
  return result;
}

// Gives the path written, or nullopt when no variable was left and the file was removed. An
// unusable name, an exceeded limit or a failed write throws OmbrelError.
std::optional<std::filesystem::path> write(std::string_view exe, const BottleID& bottle,
                                           const Environment& environment,
                                           AtomicWrite::Options writing) {
  std::optional<std::filesystem::path> url = fileURL(exe, bottle);
  if (!url) {
    throw OmbrelError("“" + std::string(exe) + "” can’t have its own environment file.");
  }
  const Environment kept = filtered(environment);
  // Filtering only ever drops pairs, so a differing size means some were lost. The log names the
  // keys but not their values.
  if (kept.size() != environment.size()) {
    std::string dropped;
    for (const auto& [key, value] : environment) {
      if (kept.contains(key)) continue;
      if (!dropped.empty()) dropped += ",";
      dropped += key;
    }
    Log::error("gameenv", "keys.dropped", {{"exe", std::string(exe)}, {"keys", dropped}});
  }
  if (kept.empty()) {
    // A file from an earlier launch would otherwise stay behind with variables that no longer
    // apply.
    remove(exe, bottle);
    return std::nullopt;
  }
  const std::string bytes = text(kept);
  if (bytes.size() > maxBytes) {
    throw OmbrelError("The environment for " + std::string(exe) +
                      " is larger than the engine reads (" + std::to_string(bytes.size()) +
                      " bytes).");
  }
  if (url->string().size() > maxPathBytes) {
    throw OmbrelError("The environment file path for " + std::string(exe) +
                      " is too long for the engine.");
  }
  // Made (0700) and written through the held folder: a link in place of game-env or the
  // bottle's folder is refused, never written through.
  std::error_code error;
  const std::optional<FileHandle> held =
      DataFolders::open(DataFolder::gameEnvBottle, bottle.rawValue(), OwnFile::Create::yes, error);
  if (!held) throw writeFailure(exe, error.value());
  // These two options are set whatever the caller passed; the rest of writing is kept.
  writing.access = AtomicWrite::Access::ownerOnly;
  writing.existing = AtomicWrite::Existing::replace;
  try {
    AtomicWrite::writeAt(*held, url->filename().string(), bytes, writing);
  } catch (const std::filesystem::filesystem_error& failure) {
    throw writeFailure(exe, failure.code().value());
  }
  return url;
}

// Best effort: a missing folder or file, or a failed removal, is not reported. The folder is not
// created just to delete from it.
void remove(std::string_view exe, const BottleID& bottle) {
  const std::optional<std::string> name = fileName(exe);
  if (!name) return;
  std::error_code ignored;
  if (const auto held = DataFolders::open(DataFolder::gameEnvBottle, bottle.rawValue(),
                                          OwnFile::Create::no, ignored))
    OwnFile::removeAt(*held, *name, ignored);
}

// Lines without an equals sign and keys that aren't allowed are skipped, and a repeated key keeps
// its last value.
Environment parse(std::string_view bytes) {
  const std::string text = lossyUTF8(bytes);
  Environment pairs;
  std::size_t start = 0;
  // The bound includes the size so that a last line without a newline is read; start then passes
  // the size and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    // Cuts at the first carriage return, which handles CRLF endings; anything after it on the line
    // is dropped.
    if (std::size_t cr = line.find('\r'); cr != std::string_view::npos) line = line.substr(0, cr);
    if (!line.empty() && line.front() != '#') {
      // Split at the first equals sign, so A=b=c gives the key A and the value b=c.
      if (std::size_t equals = line.find('='); equals != std::string_view::npos) {
        std::string_view key = line.substr(0, equals);
        if (isAllowedKey(key)) pairs[std::string(key)] = std::string(line.substr(equals + 1));
      }
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace ombrel::GameEnvironment
