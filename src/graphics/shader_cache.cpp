/*
 * Locates a game's shader cache, measures what it holds, removes the Metal caches of given
 * programs and words the errors of a clear. ShaderCache::summary joins three sources: the engine's
 * own JSON summary, the disk space under "shaders" and a count of recipe files. The folder walks
 * open each level through the folder already held, so a link is not followed out of the cache. A
 * folder that can't be opened adds nothing to the figures instead of raising an error.
 */
#include "graphics/shader_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "base/json_read.h"
#include "base/own_folders.h"
#include "base/whole_file.h"
#include "core/game.h"
#include "core/paths.h"
#include "engine/program_names.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"
#include "platform/system_facts.h"
#include "platform/user_folders.h"

namespace ombrel {

namespace fs = std::filesystem;

std::string title(ShaderCacheSize size) {
  switch (size) {
    case ShaderCacheSize::automatic:
      return "Automatic";
    case ShaderCacheSize::gb2:
      return "2 GB";
    case ShaderCacheSize::gb4:
      return "4 GB";
    case ShaderCacheSize::gb8:
      return "8 GB";
    case ShaderCacheSize::gb16:
      return "16 GB";
    case ShaderCacheSize::unlimited:
      break;
  }
  return "No limit";
}

namespace OwnPipelineCache {

namespace {
// The engine writes a few numbers; anything much larger is no summary.
constexpr std::uint64_t maxSummaryBytes = 1024 * 1024;
}  // namespace

std::map<std::string, std::string> environment(const fs::path& cacheFolder, ShaderCacheSize size) {
  return {
      {std::string(folderVariable), (cacheFolder / "pipelines").string()},
      {std::string(budgetVariable), std::to_string(budgetMB(size, SystemFacts::physicalMemory()))}};
}

std::optional<Summary> summary(const fs::path& pipelines) {
  std::optional<std::string> bytes =
      readWholeFileText(pipelines / std::string(summaryFile), maxSummaryBytes);
  if (!bytes) return std::nullopt;
  nlohmann::json json;
  try {
    json = JSONRead::parse(*bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The format text is checked before a number is read, so JSON from some other source is not
  // shown as cache figures.
  if (!json.is_object() || JSONRead::text(JSONRead::member(json, "format")) != format) {
    return std::nullopt;
  }
  // A number as a 64-bit integer (a fraction is cut off), none when it is no number.
  const auto number = [&](std::string_view key) -> std::optional<std::int64_t> {
    const nlohmann::json& value = JSONRead::member(json, key);
    if (value.is_number_integer()) {
      // An unsigned value above INT64_MAX would turn negative when converted, and count would then
      // report 0.
      if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) return INT64_MAX;
      return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
      const double real = value.get<double>();
      // Only NaN differs from itself. Casting NaN or a number beyond the 64-bit range to an
      // integer is undefined, so NaN gives none and the limits just inside that range clamp the
      // rest.
      if (!(real == real)) return std::nullopt;
      if (real >= 9.2e18) return INT64_MAX;
      if (real <= -9.2e18) return INT64_MIN;
      return static_cast<std::int64_t>(real);
    }
    return std::nullopt;
  };
  // A missing, non-numeric or negative value becomes 0, and 3.9 becomes 3.
  const auto count = [&](std::string_view key) {
    return std::max<std::int64_t>(0, number(key).value_or(0));
  };
  Summary result;
  result.learned = count("learned");
  result.ready = count("ready");
  result.bytes = count("bytes");
  // Unlike the counts, this stays empty when the key is missing, so "not reported" can be told
  // from 0.
  if (std::optional<std::int64_t> compiled = number("compiled_bytes")) {
    result.compiledBytes = std::max<std::int64_t>(0, *compiled);
  }
  const nlohmann::json& lastUsed = JSONRead::member(json, "last_used");
  // A time below 1, such as 0, leaves the date empty instead of showing one at the start of 1970.
  if (lastUsed.is_number() && lastUsed.get<double>() >= 1) {
    result.lastUsed = Date::fromUnixSeconds(lastUsed.get<double>());
  }
  return result;
}

}  // namespace OwnPipelineCache

namespace ShaderCache {

namespace {

std::int64_t allocated(const FileHandle& folder, const std::string& name) {
  struct stat info {};
  // A link is measured as itself, not as its target. An item that has vanished since the listing
  // counts 0.
  if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  // st_blocks counts units of 512 bytes, so this is the space taken on disk: a sparse file counts
  // less than its length, a tiny file usually more.
  return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// Far deeper than any cache the graphics layer writes.
constexpr int deepestFolder = 64;

// Everything below the held folder, walked through held folders without following a link.
std::int64_t sizeBelow(const FileHandle& folder, int depth) {
  std::int64_t total = 0;
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(folder)) {
    std::int64_t size = allocated(folder, entry.name);
    // At the depth limit a folder still counts its own blocks but is not entered, which bounds the
    // recursion and the number of folders held open. The same happens when a folder can't be
    // opened.
    if (entry.kind == OwnFile::FolderEntry::Kind::folder && depth < deepestFolder) {
      std::error_code error;
      if (const std::optional<FileHandle> inner = OwnFile::openFolderAt(folder, entry.name, error))
        size = std::min(INT64_MAX - size, sizeBelow(*inner, depth + 1)) + size;
    }
    // Sums stop at INT64_MAX, because signed overflow is undefined.
    total = total > INT64_MAX - size ? INT64_MAX : total + size;
  }
  return total;
}

std::optional<int> posixCode(const std::exception& error) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    const std::error_code& code = system->code();
    // Only these two categories carry errno values; the same number in another category means
    // something else, so the search goes on to the nested exception.
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
      return code.value();
    }
  }
  try {
    // This does nothing when no exception is nested, and the function then ends in nullopt. A
    // nested one is searched in the same way, down the whole chain.
    std::rethrow_if_nested(error);
  } catch (const std::exception& underlying) {
    return posixCode(underlying);
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

fs::path folder(const Game& game, const EngineFeatures& features) {
  // All three conditions must hold for a Steam game to leave the shared cache; with Game Mode on
  // but an engine without gameEnv it stays in the bottle's.
  if (game.store && !(*game.store == Store::steam && features.contains(EngineFeature::gameEnv) &&
                      game.settings.gameMode)) {
    return Paths::storeCache(game.bottle);
  }
  return Paths::game(game.id.rawValue) / "cache";
}

bool differsFromBottleCache(const fs::path& folder, const Game& game) {
  // Both sides are standardised so that two spellings of one path don't count as different
  // folders.
  return Paths::standardised(folder) != Paths::standardised(Paths::storeCache(game.bottle));
}

Summary summary(const fs::path& cacheFolder) {
  Summary result;
  result.pipelineCache = OwnPipelineCache::summary(cacheFolder / "pipelines");
  result.translatedBytes = folderSize(cacheFolder / "shaders");
  // Listed through held folders: a link in place of the cache or of one of its folders counts
  // nothing of what it points at.
  std::error_code error;
  const std::optional<FileHandle> pipelines =
      Paths::ownFolder(cacheFolder / "pipelines", OwnFile::Create::no, error);
  // The two fields filled above are still returned when there is no "pipelines" folder to list.
  if (!pipelines) return result;
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(*pipelines)) {
    if (entry.kind != OwnFile::FolderEntry::Kind::folder) continue;
    // Recipes sit one level down, in the "recipes" folder of each subfolder. They are counted by
    // file name alone and not opened.
    const std::optional<FileHandle> recipes = OwnFile::openFolderWithin(
        *pipelines, fs::path(entry.name) / "recipes", OwnFile::Create::no, error);
    if (!recipes) continue;
    for (const OwnFile::FolderEntry& recipe : OwnFile::entries(*recipes))
      if (recipe.name.ends_with(".json")) ++result.learnedPipelines;
  }
  return result;
}

Summary summary(Store store) { return summary(Paths::storeCache(BottleID(store))); }

std::int64_t folderSize(const fs::path& folder) {
  std::error_code error;
  const std::optional<FileHandle> held = Paths::ownFolder(folder, OwnFile::Create::no, error);
  // The total covers what lies below the folder, without the folder's own blocks.
  return held ? sizeBelow(*held, 0) : 0;
}

std::optional<fs::path> userCachesFolder() {
  if (const char* own = std::getenv("OMBREL_USER_CACHES"); own && own[0] == '/') {
    return Paths::standardised(own);
  }
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    return Paths::standardised(xdg);
  }
  const fs::path home = UserFolders::shared()->home();
  // With an empty home the result would be the relative path ".cache", which depends on the
  // working directory.
  if (home.empty()) return std::nullopt;
  return home / ".cache";
}

void clearMetalCaches(const std::vector<std::string>& owners) {
  const std::optional<fs::path> caches = userCachesFolder();
  if (!caches) return;
  for (const std::string& owner : owners) {
    // The name becomes part of a path that is deleted with everything in it, so "..", or a name
    // with a slash, must not lead outside the caches folder.
    if (owner.empty() || owner.find('/') != std::string::npos || owner.front() == '.') continue;
    std::error_code ignored;
    // The overload with an error code doesn't throw for a file error, so one folder that can't be
    // removed doesn't keep the rest from being tried.
    fs::remove_all(*caches / owner / "com.apple.metal", ignored);  // by-path: the system's folders
  }
}

std::vector<std::string> metalCacheOwners(const std::vector<std::string>& programs) {
  std::vector<std::string> owners;
  std::set<std::string> seen;
  for (const std::string& program : programs) {
    std::string identifier = ProgramNames::identifier(program);
    // Programs that share an identifier give one owner, in the order of first appearance. The set
    // keeps its own copy, so the string can be moved afterwards.
    if (seen.insert(identifier).second) owners.push_back(std::move(identifier));
  }
  return owners;
}

bool isOutOfSpace(const std::exception& error) {
  const std::optional<int> code = posixCode(error);
  return code && (*code == ENOSPC || *code == EDQUOT);
}

OmbrelError clearError(const std::exception& error) {
  // An OmbrelError already has its wording and is passed on unchanged.
  if (const auto* own = dynamic_cast<const OmbrelError*>(&error)) return *own;
  if (std::optional<int> code = posixCode(error)) {
    std::string text = std::strerror(*code);
    // The system's text goes in mid-sentence, so a leading capital is lowered by the ASCII
    // distance of 32: "No space left on device" begins with "no" after the colon.
    if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z') {
      text.front() = static_cast<char>(text.front() + 32);
    }
    return OmbrelError("The shaders couldn’t be cleared: " + text + ".");
  }
  return OmbrelError("The shaders couldn’t be cleared.");
}

}  // namespace ShaderCache

}  // namespace ombrel
