// Which issue the player sees for a failed piece of work, and the issue of the app's data
// files that were restored from their backup copy.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json_store.h"
#include "engine/readiness.h"
#include "model/ports/issue_catalog.h"

namespace ombrel {

struct FailureDescription {
  // The issue naming a game's missing Windows files, when the error and its log show them.
  using MissingFiles = std::function<std::optional<Issue>(const std::exception_ptr& error,
                                                          const IssueContext& context,
                                                          const std::optional<std::string>& log)>;

  const IssueCatalog& catalog;
  // Classifies errors that are not the app's own; none: no classification.
  const Readiness* readiness = nullptr;
  MissingFiles missingFiles;

  // None for a cancellation, which the player asked for. Otherwise the first rule that gives
  // an issue decides: missing Windows files, a readiness blocker, a file-system condition, the
  // error's own code, and `unexpected` when nothing else did.
  std::optional<Issue> describe(const std::exception_ptr& error, const IssueContext& context,
                 const std::optional<std::string>& log) const;
};

// The "restored from backup" issue naming the files by their last path component.
Issue restoredFilesIssue(const IssueCatalog& catalog,
                         const std::vector<std::filesystem::path>& paths);
// The restored-files issue when the store state learned of a file restored since last asked.
std::optional<Issue> newRestoredFilesIssue(const IssueCatalog& catalog, JSONStoreState& state);

}  // namespace ombrel
