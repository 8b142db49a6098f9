/*
 * Takes path texts apart and places Unix paths against the disk. The splitting, last-part and
 * normalising functions work on text alone and treat both slashes as separators. canonicalPath(),
 * resolvedPath() and relativePath() ask realpath(3), so their answers depend on what exists at the
 * time of the call, and each has its own fallback for a path that can't be resolved.
 */
#include "base/path_text.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "base/paths.h"
#include "base/unicode.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// realpath(3); nothing when it fails.
std::optional<std::string> realPath(const fs::path& path) {
  // realpath() allocates its result when given a null buffer, so free() has to release it.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// Cuts only at "/", since a backslash is an ordinary character in a Unix name.
std::vector<std::string> slashParts(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('/', at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) parts.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// The rest of `path` below `folder`, both absolute texts, compared part by part without
// regard to case; nothing when the path is not strictly below the folder.
std::optional<std::string> restBelow(std::string_view path, std::string_view folder) {
  std::vector<std::string> pathParts = slashParts(path);
  std::vector<std::string> folderParts = slashParts(folder);
  // Comparing whole parts keeps /a/bc/x from counting as below /a/b, which a plain prefix test
  // would allow.
  if (pathParts.size() <= folderParts.size()) return std::nullopt;
  for (std::size_t i = 0; i < folderParts.size(); ++i) {
    if (!Unicode::equalIgnoringCase(pathParts[i], folderParts[i])) return std::nullopt;
  }
  std::string rest;
  for (std::size_t i = folderParts.size(); i < pathParts.size(); ++i) {
    if (!rest.empty()) rest += '/';
    rest += pathParts[i];
  }
  return rest;
}

}  // namespace

std::vector<std::string> splitPath(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The extra turn at text.size() closes a last part that no separator follows, such as "b" in
  // "a\b".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\\' || text[i] == '/') {
      if (i > start) parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string lastPathPart(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\\' || text[end - 1] == '/')) --end;
  if (end == 0) return std::string(text);
  // The search starts at the last character kept: "C:\a\" has end 4, the separator is found at 2,
  // and "a" is returned.
  std::size_t start = text.find_last_of("\\/", end - 1);
  start = start == std::string_view::npos ? 0 : start + 1;
  return std::string(text.substr(start, end - start));
}

std::optional<std::string> normalizedRelativePath(std::string_view text) {
  std::vector<std::string> kept;
  for (std::string& part : splitPath(text)) {
    if (part == ".") continue;
    if (part == "..") {
      // Checked at each step, so "a\..\..\b" is refused although a later part follows.
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
      continue;
    }
    kept.push_back(std::move(part));
  }
  if (kept.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& part : kept) {
    if (!joined.empty()) joined += '\\';
    joined += part;
  }
  return joined;
}

std::string canonicalPath(const fs::path& path) {
  if (auto resolved = realPath(path)) {
    return resolved->ends_with('/') ? *resolved : *resolved + "/";
  }
  std::string text = path.string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text == "/" ? text : text + "/";
}

fs::path resolvedPath(const fs::path& path) {
  fs::path standard = Paths::standardised(path);
  fs::path existing = standard;
  std::vector<fs::path> missing;
  while (true) {
    if (auto resolved = realPath(existing)) {
      fs::path result(*resolved);
      // The parts were gathered deepest first, so they go back in reverse: with only /a present,
      // /a/b/c gathers c, b and appends b, c.
      for (auto part = missing.rbegin(); part != missing.rend(); ++part) result /= *part;
      return result;
    }
    // Ends the climb when no name is left to drop, at the root or once a relative path is used up.
    if (!existing.has_relative_path()) return standard;
    missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
}

std::optional<std::string> relativePath(const fs::path& path, const fs::path& folder) {
  std::string pathText = Paths::standardised(path).string();
  std::string folderText = Paths::standardised(folder).string();
  // A match on the texts settles it without asking the disk, so neither path needs to exist.
  if (auto rest = restBelow(pathText, folderText)) return rest;

  auto realFolder = realPath(folder);
  if (!realFolder) return std::nullopt;
  std::optional<std::string> realItem = realPath(path);
  if (!realItem) {
    fs::path standard = Paths::standardised(path);
    auto parent = realPath(standard.parent_path());
    if (!parent) return std::nullopt;
    // Bridges one missing level only: with /link leading to /data, a missing /link/new becomes
    // /data/new.
    realItem = (fs::path(*parent) / standard.filename()).string();
  }
  return restBelow(*realItem, *realFolder);
}

}  // namespace ombrel
