// Texts of Windows and Unix paths, and Unix paths measured against the disk: the parts of a
// path, its last part, its canonical and resolved forms, and where a path lies inside a
// folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

// The text cut at every "\" and "/", empty parts left out, in order.
std::vector<std::string> splitPath(std::string_view text);

// The last part of splitPath(); the whole text when there is no part.
std::string lastPathPart(std::string_view text);

// A relative Windows path with "." parts dropped and each ".." taking away the part before
// it, joined with "\"; nothing when a ".." has no part to take away or nothing is left.
std::optional<std::string> normalizedRelativePath(std::string_view text);

// The path with symbolic links resolved, followed by "/"; when it can't be resolved, the
// path itself (without trailing separators) followed by "/".
std::string canonicalPath(const std::filesystem::path& path);

// The lexically standardised path with symbolic links resolved. For a path that does not
// exist, the resolved path of its nearest existing ancestor followed by the missing
// parts; the standardised path when nothing can be resolved.
std::filesystem::path resolvedPath(const std::filesystem::path& path);

// The part of `path` below `folder`, without a leading "/": first by a case-insensitive
// prefix test of the standardised paths, then of their real paths (for a path that does
// not exist, its parent's real path and its last part). Nothing when the path is not
// strictly inside the folder; the folder itself is not inside itself.
std::optional<std::string> relativePath(const std::filesystem::path& path,
                                        const std::filesystem::path& folder);

}  // namespace ombrel
