// What the model hears from outside: the machine going to sleep and waking, the app
// becoming active, the update controller's badge and the feed scheduler's activity. Each
// source hands its events to the model's main queue; the model holds its handlers weakly.
#pragma once

#include <functional>
#include <optional>

#include "model/view/activity_item.h"
#include "model/view/update_records.h"

namespace ombrel {

class AppEvents {
 public:
  virtual ~AppEvents() = default;
  // Each call replaces the handler of its kind; handlers run on the main thread.
  virtual void onSleep(std::function<void(bool willSleep)> handler) = 0;
  virtual void onDidBecomeActive(std::function<void()> handler) = 0;
  virtual void onUpdateBadge(std::function<void(UpdateBadge)> handler) = 0;
  virtual void onFeedActivity(std::function<void(std::optional<ActivityItem>)> handler) = 0;
  // Whether the app is the active application.
  virtual bool isActive() const = 0;
};

// Until the shell and the system bus are wired in: never signals and counts as active.
class AppEventsStandIn : public AppEvents {
 public:
  void onSleep(std::function<void(bool)>) override {}
  void onDidBecomeActive(std::function<void()>) override {}
  void onUpdateBadge(std::function<void(UpdateBadge)>) override {}
  void onFeedActivity(std::function<void(std::optional<ActivityItem>)>) override {}
  bool isActive() const override { return true; }
};

}  // namespace ombrel
