#include "app/desktop_notifier.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "base/main_queue.h"
#include "platform/desktop_notifications.h"

namespace ombrel {

// The notes on their way to the server. Its worker runs only while notes wait, so a run
// without notes starts no thread.
struct DesktopNotifier::Outbox {
  std::shared_ptr<DesktopNotifications> server;
  // Guards waiting, sending and delivered.
  std::mutex lock;
  std::condition_variable settled;
  std::deque<Note> waiting;
  bool sending = false;
  std::map<std::uint32_t, std::string> delivered;

  void send(Note note, const std::shared_ptr<Outbox>& self) {
    std::scoped_lock guard(lock);
    waiting.push_back(std::move(note));
    if (sending) return;
    try {
      std::thread([self] { self->drain(); }).detach();
      sending = true;
    } catch (const std::system_error&) {
      // No thread to be had now: the note goes out with the next one.
      Log::info("notify", "worker.unavailable");
    }
  }

  void drain() {
    std::unique_lock guard(lock);
    while (!waiting.empty()) {
      const Note next = std::move(waiting.front());
      waiting.pop_front();
      guard.unlock();
      const std::optional<std::uint32_t> id = server->notify(next.title, next.body);
      guard.lock();
      if (id) delivered[*id] = next.id;
    }
    sending = false;
    settled.notify_all();
  }
};

DesktopNotifier::DesktopNotifier(Setup setup)
    : setup_(std::move(setup)), outbox_(std::make_shared<Outbox>()) {
  outbox_->server = setup_.server;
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
  outbox_->send(made, outbox_);
}

std::map<std::uint32_t, std::string> DesktopNotifier::delivered() const {
  std::scoped_lock guard(outbox_->lock);
  return outbox_->delivered;
}

void DesktopNotifier::settle() const {
  std::unique_lock guard(outbox_->lock);
  outbox_->settled.wait(guard, [&] { return !outbox_->sending; });
}

void DesktopNotifier::clicked(std::uint32_t noteID) {
  std::string identifier;
  {
    std::scoped_lock guard(outbox_->lock);
    const auto found = outbox_->delivered.find(noteID);
    // Notes of other programs share the server's signals.
    if (found == outbox_->delivered.end()) return;
    identifier = found->second;
  }
  if (setup_.opened) setup_.opened(identifier);
}

}  // namespace ombrel
