// What the feed scheduler shows the rest of the app: its status line, the engine-update
// activity and the engine the player selected. The app model implements the observer and
// mirrors the activity into its task list; every call comes on the main thread.
#pragma once

#include <optional>
#include <string>

#include "base/date.h"

namespace ombrel {

// The engine-update activity, under the task key "feed:engine".
struct FeedActivity {
  static constexpr const char* key = "feed:engine";

  std::string title;
  // 0 to 1 while downloading; none while installing or after a failure.
  std::optional<double> fraction;
  bool finished = false;
  bool cancellable = true;
  Date startedAt;

  bool operator==(const FeedActivity&) const = default;
};

class FeedSchedulerObserver {
 public:
  virtual ~FeedSchedulerObserver() = default;
  virtual void lineChanged(const std::string& line) = 0;
  virtual void activityChanged(const std::optional<FeedActivity>& activity) = 0;
  virtual void selectedEngineChanged(const std::optional<std::string>& version) = 0;
  // The player's notice that no newer feed index has come for too long, so updates may be
  // held back; none once a recent one is in. For the update area.
  virtual void staleIndexChanged(const std::optional<std::string>&) {}
};

}  // namespace ombrel
