/*
 * Writes what identifies a path as JSON bytes and later finds the item from them. make() gathers
 * the facts, decode() reads them back leniently, and resolve() tries the cheap lookups before the
 * folder walk in byInode().
 */
#include "core/bookmark.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "base/json_read.h"
#include "platform/volume_identity.h"

namespace ombrel::Bookmark {

namespace fs = std::filesystem;

namespace {

std::optional<struct stat> statusOf(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status;
}

// Device and inode are compared together, since an inode number is unique only within one file
// system.
bool sameFile(const fs::path& path, const Data& data) {
  auto status = statusOf(path);
  return status && static_cast<std::uint64_t>(status->st_dev) == data.device &&
         static_cast<std::uint64_t>(status->st_ino) == data.inode;
}

std::optional<fs::path> byInode(const Data& data) {
  fs::path folder = fs::path(data.path).parent_path();
  std::error_code error;
  // Climbs to the deepest folder that still exists: for /a/b/c/game with only /a left, it goes
  // from /a/b/c over /a/b to /a. The root is its own parent, which is what the inner test catches
  // to end the climb.
  while (!folder.empty() && !fs::is_directory(folder, error)) {
    if (folder == folder.parent_path()) return std::nullopt;
    folder = folder.parent_path();
  }
  auto top = statusOf(folder);
  // On another device the stored inode number means nothing, so the walk is not started.
  if (!top || static_cast<std::uint64_t>(top->st_dev) != data.device) return std::nullopt;
  std::size_t seen = 0;
  // by-path: a folder the player chose
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  // by-path: a folder the player chose
  for (fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    // Bounds the time spent in a large tree: links count too, and entry 20,001 ends the search
    // without a result.
    if (++seen > searchLimit) return std::nullopt;
    // stat() follows links, so a link to the item would match as if it were the item itself.
    if (it->is_symlink(error)) continue;
    if (sameFile(it->path(), data)) return it->path();
    // Direct children have depth 0, so with a searchDepth of 4 folders at depth 3 are compared but
    // not entered.
    if (it.depth() + 1 >= searchDepth) it.disable_recursion_pending();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> make(const fs::path& path) {
  auto status = statusOf(path);
  if (!status) return std::nullopt;
  nlohmann::json json = {{"path", path.string()},
                         {"device", static_cast<std::uint64_t>(status->st_dev)},
                         {"inode", static_cast<std::uint64_t>(status->st_ino)}};
  const auto& volumes = *VolumeIdentity::shared();
  if (auto uuid = volumes.uuid(path)) {
    // The UUID and the relative path are stored together or not at all, as resolve() needs both.
    if (auto mount = volumes.mountPoint(path)) {
      json["uuid"] = *uuid;
      json["relative"] = path.lexically_relative(*mount).string();
    }
  }
  const std::string text = json.dump();
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::optional<Data> decode(const std::vector<std::uint8_t>& bytes) {
  auto parsed =
      JSONRead::object(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // Only the path is required. Other fields that are absent or of the wrong type keep their
  // defaults, so one bad field doesn't lose the bookmark.
  if (!parsed) return std::nullopt;
  const nlohmann::json& json = *parsed;
  auto path = json.find("path");
  if (path == json.end() || !path->is_string()) return std::nullopt;
  Data data;
  data.path = path->get<std::string>();
  if (auto u = json.find("uuid"); u != json.end() && u->is_string())
    data.uuid = u->get<std::string>();
  if (auto r = json.find("relative"); r != json.end() && r->is_string()) {
    data.relative = r->get<std::string>();
  }
  if (auto d = json.find("device"); d != json.end() && d->is_number_unsigned()) {
    data.device = d->get<std::uint64_t>();
  }
  if (auto i = json.find("inode"); i != json.end() && i->is_number_unsigned()) {
    data.inode = i->get<std::uint64_t>();
  }
  return data;
}

std::optional<fs::path> resolve(const std::vector<std::uint8_t>& bytes) {
  auto data = decode(bytes);
  if (!data) return std::nullopt;
  std::error_code error;
  if (fs::exists(data->path, error)) return fs::path(data->path);
  if (data->uuid && data->relative) {
    // Joining with an absolute path would drop the mount, and lexically_relative() yields an empty
    // path when it finds no relation, so both are turned down below.
    const fs::path relative(*data->relative);
    // A relative part that climbs out of the mount is no bookmark of ours.
    const bool contained = !relative.is_absolute() && !relative.empty() &&
                           std::none_of(relative.begin(), relative.end(),
                                        [](const fs::path& part) { return part == ".."; });
    if (contained) {
      if (auto mount = VolumeIdentity::shared()->mountOf(*data->uuid)) {
        const fs::path moved = *mount / relative;
        if (fs::exists(moved, error)) return moved;
      }
    }
  }
  // Inode 0 is the default decode() leaves when none was stored, so there is nothing to search
  // for.
  if (data->inode != 0) return byInode(*data);
  return std::nullopt;
}

}  // namespace ombrel::Bookmark
