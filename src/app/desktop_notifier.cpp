#include "app/desktop_notifier.h"

#include <algorithm>
#include <charconv>

#include "base/brand.h"
#include "base/main_queue.h"
#include "platform/desktop_notifications.h"

namespace ombrel {

namespace {
constexpr std::string_view votePrefix = "vote-came-true-";
}

std::shared_ptr<DesktopNotifier> DesktopNotifier::make(Setup setup) {
  std::shared_ptr<DesktopNotifier> notifier(new DesktopNotifier(std::move(setup)));
  if (notifier->setup_.server) {
    notifier->setup_.server->onClick([weak = std::weak_ptr<DesktopNotifier>(notifier),
                                      main = notifier->setup_.main](std::uint32_t noteID) {
      if (!main) return;
      main->post([weak, noteID] {
        if (auto self = weak.lock()) self->clicked(noteID);
      });
    });
  }
  return notifier;
}

DesktopNotifier::Note DesktopNotifier::note(const VoteCameTrueEvent& event) {
  std::string body = event.title + " is now Tuned in " + Brand::name;
  if (event.version) body += " " + *event.version;
  body += ".";
  return {std::string(votePrefix) + std::to_string(event.appID), "Your vote came true", body};
}

std::optional<std::int64_t> DesktopNotifier::voteAppID(const std::string& identifier) {
  if (identifier.size() <= votePrefix.size() || !identifier.starts_with(votePrefix))
    return std::nullopt;
  const std::string_view digits = std::string_view(identifier).substr(votePrefix.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool DesktopNotifier::wasPermissionAsked() const {
  return setup_.permissionAsked && setup_.permissionAsked();
}

void DesktopNotifier::post(const VoteCameTrueEvent& event) {
  const Note made = note(event);
  // One note per identifier for the life of the app.
  if (std::find(posted_.begin(), posted_.end(), made.identifier) != posted_.end()) return;
  posted_.push_back(made.identifier);
  if (playing_) {
    held_.push_back(made);
    return;
  }
  if (setup_.frontmost && setup_.frontmost()) return;
  deliver(made);
}

void DesktopNotifier::setPlaying(bool playing) {
  if (playing == playing_) return;
  playing_ = playing;
  if (playing_) return;
  std::vector<Note> waiting = std::move(held_);
  held_.clear();
  if (setup_.frontmost && setup_.frontmost()) return;
  for (const Note& held : waiting) deliver(held);
}

void DesktopNotifier::deliver(const Note& made) {
  if (!setup_.server) return;
  if (auto id = setup_.server->notify(made.title, made.body)) delivered_[*id] = made.identifier;
}

void DesktopNotifier::clicked(std::uint32_t noteID) {
  const auto found = delivered_.find(noteID);
  // Notes of other programs share the server's signals.
  if (found == delivered_.end()) return;
  if (setup_.opened) setup_.opened(found->second);
}

}  // namespace ombrel
