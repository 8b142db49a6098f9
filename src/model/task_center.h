// What the app is busy with and what went wrong: the activities and issues the interface
// shows, when each activity finished, games still awaited after a late start and games the
// player asked to stop. Two pieces of work whose scopes overlap never run together: a start
// that would overlap running work is refused with a ready-made waiting text.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/date.h"
#include "model/view/activity_item.h"
#include "model/view/issue.h"

namespace ombrel {

struct TaskCenter {
  // How long a finished activity stays listed.
  static constexpr double linger = 5.0;

  struct Start {
    // Absent: started.
    std::optional<ActivityItem> blockedBy;
    std::string message;

    static Start started() { return {}; }
    static Start blocked(ActivityItem by, std::string message) {
      return {std::move(by), std::move(message)};
    }
    bool isStarted() const { return !blockedBy; }
    bool operator==(const Start&) const = default;
  };

  std::vector<ActivityItem> activities;
  std::vector<Issue> issues;
  std::map<std::string, Date> finishedAt;
  std::map<std::string, Date> lateStarts;
  std::set<std::string> stopping;

  using StoreLookup = ActivityItem::Scope::StoreLookup;

  std::vector<ActivityItem> active() const;
  std::optional<ActivityItem> blocker(const ActivityItem::Scope& scope,
                                      const StoreLookup& storeOf) const;
  Start start(const ActivityItem& item, const StoreLookup& storeOf);
  static std::string waitingText(const ActivityItem& blocking);

  void progress(const std::string& id, std::optional<double> fraction,
                const std::optional<std::string>& detail);
  void setAction(const std::optional<ActivityAction>& action, const std::string& id);
  void finish(const std::string& id, const std::optional<std::string>& title,
              const std::optional<ActivityAction>& action, const Date& at);
  void remove(const std::string& id);
  void fail(const std::string& id, const Issue& issue);
  void post(const Issue& issue);
  void clearIssue(const std::string& id);
  std::vector<std::string> clearIssues(const ActivityItem::Scope& scope);

  void noteLateStart(const std::string& gameID, const Date& until);
  std::optional<std::string> clearLateStart(const std::string& gameID);
  bool dropLateStart(const std::string& gameID);
  std::vector<std::string> dueLateStarts(const Date& at) const;

  void markStopping(const std::string& gameID);
  bool unmarkStopping(const std::string& gameID);

  bool needsPrune(const Date& now) const;
  void prune(const Date& now);

  // "launch:<game id>", the works key of a game's start.
  static std::string launchKey(const std::string& gameID) { return "launch:" + gameID; }

  bool operator==(const TaskCenter&) const = default;
};

}  // namespace ombrel
