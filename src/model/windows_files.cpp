// A game's missing Windows files: the evidence in its launch log, the issues that name them,
// the second look after a game closed at its start, and the install of the component that
// provides them.
#include "model/windows_files.h"

#include <algorithm>
#include <utility>

#include "base/enum_text.h"
#include "base/log.h"
#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/missing_libraries.h"
#include "bottles/windows_component_failure.h"
#include "bottles/windows_component_installer.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "launch/direct_launcher.h"
#include "model/task_runner.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// Two names a.dll and b.dll end the sentence with "missing: a.dll, b.dll."
std::string sentence(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return "Windows files the game needs are missing: " + joined + ".";
}

std::string spaced(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

}  // namespace

// The base is built before the member, so the sentence reads the names before they are moved away.
// Handing the moved list to the base instead would leave the message without them.
WindowsFilesMissing::WindowsFilesMissing(std::vector<std::string> names)
    : OmbrelError(sentence(names), IssueCode::windowsFileMissing), names_(std::move(names)) {}

fs::path WindowsFiles::launchLog(const Game& game) {
  return Paths::logs() / DirectLauncher::gameLogPath(game, "launch");
}

// Every name goes through the same programName as it is added, and names it gives nothing for are
// left out. The set drops repeats, such as a main program that is also listed as a process.
std::set<std::string> WindowsFiles::ownPrograms(const Game& game) {
  std::set<std::string> own;
  auto add = [&](std::string_view name) {
    if (auto program = MissingLibraries::programName(name)) own.insert(*program);
  };
  if (game.mainExe) add(*game.mainExe);
  for (const std::string& name : game.processNames) add(name);
  if (game.launch) {
    if (const auto* direct = std::get_if<DirectLaunch>(&game.launch->value)) {
      // Only the file name counts, so the program need not be where it was.
      try {
        // Working out the path may throw. The names gathered before still count then, so the
        // failure is swallowed.
        add(direct->exe.url(game.bottle, Paths::bottles()).filename().string());
      } catch (const std::exception&) {
      }
    }
  }
  return own;
}

// Missing names are needed in every case, and the evidence asked for then sets how much more the
// log must show: nothing further, some failed program, or a failed program that belongs to the
// game.
std::optional<WindowsFilesMissing> WindowsFilesMissing::check(
    const Game& game, AppModel::WindowsFilesEvidence evidence, std::int64_t budget) {
  if (!WindowsComponents::isEligible(game)) return std::nullopt;
  const MissingLibraries::Report report =
      MissingLibraries::read(WindowsFiles::launchLog(game), budget);
  if (report.names.empty()) return std::nullopt;
  switch (evidence) {
    case AppModel::WindowsFilesEvidence::named:
      break;
    case AppModel::WindowsFilesEvidence::aProgramFailed:
      if (report.failedPrograms.empty()) return std::nullopt;
      break;
    case AppModel::WindowsFilesEvidence::ownProgramFailed: {
      const std::set<std::string> own = WindowsFiles::ownPrograms(game);
      // With game.exe as the game's only program and helper.exe as the only failed one, nothing
      // matches and the start is not ended with this error.
      if (std::none_of(report.failedPrograms.begin(), report.failedPrograms.end(),
                       [&](const std::string& program) { return own.contains(program); })) {
        return std::nullopt;
      }
      break;
    }
  }
  return WindowsFilesMissing(report.names);
}

// Rethrowing lets the catch clauses sort the error by its type. No error, or one of another type,
// gives no issue, which leaves the caller free to describe it in another way.
std::optional<Issue> AppModel::windowsIssue(const std::exception_ptr& error,
                                            const IssueContext& context,
                                            const std::optional<std::string>& log) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const WindowsFilesMissing& missing) {
    return windowsFilesIssue(missing.names(), context, log);
  } catch (const WindowsComponentFailure& failure) {
    IssueContext copy = context;
    copy.componentFailure = failure.reason();
    // A component already named by the context is kept; otherwise it is looked up by the id the
    // failure carries.
    if (!copy.component)
      copy.component = WindowsComponents::component(failure.component(), windowsComponents);
    Issue issue = ports().issues->issue(IssueCode::windowsComponentFailed, std::nullopt, copy);
    issue.log = log;
    return issue;
  } catch (...) {
    return std::nullopt;
  }
}

Issue AppModel::windowsFilesIssue(const std::vector<std::string>& names,
                                  const IssueContext& context,
                                  const std::optional<std::string>& log) {
  IssueContext copy = context;
  copy.missingFiles = names;
  // A component left over from the given context is dropped, so the issue offers one only if it is
  // chosen below from these very names. Without a game id or an eligible game the issue carries no
  // offer.
  copy.component = std::nullopt;
  if (copy.gameID) {
    const Game* game = library->game(GameID{*copy.gameID});
    if (game && WindowsComponents::isEligible(*game)) {
      const Bottle bottle(game->bottle);
      // The offer is worked out from the missing names, the known components and a test of what
      // the bottle already holds. That test refers to the local bottle, so it must not be kept
      // beyond this call.
      copy.component = WindowsComponents::offer(
          names, windowsComponents,
          [&bottle](const std::string& file) { return WindowsComponents::isPresent(file, bottle); },
          componentHosts);
    }
  }
  Log::info("model", "windows-file.missing",
            {{"game", copy.gameID.value_or("")},
             {"files", spaced(names)},
             {"offer", copy.component ? std::string(rawValue(copy.component->id)) : "none"}});
  Issue issue = ports().issues->issue(IssueCode::windowsFileMissing, std::nullopt, copy);
  issue.log = log;
  return issue;
}

// Replaces the issue of a game that closed early with one naming its missing files, if the log
// names them. The log is read in a spawned task, and the model is touched again only in the posted
// step on the main thread.
void AppModel::checkWindowsFilesAfterEarlyClose(const std::string& gameID,
                                                const std::string& issueID) {
  assertMain();
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game || !WindowsComponents::isEligible(*game)) return;
  // The path is worked out now because the game pointer belongs to the library and may not last
  // until the task runs.
  const fs::path log = WindowsFiles::launchLog(*game);
  spawn([weak = weak_from_this(), main = setup_.main, log, gameID, issueID](std::stop_token stop) {
    std::vector<std::string> names =
        MissingLibraries::read(log, MissingLibraries::evidenceWindow).names;
    if (names.empty() || stop.stop_requested()) return;
    main->post([weak, names = std::move(names), gameID, issueID] {
      auto model = weak.lock();
      if (!model) return;
      const auto& issues = model->tasks->issues;
      const bool shown = std::any_of(issues.begin(), issues.end(),
                                     [&](const Issue& issue) { return issue.id == issueID; });
      const Game* idle = model->library->game(GameID{gameID});
      // Time has passed since the log was read. If the old issue is gone, the game has left the
      // library, or it is starting or running again, the finding is out of date and is dropped.
      if (!shown || !idle || model->launches->contains(gameID) || model->isRunning(gameID)) return;
      model->tasks.modify([&](TaskCenter& center) { center.clearIssue(issueID); });
      // Retries are kept under their issue's id. The old issue's retry is taken out here and
      // stored under the new one below, so trying again still works after the swap.
      std::function<void()> retry;
      auto& retries = model->runner().retries;
      if (auto found = retries.find(issueID); found != retries.end()) {
        retry = std::move(found->second);
        retries.erase(found);
      }
      IssueContext context;
      context.game = idle->title;
      context.gameID = gameID;
      const Issue issue =
          model->windowsFilesIssue(names, context, DirectLauncher::gameLogPath(*idle, "launch"));
      model->tasks.modify([&](TaskCenter& center) { center.post(issue); });
      if (retry) retries[issue.id] = std::move(retry);
    });
  });
}

void AppModel::installComponent(const std::string& component, const std::string& gameID,
                                const std::optional<std::string>& issueID) {
  assertMain();
  if (isDemo) return;
  // Text that names no known component gives no id, and the request then ends without a word.
  const std::optional<WindowsComponent::ID> id = enumFromRaw<WindowsComponent::ID>(component);
  const Game* found = library->game(GameID{gameID});
  if (!id || !found || !WindowsComponents::isEligible(*found)) return;
  // An entry is offered only when every installer of it carries the digests the download
  // must match, so nothing unchecked is ever run.
  const std::optional<WindowsComponent> entry =
      WindowsComponents::component(*id, windowsComponents);
  if (!entry || !entry->isOffered(componentHosts)) return;
  // The component goes into the game's bottle, so nothing is started while the game runs or is
  // being launched.
  if (isRunning(gameID) || launches->contains(gameID)) return;
  // The task outlasts this call, so it works on a copy and not on the library's pointer.
  const Game game = *found;

  TaskRunner::Options options{.kind = ActivityItem::Kind::other,
                              .cancellable = true,
                              .context = {},
                              .log = game.bottle.rawValue() + "-installer.log",
                              .launch = std::nullopt,
                              .retry = {},
                              .readiness = Readiness::Action{Readiness::Play{}},
                              .needsEngine = true,
                              .timeline = nullptr};
  options.context.game = game.title;
  options.context.gameID = gameID;
  options.context.component = entry;
  std::weak_ptr<AppModel> weak = weak_from_this();
  // A retry goes through all the checks again from the start. It holds the model weakly, so a
  // stored retry does not keep the model alive, and it passes no issue id.
  options.retry = [weak, component, gameID] {
    if (auto model = weak.lock()) model->installComponent(component, gameID, std::nullopt);
  };
  // Both are copied here on the main thread, so the task body need not reach into the model for
  // them.
  auto install = componentInstall;
  auto now = setup_.now;
  const auto key = runner().runTask(
      localized("Installing %@", "An activity's title", {entry->name}),
      ActivityItem::Scope::game(gameID),
      [entry = *entry, game, install, now](TaskRunner::Context& context) -> std::optional<TaskEnd> {
        // This callback refers to the task's context and is used only within the task body. The
        // one for the backup copies the context's progress function instead, because the backup
        // may still report after the task has been cancelled.
        const ProgressCallback progress = [&context](const std::string& message,
                                                     std::optional<double> fraction) {
          if (context.progress) context.progress(message, fraction);
        };
        // The game's saves first, waited for at most a minute; a late or failed backup never
        // keeps the component out.
        const ProgressCallback report = [show = context.progress](const std::string& message,
                                                                  std::optional<double> fraction) {
          if (show) show(message, fraction);
        };
        // The lock and the flag are shared with the backup's callback, which may answer after this
        // task has stopped waiting, so neither side may own them alone.
        auto waited = std::make_shared<std::pair<std::mutex, std::condition_variable_any>>();
        auto answered = std::make_shared<bool>(false);
        const std::stop_token stop = context.stop;
        // The backup is started on the main thread while the task's own thread waits below for the
        // answer.
        onMain(context.model, stop,
               [gameID = game.id, report, waited, answered, stop](AppModel& model) {
                 model.backUpSavesBefore(
                     SaveBackupReason::windowsComponents, {gameID}, std::chrono::seconds(60),
                     report,
                     [waited, answered] {
                       // The flag is set under the lock, so the waiting thread cannot test it and
                       // then miss the notification. An answer that comes before the wait begins
                       // is found by the wait's first test.
                       std::scoped_lock held(waited->first);
                       *answered = true;
                       waited->second.notify_all();
                     },
                     stop);
               });
        {
          std::unique_lock held(waited->first);
          // The wait yields false only when a stop was requested and no answer has come. The task
          // then ends as cancelled before the installer has touched anything.
          if (!waited->second.wait(held, stop, [&] { return *answered; }))
            throw CancellationError();
        }
        // An installer set on the model takes the place of the built-in one and gets the same
        // arguments.
        if (install) {
          install(entry, game, context.engineFolder, context.settings, now(), progress,
                  context.stop);
        } else {
          WindowsComponentInstaller().install(entry, game, context.engineFolder, context.settings,
                                              now(), progress, context.stop);
        }
        return TaskEnd{
            .title = localized("%@ is installed", "A finished activity's title", {entry.name}),
            .action = ActivityAction::play(game.id.rawValue)};
      },
      std::move(options));
  // The issue's old retry is dropped only once the task has been taken on. If runTask gives no
  // key, the issue keeps its retry.
  if (key && issueID) runner().retries.erase(*issueID);
}

}  // namespace ombrel
