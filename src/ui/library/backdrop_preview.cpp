/*
 * Turns pointer enter and leave events on covers into a delayed choice of the previewed game.
 * HoverPreviewState decides on plain data which wait an event calls for, and BackdropPreview runs
 * that wait on its single timer. When the wait ends, fire() updates the shown game and sync()
 * publishes it; clear() does so without waiting.
 */
#include "ui/library/backdrop_preview.h"

#include <stdexcept>
#include <utility>

namespace ombrel {

std::optional<HoverPreviewState::Wait> HoverPreviewState::enter(const std::string& gameID) {
  pointed = gameID;
  ++ticket;
  // Back on the shown game during the grace: the raised ticket has made the pending Back stale, so
  // the preview simply stays.
  if (shown == gameID) return std::nullopt;
  return Wait::show(gameID, ticket);
}

std::optional<HoverPreviewState::Wait> HoverPreviewState::leave(const std::string& gameID) {
  // With enter(B) before leave(A), pointed is already B. The ticket must stay untouched here,
  // since hover() compares it to detect an ignored leave.
  if (pointed != gameID) return std::nullopt;
  pointed.reset();
  ++ticket;
  if (!shown) return std::nullopt;
  return Wait::back(ticket);
}

void HoverPreviewState::fire(const Wait& wait) {
  if (const auto* show = std::get_if<Wait::Show>(&wait.value)) {
    if (show->ticket == ticket && pointed == show->gameID) shown = show->gameID;
    return;
  }
  const auto& back = std::get<Wait::Back>(wait.value);
  if (back.ticket == ticket && !pointed) shown.reset();
}

void HoverPreviewState::reset() {
  pointed.reset();
  shown.reset();
  ++ticket;
}

struct BackdropPreview::Pending {
  BackdropPreview* owner;
  HoverPreviewState::Wait wait;
};

BackdropPreview::BackdropPreview(std::unique_ptr<PreviewTimer> timer,
                                 std::chrono::milliseconds delay, std::chrono::milliseconds grace)
    : timer_(std::move(timer)), delay_(delay), grace_(grace) {
  if (!timer_) throw std::invalid_argument("The backdrop preview needs a timer for its waits.");
}

BackdropPreview::~BackdropPreview() { cancelWait(); }

void BackdropPreview::hover(const std::string& gameID, bool entered, bool enabled) {
  if (!enabled) {
    clear();
    return;
  }
  if (entered) {
    const std::optional<HoverPreviewState::Wait> wait = state_.enter(gameID);
    cancelWait();
    if (wait) schedule(*wait);
    return;
  }
  const std::uint64_t before = state_.ticket;
  const std::optional<HoverPreviewState::Wait> wait = state_.leave(gameID);
  // A late leave of another cover must not cancel the wait of the pointed one.
  if (state_.ticket == before) return;
  cancelWait();
  if (wait) schedule(*wait);
}

void BackdropPreview::clear() {
  cancelWait();
  state_.reset();
  sync();
}

void BackdropPreview::sync() {
  if (gameID_ == state_.shown) return;
  // Stored before the announcement, so a listener that reads gameID() gets the new value.
  gameID_ = state_.shown;
  changes_.announce(Field::gameID);
}

void BackdropPreview::cancelWait() {
  if (!waiting_) return;
  waiting_.reset();
  timer_->cancel();
}

void BackdropPreview::schedule(const HoverPreviewState::Wait& wait) {
  waiting_ = std::make_shared<Pending>(Pending{this, wait});
  const bool back = std::holds_alternative<HoverPreviewState::Wait::Back>(wait.value);
  // A wait that ends after it was cancelled, or after the preview went, finds nothing here.
  timer_->start(back ? grace_ : delay_, [weak = std::weak_ptr<Pending>(waiting_)] {
    const std::shared_ptr<Pending> pending = weak.lock();
    if (!pending) return;
    BackdropPreview& preview = *pending->owner;
    // Dropped before sync() tells listeners, so a wait one of them starts through hover() isn't
    // wiped afterwards; the local pointer keeps the wait's data alive for fire().
    preview.waiting_.reset();
    preview.state_.fire(pending->wait);
    preview.sync();
  });
}

}  // namespace ombrel
