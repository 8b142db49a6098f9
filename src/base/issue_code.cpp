/*
 * Turns exceptions into the app's issue codes and recognises cancellations. fromError() hands the
 * exception to classify(), which rethrows it to learn its type and, where that settles nothing,
 * goes on to the error nested inside, carrying along the last known file path. That path, compared
 * with the root folder, decides which code a file error gets. No result means the error has no
 * code here.
 */
#include "base/issue_code.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "base/error.h"

namespace ombrel::issue_code {

// Text that names no known code becomes `unexpected`, so the caller gets a code in any case.
IssueCode decode(std::string_view text) { return fromRaw(text).value_or(IssueCode::unexpected); }

namespace {

namespace fs = std::filesystem;

// Whether the folder's components begin the path's (or equal them).
bool isInside(const fs::path& path, const fs::path& folder) {
  auto components = [](const fs::path& whole) {
    std::vector<fs::path> parts;
    // Normalising works on the text alone: /a/b/../c becomes /a/c, the files need not exist and
    // links are not followed.
    for (const fs::path& part : whole.lexically_normal()) {
      // A trailing slash adds an empty last component, which would keep /a/b/ from matching
      // /a/b/c.
      if (!part.empty()) parts.push_back(part);
    }
    return parts;
  };
  const std::vector<fs::path> pathParts = components(path);
  const std::vector<fs::path> folderParts = components(folder);
  if (folderParts.size() > pathParts.size()) return false;
  // Whole components are compared, so /data/run does not contain /data/runtimes. The length check
  // above keeps this from reading past the path's end.
  return std::equal(folderParts.begin(), folderParts.end(), pathParts.begin());
}

bool isPosix(const std::error_code& code) {
  // On Linux both categories carry errno values, so the same switch serves either.
  return code.category() == std::generic_category() || code.category() == std::system_category();
}

// The underlying error of one that carries it (std::throw_with_nested), or nullptr.
std::exception_ptr underlying(const std::exception& error) {
  if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error)) {
    return nested->nested_ptr();
  }
  return nullptr;
}

std::optional<IssueCode> classify(const std::exception_ptr& error,
                                  const std::optional<fs::path>& inheritedPath,
                                  const std::optional<fs::path>& root) {
  try {
    std::rethrow_exception(error);
  } catch (const OmbrelError& e) {
    // The app's own error already has its code, so nothing nested in it is looked at.
    return e.code();
  } catch (const std::system_error& e) {
    std::optional<fs::path> path = inheritedPath;
    if (const auto* file = dynamic_cast<const fs::filesystem_error*>(&e);
        file != nullptr && !file->path1().empty()) {
      // The error's own path replaces the one inherited from an outer error.
      path = file->path1();
    }
    // Without a root or a path both answers are false.
    const bool insideRoot = root && path && isInside(*path, *root);
    const bool insideEngines = root && path && isInside(*path, *root / "runtimes");
    if (isPosix(e.code())) {
      switch (e.code().value()) {
        case EPERM:
        case EACCES:
        case EROFS:
          if (insideRoot) return IssueCode::unsupportedVolume;
          return std::nullopt;
        case ENOENT:
          if (insideEngines) return IssueCode::engineDamaged;
          return std::nullopt;
        case ENOSPC:
        case EDQUOT:
          // A full disk gets a code even when no path is known: it then counts as lowDiskInstall.
          return insideEngines ? IssueCode::lowDiskEngine : IssueCode::lowDiskInstall;
        default:
          break;
      }
    }
    // Linux has no error for a program of a processor type it can't run (the system's
    // EBADARCH), so no POSIX error here stands for a missing Rosetta.
    if (auto next = underlying(e)) return classify(next, path, root);
    return std::nullopt;
  } catch (const std::exception& e) {
    if (auto next = underlying(e)) return classify(next, inheritedPath, root);
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<IssueCode> fromError(const std::exception_ptr& error,
                                   const std::optional<fs::path>& root) {
  // Rethrowing a null exception_ptr is undefined, so it is answered first.
  if (!error) return std::nullopt;
  return classify(error, std::nullopt, root);
}

bool isCancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (const std::system_error& e) {
    // The comparison matches ECANCELED from the generic or the system category. Nested errors are
    // not searched.
    return e.code() == std::errc::operation_canceled;
  } catch (...) {
    return false;
  }
}

}  // namespace ombrel::issue_code
