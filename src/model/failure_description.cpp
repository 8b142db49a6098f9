/*
 * Turns a caught exception into the issue to show by rethrowing it and letting its type choose the
 * branch. Each branch completes a copy of the caller's context, asks the catalog for the issue and
 * attaches the log. A cancellation yields no issue, and an error that no branch settles ends as
 * `unexpected`. The restored-files functions build their issue from paths alone.
 */
#include "model/failure_description.h"

#include "base/error.h"
#include "base/issue_code.h"

namespace ombrel {
namespace {

Issue withLog(Issue issue, const std::optional<std::string>& log) {
  if (log) issue.log = log;
  return issue;
}

}  // namespace

std::optional<Issue> FailureDescription::describe(const std::exception_ptr& error,
                                                  const IssueContext& context,
                                                  const std::optional<std::string>& log) const {
  if (issue_code::isCancellation(error)) return std::nullopt;
  // The hook is optional, and calling an empty `std::function` would throw.
  if (missingFiles) {
    if (auto issue = missingFiles(error, context, log)) return *issue;
  }
  try {
    // Rethrowing a null pointer is undefined, so a null error skips the handlers and reaches the
    // last line.
    if (error) std::rethrow_exception(error);
  } catch (const ReadinessBlocked& blocked) {
    const Readiness::Blocker& blocker = blocked.blocker();
    IssueContext facts = context;
    // The blocker's figures replace the caller's here, since they are the ones the check failed
    // on.
    facts.freeBytes = blocker.freeBytes;
    facts.neededBytes = blocker.neededBytes;
    facts.minimumMacOS = blocker.minimumMacOS;
    facts.currentMacOS = blocker.currentMacOS;
    return withLog(catalog.issue(blocker.code, std::nullopt, facts), log);
  } catch (const OmbrelError& own) {
    // The app's own errors carry their code; no classification overrides it.
    if (!issue_code::isCancellation(error)) {
      const IssueCode code = own.code().value_or(IssueCode::unexpected);
      IssueContext facts = context;
      // The raw message is shown just for the two codes that say little by themselves, and a
      // detail from the caller wins.
      if (!facts.detail && (code == IssueCode::unexpected || code == IssueCode::stepTimedOut))
        facts.detail = own.what();
      return withLog(catalog.issue(code, std::nullopt, facts), log);
    }
  } catch (const std::exception& other) {
    if (readiness) {
      if (auto blocker = readiness->blocker(error)) {
        IssueContext facts = context;
        // Unlike with `ReadinessBlocked`, the caller's figures are kept and the blocker fills only
        // the gaps.
        if (!facts.freeBytes) facts.freeBytes = blocker->freeBytes;
        if (!facts.minimumMacOS) facts.minimumMacOS = blocker->minimumMacOS;
        if (!facts.currentMacOS) facts.currentMacOS = blocker->currentMacOS;
        return withLog(catalog.issue(blocker->code, std::nullopt, facts), log);
      }
    }
    if (!issue_code::isCancellation(error)) {
      const IssueCode code = issue_code::fromError(error).value_or(IssueCode::unexpected);
      IssueContext facts = context;
      if (!facts.detail && (code == IssueCode::unexpected || code == IssueCode::stepTimedOut))
        facts.detail = other.what();
      return withLog(catalog.issue(code, std::nullopt, facts), log);
    }
  } catch (...) {
  }
  return withLog(catalog.issue(IssueCode::unexpected, std::nullopt, context), log);
}

Issue restoredFilesIssue(const IssueCatalog& catalog,
                         const std::vector<std::filesystem::path>& paths) {
  IssueContext context;
  for (const auto& path : paths) context.restoredFiles.push_back(path.filename().string());
  return catalog.issue(IssueCode::restoredFromBackup, std::nullopt, context);
}

std::optional<Issue> newRestoredFilesIssue(const IssueCatalog& catalog, JSONStoreState& state) {
  // No value means nothing new was restored, so no issue is made.
  auto paths = state.newlyRestored();
  if (!paths) return std::nullopt;
  return restoredFilesIssue(catalog, *paths);
}

}  // namespace ombrel
