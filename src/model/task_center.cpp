/*
 * Keeps the activities and issues the app shows and decides whether a task may start. An item is
 * refused while an unfinished one overlaps its scope; once started it is updated by id, and
 * updates for unknown ids are ignored. A finished item stays listed with its time in finishedAt
 * until prune removes it after the linger time, while a failed one goes at once and leaves an
 * issue. The activities and finishedAt have to change together. Nothing here locks, so callers
 * must keep access in order.
 */
#include "model/task_center.h"

#include <algorithm>
#include <cmath>

#include "core/localizer.h"
#include "core/row_values.h"

namespace ombrel {

namespace {

constexpr std::string_view waitingNote = "Why a task waits: the work that runs";

}  // namespace

std::vector<ActivityItem> TaskCenter::active() const {
  std::vector<ActivityItem> result;
  for (const ActivityItem& item : activities)
    if (!item.finished) result.push_back(item);
  return result;
}

// Goes in list order, and start appends, so of several overlapping items the one started first is
// named.
std::optional<ActivityItem> TaskCenter::blocker(const ActivityItem::Scope& scope,
                                                const StoreLookup& storeOf) const {
  for (const ActivityItem& item : activities)
    if (!item.finished && item.scope.overlaps(scope, storeOf)) return item;
  return std::nullopt;
}

// The blocker is looked for before anything changes, so a refused start leaves the lists as they
// were.
TaskCenter::Start TaskCenter::start(const ActivityItem& item, const StoreLookup& storeOf) {
  if (auto blocking = blocker(item.scope, storeOf))
    return Start::blocked(*blocking, waitingText(*blocking));
  std::erase_if(activities, [&](const ActivityItem& a) { return a.id == item.id; });
  // The old time must go with the old entry, or prune would remove the new running item that has
  // the same id.
  finishedAt.erase(item.id);
  ActivityItem copy = item;
  copy.finished = false;
  activities.push_back(std::move(copy));
  // Only issues of exactly this scope are dropped; those of a merely overlapping scope stay.
  std::erase_if(issues, [&](const Issue& issue) { return issue.scope == item.scope; });
  return Start::started();
}

// A store scope is named by its store, with its own wording for a set-up; only a scope that is
// neither store nor engine shows the item's title.
std::string TaskCenter::waitingText(const ActivityItem& blocking) {
  if (const Store* store = blocking.scope.storeValue()) {
    return localized(
        blocking.isStoreSetup() ? "Waiting for %@ setup to finish." : "Waiting for %@ to finish.",
        waitingNote, {store::title(*store)});
  }
  if (blocking.scope.isEngine()) return localized("Waiting for the engine to finish.", waitingNote);
  return localized("Waiting for “%@” to finish.", waitingNote, {blocking.title});
}

namespace {
template <typename Items>
auto firstWithID(Items& items, const std::string& id) {
  return std::find_if(items.begin(), items.end(), [&](const auto& a) { return a.id == id; });
}
}  // namespace

void TaskCenter::progress(const std::string& id, std::optional<double> fraction,
                          const std::optional<std::string>& detail) {
  auto it = firstWithID(activities, id);
  if (it == activities.end()) return;
  // The fraction is replaced on each call, while a missing detail keeps the last text.
  it->fraction = RowValues::fraction(fraction);
  if (detail) it->detail = detail;
}

// Skips finished items, so a late call can't replace the action that finish has set.
void TaskCenter::setAction(const std::optional<ActivityAction>& action, const std::string& id) {
  auto it = std::find_if(activities.begin(), activities.end(),
                         [&](const ActivityItem& a) { return a.id == id && !a.finished; });
  if (it != activities.end()) it->action = action;
}

void TaskCenter::finish(const std::string& id, const std::optional<std::string>& title,
                        const std::optional<ActivityAction>& action, const Date& at) {
  auto it = firstWithID(activities, id);
  if (it == activities.end()) return;
  it->finished = true;
  it->fraction = 1.0;
  it->cancellable = false;
  if (title) it->title = *title;
  // Replaced even when none is given, unlike the title, so a button of the running task doesn't
  // outlive it.
  it->action = action;
  it->detail.reset();
  finishedAt[id] = at;
}

void TaskCenter::remove(const std::string& id) {
  std::erase_if(activities, [&](const ActivityItem& a) { return a.id == id; });
  finishedAt.erase(id);
}

void TaskCenter::fail(const std::string& id, const Issue& issue) {
  remove(id);
  post(issue);
}

// An issue with a known id is replaced in place, keeping its position and leaving no duplicate.
void TaskCenter::post(const Issue& issue) {
  auto it = firstWithID(issues, issue.id);
  if (it != issues.end())
    *it = issue;
  else
    issues.push_back(issue);
}

void TaskCenter::clearIssue(const std::string& id) {
  std::erase_if(issues, [&](const Issue& issue) { return issue.id == id; });
}

std::vector<std::string> TaskCenter::clearIssues(const ActivityItem::Scope& scope) {
  std::vector<std::string> ids;
  for (const Issue& issue : issues)
    if (issue.scope == scope) ids.push_back(issue.id);
  std::erase_if(issues, [&](const Issue& issue) { return issue.scope == scope; });
  return ids;
}

void TaskCenter::noteLateStart(const std::string& gameID, const Date& until) {
  lateStarts[gameID] = until;
}

// Rebuilds the issue's id as code, "@" and scope key, which must match how such issues are named.
// The id is returned even if no such issue was posted; without a noted late start nothing is
// cleared.
std::optional<std::string> TaskCenter::clearLateStart(const std::string& gameID) {
  if (lateStarts.erase(gameID) == 0) return std::nullopt;
  std::string id = std::string(rawValue(IssueCode::gameDidntStart)) + "@" +
                   ActivityItem::Scope::game(gameID).key();
  clearIssue(id);
  return id;
}

// Forgets the late start but, unlike clearLateStart, leaves its issue standing.
bool TaskCenter::dropLateStart(const std::string& gameID) { return lateStarts.erase(gameID) > 0; }

// A time equal to `at` is already due. The entries stay noted until cleared or dropped.
std::vector<std::string> TaskCenter::dueLateStarts(const Date& at) const {
  std::vector<std::string> due;
  for (const auto& [game, until] : lateStarts)
    if (until <= at) due.push_back(game);
  return due;  // the map keeps them in ascending text order
}

void TaskCenter::markStopping(const std::string& gameID) { stopping.insert(gameID); }

bool TaskCenter::unmarkStopping(const std::string& gameID) { return stopping.erase(gameID) > 0; }

// Tells without changing anything whether prune would remove something, so both must keep the same
// comparison.
bool TaskCenter::needsPrune(const Date& now) const {
  return std::any_of(finishedAt.begin(), finishedAt.end(),
                     [&](const auto& entry) { return now.secondsSince(entry.second) >= linger; });
}

void TaskCenter::prune(const Date& now) {
  // The ids are gathered first, because erasing from finishedAt inside the loop over it would
  // invalidate the iterator.
  std::set<std::string> gone;
  for (const auto& [id, at] : finishedAt)
    if (now.secondsSince(at) >= linger) gone.insert(id);
  if (gone.empty()) return;
  std::erase_if(activities, [&](const ActivityItem& a) { return gone.contains(a.id); });
  for (const std::string& id : gone) finishedAt.erase(id);
}

}  // namespace ombrel
