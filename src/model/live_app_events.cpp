/*
 * Turns reports from the sleep source, the shell, the feed scheduler and the update controller
 * into calls of one stored handler per kind of event, on the main thread. Sleep reports alone come
 * from another thread and hop through the main queue; the other reports must already be on the
 * main thread. The badge has two writers, the update offer and the feed notice, and each keeps the
 * other's part.
 */
#include "model/live_app_events.h"

#include <utility>

namespace ombrel {

LiveAppEvents::LiveAppEvents(std::shared_ptr<MainQueue> main, std::shared_ptr<SleepSource> sleep)
    : main_(std::move(main)), sleep_(std::move(sleep)) {}

std::shared_ptr<LiveAppEvents> LiveAppEvents::make(std::shared_ptr<MainQueue> main,
                                                   std::shared_ptr<SleepSource> sleep) {
  // The source is started here and not in the constructor, because the weak pointer its callback
  // needs exists only once a shared_ptr owns the object.
  std::shared_ptr<LiveAppEvents> events(new LiveAppEvents(std::move(main), std::move(sleep)));
  if (events->sleep_) {
    // The source reports on its own thread; the report hops to the main thread and is
    // dropped there once the events are gone.
    std::weak_ptr<LiveAppEvents> weak = events;
    std::weak_ptr<MainQueue> queue = events->main_;
    events->sleep_->start([weak, queue](bool willSleep) {
      if (auto target = queue.lock()) {
        target->post([weak, willSleep] {
          if (auto self = weak.lock()) self->slept(willSleep);
        });
      }
    });
  }
  return events;
}

LiveAppEvents::~LiveAppEvents() {
  // The source is shared and may outlive this object, so its reports are ended explicitly.
  if (sleep_) sleep_->stop();
}

void LiveAppEvents::onSleep(std::function<void(bool)> handler) {
  sleepHandler_ = std::move(handler);
}

void LiveAppEvents::onDidBecomeActive(std::function<void()> handler) {
  activeHandler_ = std::move(handler);
}

void LiveAppEvents::setActive(bool active) {
  assertMain(*main_);
  // Only a change to active calls the handler. As the state starts active, a first report of true
  // is silent, while false and then true calls it once.
  if (active == active_) return;
  active_ = active;
  if (active && activeHandler_) activeHandler_();
}

// Until the update controller announces an offer the badge is none but for the feed's notice.
void LiveAppEvents::onUpdateBadge(std::function<void(UpdateBadge)> handler) {
  badgeHandler_ = std::move(handler);
  // A handler set after a badge arrived is told of it at once, so the order of setup does not
  // matter.
  if (badgeHandler_ && badge_ != UpdateBadge::none()) badgeHandler_(badge_);
}

void LiveAppEvents::updateBadgeChanged(UpdateBadge badge) {
  if (main_) assertMain(*main_);
  // Done before the comparison, so a badge that differs from the stored one only in its notice
  // counts as unchanged.
  badge.feedNotice = badge_.feedNotice;
  if (badge == badge_) return;
  badge_ = std::move(badge);
  if (auto handler = badgeHandler_) handler(badge_);
}

void LiveAppEvents::staleIndexChanged(const std::optional<std::string>& notice) {
  if (main_) assertMain(*main_);
  if (badge_.feedNotice == notice) return;
  badge_.feedNotice = notice;
  if (auto handler = badgeHandler_) handler(badge_);
}

void LiveAppEvents::onFeedActivity(std::function<void(std::optional<ActivityItem>)> handler) {
  feedHandler_ = std::move(handler);
}

void LiveAppEvents::slept(bool willSleep) {
  assertMain(*main_);
  // A copy, so a handler that replaces itself keeps running.
  if (auto handler = sleepHandler_) handler(willSleep);
}

void LiveAppEvents::activityChanged(const std::optional<FeedActivity>& activity) {
  if (main_) assertMain(*main_);
  // Activity is not stored: a report that finds no handler is dropped, and a handler set later
  // first hears of the next one.
  auto handler = feedHandler_;
  if (!handler) return;
  if (activity) {
    handler(activityItem(*activity));
  } else {
    handler(std::nullopt);
  }
}

ActivityItem LiveAppEvents::activityItem(const FeedActivity& activity) {
  ActivityItem item;
  // The same id for every report, so successive reports update one row.
  item.id = FeedActivity::key;
  item.scope = ActivityItem::Scope::engine();
  item.title = activity.title;
  item.detail = std::nullopt;
  item.fraction = activity.fraction;
  item.cancellable = activity.cancellable;
  item.startedAt = activity.startedAt;
  item.action = std::nullopt;
  item.finished = activity.finished;
  item.kind = ActivityItem::Kind::other;
  return item;
}

}  // namespace ombrel
