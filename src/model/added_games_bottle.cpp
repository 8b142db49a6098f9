// The engine a bottle's added games run with, setting the bottle up first when it isn't yet;
// the readiness check of one action outside the runner; waiting for a runner task.
#include <memory>
#include <mutex>

#include "base/error.h"
#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/bottle_gate.h"
#include "bottles/bottle_services.h"
#include "bottles/first_setup.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/task_runner.h"

namespace ombrel {

namespace {

// Set by the worker before its task ends; read on the main thread once it ended.
struct UsedEngine {
  std::mutex lock;
  std::optional<std::filesystem::path> folder;
};

}  // namespace

void AppModel::prepareEnvironment(const BottleID& bottleID, Answer<std::filesystem::path> answer) {
  prepareEnvironmentKeyed(bottleID, std::move(answer));
}

std::optional<std::string> AppModel::prepareEnvironmentKeyed(const BottleID& bottleID,
                                                             Answer<std::filesystem::path> answer) {
  assertMain();
  const Bottle bottle(bottleID);
  const bool ready = bottle.isReady();
  if (ready) {
    std::optional<std::filesystem::path> engine = Processes::runningEngine(bottleID, *running);
    if (!engine) engine = engineFolder();
    if (engine) {
      requireReady(Readiness::Play{}, [answer, engine](std::exception_ptr error) {
        if (error)
          answer(std::nullopt, error);
        else
          answer(engine, nullptr);
      });
      return std::nullopt;
    }
  }
  const std::string name = bottle.displayName();
  auto used = std::make_shared<UsedEngine>();
  TaskRunner::Options options{.kind = ActivityItem::Kind::other,
                              .cancellable = true,
                              .context = {},
                              .log = std::nullopt,
                              .launch = std::nullopt,
                              .retry = {},
                              .readiness = Readiness::Action(Readiness::SetUp{!ready}),
                              .needsEngine = true,
                              .timeline = nullptr};
  auto setUp = prepareBottle;
  const std::optional<std::string> key = runner().runTask(
      localized("Setting up %@", "An activity's title", {name}),
      ActivityItem::Scope::game("environment:" + bottleID.rawValue()),
      [bottleID, name, used, setUp](TaskRunner::Context& context) -> std::optional<TaskEnd> {
        const Bottle target(bottleID);
        // The runner falls back to the data root when it has no engine to hand over.
        if (context.engineFolder != Paths::dataRoot()) {
          std::scoped_lock guard(used->lock);
          used->folder = context.engineFolder;
        }
        const ProgressCallback progress = [&context](const std::string& message,
                                                     std::optional<double> fraction) {
          context.progress(message.empty() ? std::nullopt : std::optional(message), fraction);
        };
        // One setup of a bottle at a time, shared with the launcher's: a second request
        // waiting at the gate finds the bottle ready and runs nothing.
        BottleGate::shared()->withBottle(
            bottleID.rawValue(),
            [&] {
              if (target.isReady()) return;
              if (setUp)
                setUp(target, context.engineFolder, context.settings, progress, context.stop);
              else
                FirstSetup::prepare(target, context.engineFolder, context.settings,
                                    BottleServices::fromShared(), progress, context.stop);
            },
            context.stop);
        return TaskEnd{.title = localized("%@ is ready", "A finished activity's title", {name}),
                       .action = std::nullopt};
      },
      options);
  if (!key) {
    answer(std::nullopt, std::make_exception_ptr(OmbrelError(
                             localized("Wait for the setup that’s running to finish."))));
    return std::nullopt;
  }
  awaitTask(*key, [weak = weak_from_this(), used, answer](bool well) {
    auto model = weak.lock();
    std::optional<std::filesystem::path> folder;
    {
      std::scoped_lock guard(used->lock);
      folder = used->folder;
    }
    // The folder the task worked with, even when it fell back to an older engine.
    if (!folder && model) folder = model->engineFolder();
    if (well && model && folder) {
      answer(folder, nullptr);
      return;
    }
    // The failure already is the task's issue; the caller shows nothing more.
    answer(std::nullopt, std::make_exception_ptr(CancellationError()));
  });
  return key;
}

void AppModel::requireReady(const Readiness::Action& action, Done done) {
  assertMain();
  const std::shared_ptr<Readiness> check =
      runner().readiness ? runner().readiness : Readiness::shared();
  const Readiness::Engine engine =
      runner().engineFacts ? runner().engineFacts() : Readiness::Engine{};
  std::weak_ptr<AppModel> weak = weak_from_this();
  std::shared_ptr<MainQueue> main = setup_.main;
  spawn([weak, main, check, engine, action, done](std::stop_token stop) {
    std::optional<Readiness::Blocker> blocker;
    std::exception_ptr failed;
    try {
      blocker = check->check(action, engine, stop);
    } catch (...) {
      failed = std::current_exception();
    }
    main->post([weak, check, blocker, failed, done] {
      auto model = weak.lock();
      if (!model || failed) {
        done(failed ? failed : std::make_exception_ptr(CancellationError()));
        return;
      }
      if (!blocker) {
        done(nullptr);
        return;
      }
      const FailureDescription describe{
          .catalog = *model->ports().issues, .readiness = check.get(), .missingFiles = {}};
      const Issue issue =
          describe.describe(std::make_exception_ptr(ReadinessBlocked(*blocker)), {}, std::nullopt)
              .value_or(model->ports().issues->issue(IssueCode::unexpected, std::nullopt, {}));
      if (issue.code == IssueCode::rosettaMissing)
        model->tasks.modify([&](TaskCenter& centre) { centre.post(issue); });
      // A catalogue entry without a sentence still leaves the player the blocker's own.
      const std::string message = issue.message.empty() ? blocker->message() : issue.message;
      done(std::make_exception_ptr(OmbrelError(message, issue.code)));
    });
  });
}

void AppModel::awaitTask(const std::string& key, std::function<void(bool well)> then) {
  auto well = std::make_shared<bool>(false);
  runner().afterWork(key, [well] { *well = true; });
  runner().awaitTask(key, [well, then = std::move(then)] { then(*well); });
}

}  // namespace ombrel
