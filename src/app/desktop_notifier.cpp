#include "app/desktop_notifier.h"

#include "base/log.h"
#include "base/main_queue.h"
#include "platform/desktop_notifications.h"

namespace ombrel {

DesktopNotifier::DesktopNotifier(Setup setup) : setup_(std::move(setup)) {
  notes_ = std::make_unique<UserNotes>(UserNotes::Setup{
      .store = setup_.store,
      .preferences = setup_.preferences,
      .isFrontmost = setup_.frontmost,
      .deliver = [this](const Note& note) { deliver(note); },
      .authorize = [] { Log::info("notify", "permission", {{"granted", true}}); },
  });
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

void DesktopNotifier::deliver(const Note& made) {
  // Without a session bus the server answers nothing, and the note is let go quietly.
  if (!setup_.server) return;
  if (auto id = setup_.server->notify(made.title, made.body)) delivered_[*id] = made.id;
}

void DesktopNotifier::clicked(std::uint32_t noteID) {
  const auto found = delivered_.find(noteID);
  // Notes of other programs share the server's signals.
  if (found == delivered_.end()) return;
  if (setup_.opened) setup_.opened(found->second);
}

}  // namespace ombrel
