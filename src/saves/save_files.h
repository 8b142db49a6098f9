// The file-system layer under save backups: what a path is without following links, whether
// a path leads to a folder inside a root (links resolved through the path fence), sorted
// subfolders, the walk under limits on depth and file count, and measuring save locations
// with their fingerprint. Nothing here throws: what can't be read counts as absent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "saves/save_values.h"

namespace ombrel::SaveFiles {

enum class Entry { missing, folder, file, link, other };
enum class Reach { folder, outside, none };

struct Info {
  std::int64_t size = 0;
  Date modified{};
  // Names the file has; a second one (a hard link) may lie outside the save folder.
  std::uint64_t links = 1;
  bool operator==(const Info&) const = default;
};

inline constexpr int maxDepth = 16;
inline constexpr std::int64_t maxFiles = 100'000;
inline constexpr std::int64_t maxLocationBytes = 2'000'000'000;

const std::set<std::string>& skippedFolders();
const std::set<std::string>& skippedExtensions();

Entry entry(const std::filesystem::path& path);
// Exact, component-wise containment: a sibling whose name differs from the root's only in
// case is another folder on Linux, so it is outside.
Reach reach(const std::filesystem::path& path, const std::filesystem::path& root);
// Real folders only without a root; with one, links to folders inside it too. Hidden names
// left out; sorted by lower-cased name.
std::vector<std::string> subfolders(const std::filesystem::path& folder,
                                    const std::optional<std::filesystem::path>& root);
// The first listed name equal to `name` ignoring case.
std::optional<std::string> child(std::string_view name, const std::filesystem::path& folder);
// Windows names ignore case: the entry named exactly, else the first listed one whose name
// differs only in case, else `name` itself.
std::string nameOnDisk(std::string_view name, const std::filesystem::path& folder);
Reach reach(const std::vector<std::string>& components, const std::filesystem::path& from,
            const std::filesystem::path& root);
std::optional<Info> info(const std::filesystem::path& path);

// A plain single component: not empty, ".", "..", and without "/" or NUL.
bool isPlainComponent(std::string_view name);

struct Walk {
  int maxDepth = SaveFiles::maxDepth;
  std::int64_t limit = SaveFiles::maxFiles;
  // Name keys of folders skipped at depth 0 only.
  std::set<std::string> skipping{};
  bool complete = true;
  std::int64_t count = 0;
};
// Visits every counted file with its path relative to `folder`; never follows a link.
void walk(const std::filesystem::path& folder, Walk& state,
          const std::function<void(const std::string&, const Info&)>& visit);
// The same below a folder held open, every folder below opened from its parent's descriptor.
void walk(const FileHandle& folder, Walk& state,
          const std::function<void(const std::string&, const Info&)>& visit);

// Measures found locations, relative to drive_c, into the scan (locations, leftOut,
// fingerprint), each reached as a backup reaches it (SaveWay, with `home` the engine's home);
// one whose way now leads outside the bottle goes to `outside` instead.
void measure(const std::vector<SaveLocation>& found, const FileHandle& driveC,
             const std::filesystem::path& home, SaveScan& scan);

std::string fingerprintLine(std::string_view location, std::string_view path, const Info& info);
std::string fingerprint(std::vector<std::string> lines);

}  // namespace ombrel::SaveFiles
