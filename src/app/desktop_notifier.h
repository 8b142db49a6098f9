// The app's notifier on the desktop's notification server: every note passes the notes' gate
// (the player's switches, once per run, held while a game plays, dropped while the app is in
// front) and goes to the server; a click on a note is routed to the place it is about. Main
// thread, but clicks arrive from the bus, and the server is asked on a worker of the notifier's
// own, one note after another in the order posted: a server that doesn't answer holds each note
// for its whole limit, which the interface can't wait.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "model/ports/notifier.h"
#include "model/user_notes.h"

namespace ombrel {

class DesktopNotifications;
class MainQueue;
class PreferenceStore;
class UIPreferences;

class DesktopNotifier final : public Notifier,
                              public std::enable_shared_from_this<DesktopNotifier> {
 public:
  using Note = UserNotes::Note;

  struct Setup {
    std::shared_ptr<DesktopNotifications> server;
    std::shared_ptr<MainQueue> main;
    // The app is in front: notes would only repeat what it shows.
    std::function<bool()> frontmost;
    // A click on a note, on the main thread, with the note's identifier.
    std::function<void(const std::string& identifier)> opened;
    // Where "ui.notify.permissionAsked" lives; memory when none.
    std::shared_ptr<PreferenceStore> store = nullptr;
    // The three notification switches; the defaults over `store` when none.
    std::shared_ptr<UIPreferences> preferences = nullptr;
  };

  static std::shared_ptr<DesktopNotifier> make(Setup setup);

  static Note note(const VoteCameTrueEvent& event) { return UserNotes::note({event}); }
  // The app id after "vote-came-true-" when the rest is a decimal number.
  static std::optional<std::int64_t> voteAppID(const std::string& identifier) {
    return UserNotes::voteAppID(identifier);
  }

  void post(const VoteCameTrueEvent& event) override { notes_->post({event}); }
  void postEvent(const NotifierEvent& event) override { notes_->post(event); }
  bool wasPermissionAsked() const override { return notes_->permissionAsked(); }
  // While a game starts or plays, notes wait; when play ends they go out unless the app is
  // in front, where they are dropped.
  void setPlaying(bool playing) override { notes_->setPlaying(playing); }
  // The desktop asks the player nothing of its own: this only remembers that the app asked.
  void askPermissionOnce() override { notes_->askPermissionOnce(); }

  // The notes the server took so far; their identifiers by the server's ids.
  std::map<std::uint32_t, std::string> delivered() const;
  // Returns once every note posted so far has had the server's answer or been let go.
  void settle() const;

 private:
  struct Outbox;

  explicit DesktopNotifier(Setup setup);
  void deliver(const Note& note);
  void clicked(std::uint32_t noteID);

  Setup setup_;
  std::unique_ptr<UserNotes> notes_;
  // Shared with its worker, which may still wait on the server once the notifier is gone.
  std::shared_ptr<Outbox> outbox_;
};

}  // namespace ombrel
