// The model's events from the running system: sleep and wake from the platform's sleep
// source, the app's activation as the shell reports it, and the feed scheduler's engine
// activity and stale-index notice, which this object receives as the scheduler's observer.
// The update badge's offer comes from the app's update controller, with the feed's notice
// beside it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/main_queue.h"
#include "feed/feed_activity.h"
#include "model/ports/app_events.h"
#include "model/view/activity_item.h"
#include "platform/login_sleep.h"

namespace ombrel {

class LiveAppEvents final : public AppEvents,
                            public FeedSchedulerObserver,
                            public std::enable_shared_from_this<LiveAppEvents> {
 public:
  // Starts listening to the sleep source; its reports reach the sleep handler on `main`.
  static std::shared_ptr<LiveAppEvents> make(std::shared_ptr<MainQueue> main,
                                             std::shared_ptr<SleepSource> sleep);
  ~LiveAppEvents() override;

  // Handlers are set and called on the main thread.
  void onSleep(std::function<void(bool willSleep)> handler) override;
  void onDidBecomeActive(std::function<void()> handler) override;
  void onUpdateBadge(std::function<void(UpdateBadge)> handler) override;
  void onFeedActivity(std::function<void(std::optional<ActivityItem>)> handler) override;
  bool isActive() const override { return active_; }
  // What the shell reports, on the main thread: becoming active tells the handler.
  void setActive(bool active);

  // The scheduler calls these on the main thread. Only the activity concerns the model; the
  // line and the selected engine are read by the settings panes from the scheduler itself.
  void lineChanged(const std::string&) override {}
  void activityChanged(const std::optional<FeedActivity>& activity) override;
  void selectedEngineChanged(const std::optional<std::string>&) override {}
  // The stale-index sentence rides on the update badge, so the update area shows or clears it.
  void staleIndexChanged(const std::optional<std::string>& notice) override;
  // The update controller's badge, on the main thread; the feed's notice stays beside it.
  void updateBadgeChanged(UpdateBadge badge);

  // The task-list row of the engine-update activity: engine scope, no detail and no action.
  static ActivityItem activityItem(const FeedActivity& activity);

 private:
  LiveAppEvents(std::shared_ptr<MainQueue> main, std::shared_ptr<SleepSource> sleep);
  void slept(bool willSleep);

  std::shared_ptr<MainQueue> main_;
  std::shared_ptr<SleepSource> sleep_;
  std::function<void(bool)> sleepHandler_;
  std::function<void()> activeHandler_;
  // Active until the shell says otherwise.
  bool active_ = true;
  std::function<void(std::optional<ActivityItem>)> feedHandler_;
  std::function<void(UpdateBadge)> badgeHandler_;
  UpdateBadge badge_;
};

}  // namespace ombrel
