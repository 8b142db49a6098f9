/*
 * Rewrites the client's JSON configuration so that "HardwareAcceleration" under "Client" is the
 * string "false". The Bottle overload of apply points the other one at the bottle's users folder,
 * where it lists the users and looks for their configuration files. Files that exist go through
 * edited, which returns new bytes or nothing; the default contents are used only when no user has
 * a file. A failed write is caught per file, so the returned list holds just the files that were
 * written.
 */
#include "stores/battlenet_config.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "base/json_read.h"
#include "base/log.h"
#include "base/whole_file.h"
#include "bottles/bottle.h"
#include "graphics/overwatch_settings.h"
#include "platform/atomic_write.h"

namespace ombrel::BattlenetConfig {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string lowered(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Compared in lower case with the system folder names. A folder whose status can't be read counts
// as no user.
bool isUser(const fs::path& folder, const std::string& name) {
  if (name.starts_with(".")) return false;
  const auto& skipped = OverwatchSettings::systemUserFolders();
  if (std::ranges::find(skipped, lowered(name)) != skipped.end()) return false;
  std::error_code error;
  return fs::is_directory(folder / name, error);
}

std::optional<std::string> readFile(const fs::path& file) {
  return readWholeFileText(file, readCap);
}

}  // namespace

std::optional<json> parse(std::string_view bytes) {
  // Only the view is shortened, but edited writes the parsed object back, so a rewritten file
  // loses its mark.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return JSONRead::object(bytes);
}

bool isAccelerationOff(const json& object) {
  if (!object.is_object()) return false;
  auto client = object.find("Client");
  if (client == object.end() || !client->is_object()) return false;
  auto value = client->find("HardwareAcceleration");
  // Only the string counts: a boolean false is not "off" here, and edited replaces it with the
  // string.
  return value != client->end() && value->is_string() && value->get<std::string>() == "false";
}

bool isAccelerationOff(std::string_view bytes) {
  auto object = parse(bytes);
  return object && isAccelerationOff(*object);
}

std::optional<std::string> edited(std::string_view bytes) {
  auto object = parse(bytes);
  if (!object || isAccelerationOff(*object)) return std::nullopt;
  // Other members of an existing "Client" are kept; one that is missing or no object is replaced
  // by a fresh object.
  json client = json::object();
  if (auto found = object->find("Client"); found != object->end() && found->is_object()) {
    client = *found;
  }
  client["HardwareAcceleration"] = "false";
  (*object)["Client"] = std::move(client);
  // dump throws on a string that isn't valid UTF-8; the file is then left as it is.
  try {
    return object->dump(4) + "\n";
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

std::vector<fs::path> apply(const fs::path& usersFolder) {
  std::vector<std::string> names;
  std::error_code error;
  // by-path: Wine's tree inside a bottle
  for (fs::directory_iterator it(usersFolder, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::ranges::sort(names);
  std::vector<fs::path> candidates;
  for (const auto& name : names) {
    if (isUser(usersFolder, name)) candidates.push_back(usersFolder / name / relativePath);
  }
  std::vector<fs::path> existing;
  for (const auto& candidate : candidates) {
    std::error_code ignored;
    // symlink_status doesn't follow links, so a dangling link counts as existing and keeps the
    // default file from being made.
    if (fs::exists(fs::symlink_status(candidate, ignored))) existing.push_back(candidate);
  }

  std::vector<fs::path> written;
  if (!existing.empty()) {
    for (const auto& file : existing) {
      auto bytes = readFile(file);
      if (!bytes) continue;
      if (auto replacement = edited(*bytes)) {
        try {
          // The player's own file stays beside the new one.
          fs::path backup = file;
          backup += backupSuffix;
          // The backup comes first: if it throws, the player's file is not replaced.
          AtomicWrite::write(backup, *bytes);  // by-path: Wine's tree inside a bottle
          AtomicWrite::write(file, *replacement);  // by-path: Wine's tree inside a bottle
          written.push_back(file);
        } catch (const std::exception&) {
        }
      } else if (!isAccelerationOff(std::string_view(*bytes))) {
        // edited returns nothing for two reasons; the harmless one, already off, was ruled out by
        // the test above.
        Log::info("launch", "battlenet.config-unreadable");
      }
    }
  } else if (candidates.size() == 1) {
    // Reached with exactly one user and no file at all. With several users and no file, nothing is
    // made for any of them.
    const auto& file = candidates.front();
    try {
      fs::create_directories(file.parent_path());  // by-path: Wine's tree inside a bottle
      // by-path: Wine's tree inside a bottle
      AtomicWrite::write(file, defaultContents, {.existing = AtomicWrite::Existing::refuse});
      written.push_back(file);
    } catch (const std::exception&) {
      Log::info("launch", "battlenet.config-not-made");
    }
  }
  if (!written.empty()) {
    Log::info("launch", "battlenet.hardware-acceleration-off",
              {{"files", static_cast<std::int64_t>(written.size())}});
  }
  return written;
}

std::vector<fs::path> apply(const Bottle& bottle) {
  return apply(bottle.prefix() / "drive_c/users");
}

}  // namespace ombrel::BattlenetConfig
