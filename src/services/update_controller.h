// The app's one update controller: it answers the updater's questions, holds scheduled checks
// and installs back while a game plays and for a grace time after the start and after play
// begins, keeps a found update waiting until the player can see it, and turns it into the
// badge the update bell shows. The player's Install, Later and Skip reach it through the app
// model. Main thread only; its waits are timed work on the main queue.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/main_queue.h"
#include "model/ports/updates.h"
#include "model/view/update_records.h"
#include "services/update_choices.h"
#include "services/update_framework.h"

namespace ombrel {

class Updates final : public UpdateController,
                      public UpdateFrameworkDelegate,
                      public std::enable_shared_from_this<Updates> {
 public:
  static constexpr const char* testChannel = "test";
  static constexpr double launchGrace = 600;
  static constexpr double playGrace = 300;
  static constexpr double recentCheckWindow = 259'200;
  static constexpr double shortestWait = 1;
  static constexpr double installingFor = 10;
  // The controller's own refusals.
  static std::string errorDomain();
  enum Refusal { held = 1, skippedVersion = 2, testVersion = 3 };

  struct CheckHold {
    enum class Kind { none, play, until };
    Kind kind = Kind::none;
    std::optional<Date> until;
    bool operator==(const CheckHold&) const = default;
  };

  struct Inputs {
    std::shared_ptr<MainQueue> main;
    std::shared_ptr<UpdateChoices> choices;
    // None, or one not configured: the updater never starts.
    std::shared_ptr<UpdateFramework> framework;
    std::function<Date()> clock = [] { return Date::now(); };
    // The running version; "?" when the build names none.
    std::string runningVersion = "?";
    // The engine feed's check by hand and its play notice.
    std::function<void()> feedCheck;
    std::function<void()> feedPlayChanged;
    // The player's test-versions choice, and a way to hear of its changes.
    std::function<bool()> testVersions = [] { return false; };
    std::function<void(std::function<void()>)> watchTestVersions;
    // A demo scene or a snapshot run: the updater never starts.
    bool presentation = false;
  };

  explicit Updates(Inputs inputs);

  // Called once the app has finished launching, with the play test.
  void start(std::function<bool()> isPlaying);
  void playChanged();

  // The player's answers, through the app model.
  void installUpdate() override;
  void remindLater() override;
  void skipUpdate() override;
  void checkForUpdates() override;

  bool checksAutomatically() const override;
  void setChecksAutomatically(bool on);
  bool downloadsAutomatically() const;
  void setDownloadsAutomatically(bool on);
  bool automaticUpdatesAllowed() const;

  // Published state; observers are told on the main thread after every change.
  const UpdateBadge& badge() const { return badge_; }
  bool isRunning() const override { return isRunning_; }
  bool canCheck() const override { return canCheck_; }
  bool isDownloaded() const { return isDownloaded_; }
  void onChange(std::function<void()> observer);

  // The updater's questions and reports.
  std::set<std::string> allowedChannels() const override { return channels_; }
  std::optional<UpdateError> mayCheck(UpdateCheckKind kind) override;
  std::optional<UpdateError> shouldProceed(const UpdateItem& item, UpdateCheckKind kind) override;
  void playerChose(const UpdateItem& item, UpdateChoice choice) override;
  bool installOnQuit(const UpdateItem& item, std::function<void()> installNow) override;
  void cycleFinished() override {}
  void aborted(const UpdateError& error) override;
  bool remindsOfScheduledUpdates() const override { return true; }
  bool updaterShowsScheduledUpdate(const UpdateItem&, bool) const override { return false; }
  void willShow(const UpdateItem& item, bool byUpdater) override;
  void gaveAttention(const UpdateItem&) override { clearWaiting(); }
  void runWillEnd() override;

  // The hold a scheduled check would meet now.
  CheckHold scheduledCheckHold() const;
  // When a held check runs, or a Later runs out; none when nothing waits.
  std::optional<Date> heldCheckDate() const { return heldCheckDate_; }
  std::optional<Date> relightDate() const { return relightDate_; }
  // The updater's last failure as a sentence for the player; the next offer clears it.
  const std::optional<std::string>& problem() const { return problem_; }

 private:
  Date now() const { return in_.clock(); }
  bool playing() const { return isPlaying_ && isPlaying_(); }
  UpdateOffer offerOf(const UpdateItem& item, bool downloaded, bool critical) const;
  void recordRelease(const UpdateItem& item);
  void applyChannels(bool testVersions);
  void dropTestOffer();
  void notePlay();
  void followPlay();
  bool holdScheduledCheck();
  void holdCheck(Date until);
  void runHeldCheck();
  void offer(UpdateOffer offer, bool isTest);
  void showWaiting();
  void clearWaiting();
  void scheduleRelight(Date at);
  void endInstalling();
  void setBadge(UpdateBadge badge);
  void setDownloaded(bool downloaded);
  void changed();
  // Runs `work` on the main queue after `seconds` unless `stop` is requested, while this
  // controller lives.
  void after(double seconds, std::stop_token stop, std::function<void(Updates&)> work);

  Inputs in_;
  UpdateBadge badge_;
  bool isRunning_ = false;
  bool canCheck_ = false;
  bool isDownloaded_ = false;
  std::optional<std::string> problem_;
  std::function<bool()> isPlaying_;
  std::optional<UpdateOffer> waiting_;
  bool waitingIsTest_ = false;
  std::function<void()> installNow_;
  std::optional<std::stop_source> relight_;
  std::optional<Date> relightDate_;
  bool checkAfterPlay_ = false;
  // Install was chosen while a game played: it runs when play ends.
  bool installAfterPlay_ = false;
  std::optional<Date> launched_;
  std::optional<Date> playStarted_;
  bool wasPlaying_ = false;
  std::optional<std::stop_source> heldCheck_;
  std::optional<Date> heldCheckDate_;
  std::set<std::string> channels_;
  bool watching_ = false;
  std::optional<bool> lastTestVersions_;
  std::vector<std::function<void()>> observers_;
};

}  // namespace ombrel
