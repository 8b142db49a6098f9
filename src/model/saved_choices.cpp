// The two choices the model writes itself, the app settings and the engine choice: a write
// that fails keeps the player going and leaves one issue per choice with a retry.
#include "base/brand.h"
#include "base/log.h"
#include "base/paths.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "model/app_model.h"
#include "model/task_runner.h"

namespace ombrel {

namespace {

// An exception_ptr can't be read directly, so it is rethrown and caught here. A null pointer and
// an exception outside std::exception both end as "unknown error".
std::string description(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace

// These texts become part of the issue IDs, so they must stay distinct, or two choices would share
// one issue and one retry.
std::string AppModel::savedChoiceRawValue(SavedChoice choice) {
  switch (choice) {
    case SavedChoice::settings:
      return "settings";
    case SavedChoice::engineChoice:
      return "engine-choice";
    case SavedChoice::library:
      return "library";
    case SavedChoice::collections:
      return "collections";
    case SavedChoice::preferences:
      return "preferences";
  }
  return "settings";
}

// For the settings this gives "save-settings@app". A repeated failure gets the same ID, which is
// how its retry replaces the earlier one and how clearSaveFailure finds the issue.
std::string AppModel::issueID(SavedChoice choice) {
  return "save-" + savedChoiceRawValue(choice) + "@app";
}

// The code read from the error picks the advice alone; the issue itself carries
// IssueCode::unexpected whatever the cause. Title and detail depend on the choice, and the message
// is the detail followed by the advice. The caller posts the issue and stores the retry.
Issue AppModel::saveFailureIssue(SavedChoice choice, const std::exception_ptr& error,
                                 const std::filesystem::path& root) {
  // No code is a normal outcome here and leads to the general advice in the last branch.
  const std::optional<IssueCode> code = Readiness::issueCode(error, root);
  std::string advice;
  if (code == IssueCode::lowDiskEngine || code == IssueCode::lowDiskInstall)
    advice =
        localized("Your computer is almost full. Free some space, then try again.", "save failure");
  else if (code == IssueCode::unsupportedVolume)
    advice = localized(
        "%@ can’t write to its folder. Check that its disk is mounted for writing, "
        "then try again.",
        "save failure", {Brand::name});
  else
    advice = localized("Try again. If it happens twice, send us diagnostics from the Help menu.",
                       "save failure");
  std::string title;
  std::string detail;
  switch (choice) {
    case SavedChoice::settings:
      title = localized("Your settings weren’t saved", "save failure");
      detail = localized("The change lasts until %@ quits.", "save failure", {Brand::name});
      break;
    case SavedChoice::engineChoice:
      title = localized("Your engine choice wasn’t saved", "save failure");
      detail = localized("%@ keeps the engine it used before.", "save failure", {Brand::name});
      break;
    case SavedChoice::library:
      title = localized("Your library changes weren’t saved", "save failure");
      detail = localized("%@ keeps them and saves them as soon as it can.", "save failure",
                         {Brand::name});
      break;
    case SavedChoice::collections:
      title = localized("Your favorites and collections weren’t saved", "save failure");
      detail = localized("The change lasts until %@ quits.", "save failure", {Brand::name});
      break;
    case SavedChoice::preferences:
      title = localized("Your settings weren’t saved", "save failure");
      detail = localized("The change lasts until %@ quits.", "save failure", {Brand::name});
      break;
  }
  return Issue{.id = issueID(choice),
               .code = IssueCode::unexpected,
               .scope = ActivityItem::Scope::app(),
               .title = title,
               .message = detail + " " + advice,
               .recovery = Recovery::of(Recovery::Kind::tryAgain),
               .log = std::nullopt};
}

// Called after a successful save. It looks for the issue first, so a save with no earlier failure
// leaves tasks unmodified; when there is one, the issue and its retry go together.
void AppModel::clearSaveFailure(SavedChoice choice) {
  const std::string id = issueID(choice);
  bool found = false;
  for (const Issue& issue : tasks->issues)
    if (issue.id == id) found = true;
  if (!found) return;
  tasks.modify([&](TaskCenter& center) { center.clearIssue(id); });
  runner().retries.erase(id);
}

// Writes the settings as they are in memory when it runs. Since the retry calls this method again,
// it saves the settings of that later moment, including changes made after the failure.
void AppModel::saveSettings(const std::filesystem::path& file, const std::filesystem::path& root) {
  std::exception_ptr failure;
  try {
    // The app's folders are made just for its own settings file; another path is written as given.
    // Being inside the try, a failure to make them is reported as a failed save.
    if (file == Paths::settingsFile()) Paths::createFolders();
    settings_.get().save(file);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    clearSaveFailure(SavedChoice::settings);
    return;
  }
  Log::error("state", "settings.save-failed", {{"error", description(failure)}});
  // A demo logs the failure but shows no issue and keeps no retry.
  if (isDemo) return;
  const Issue issue = saveFailureIssue(SavedChoice::settings, failure, root);
  tasks.modify([&](TaskCenter& center) { center.post(issue); });
  // The retry holds the model weakly, so a waiting retry doesn't keep it alive, and does nothing
  // once the model is gone. A retry that fails again comes back through here and stores itself
  // under the same ID.
  runner().retries[issue.id] = [weak = weak_from_this(), file, root] {
    if (auto self = weak.lock()) self->saveSettings(file, root);
  };
}

// update returns its failure instead of throwing it, and null means the choice was written. A null
// state is ignored; clearEngineChoice puts the shared one in its place before calling.
void AppModel::saveEngineChoice(const std::shared_ptr<FeedState>& state, FeedState::Change change) {
  if (!state) return;
  const std::exception_ptr failure = state->update("engine-choice", true, change);
  if (!failure) {
    clearSaveFailure(SavedChoice::engineChoice);
    return;
  }
  // Judging the failure needs the folder above the state's own root.
  const std::filesystem::path root = state->root().parent_path();
  if (isDemo) return;
  const Issue issue = saveFailureIssue(SavedChoice::engineChoice, failure, root);
  tasks.modify([&](TaskCenter& center) { center.post(issue); });
  // This retry keeps the state alive and applies the same change again to the document, so a
  // change must give the same result when run twice and must own what it captures.
  runner().retries[issue.id] = [weak = weak_from_this(), state, change] {
    if (auto self = weak.lock()) self->saveEngineChoice(state, change);
  };
}

void AppModel::clearEngineChoice(std::shared_ptr<FeedState> state) {
  if (!state) state = FeedState::shared();
  // Both fields are reset in one update, so they share one failure and one retry.
  saveEngineChoice(state, [](FeedState::State& document) {
    document.chosenVersion = std::nullopt;
    document.pinnedOwnVersion = std::nullopt;
  });
}

}  // namespace ombrel
