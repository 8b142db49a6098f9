// The app's notifier on the desktop's notification server: words each event as its note,
// holds notes back while a game plays, drops them while the app is in front, and routes a
// click on a note to the place it is about. Main thread, but clicks arrive from the bus.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ports/notifier.h"

namespace ombrel {

class DesktopNotifications;
class MainQueue;

class DesktopNotifier final : public Notifier,
                              public std::enable_shared_from_this<DesktopNotifier> {
 public:
  struct Note {
    // "vote-came-true-<app id>" for vote news; a click is routed by it.
    std::string identifier;
    std::string title;
    std::string body;
    bool operator==(const Note&) const = default;
  };

  struct Setup {
    std::shared_ptr<DesktopNotifications> server;
    std::shared_ptr<MainQueue> main;
    // The app is in front: notes would only repeat what it shows.
    std::function<bool()> frontmost;
    // Whether the player has been offered notes (the desktop asks nothing of its own).
    std::function<bool()> permissionAsked;
    // A click on a note, on the main thread, with the note's identifier.
    std::function<void(const std::string& identifier)> opened;
  };

  static std::shared_ptr<DesktopNotifier> make(Setup setup);

  // "Your vote came true", "<title> is now Tuned in <name>[ <version>]."
  static Note note(const VoteCameTrueEvent& event);
  // The app id after "vote-came-true-" when the rest is a decimal number.
  static std::optional<std::int64_t> voteAppID(const std::string& identifier);

  void post(const VoteCameTrueEvent& event) override;
  bool wasPermissionAsked() const override;
  // While a game starts or plays, notes wait; when play ends they go out unless the app is
  // in front, where they are dropped.
  void setPlaying(bool playing);

  // The server took the note; its identifier by the server's id.
  const std::map<std::uint32_t, std::string>& delivered() const { return delivered_; }

 private:
  explicit DesktopNotifier(Setup setup) : setup_(std::move(setup)) {}
  void deliver(const Note& note);
  void clicked(std::uint32_t noteID);

  Setup setup_;
  bool playing_ = false;
  std::vector<Note> held_;
  std::vector<std::string> posted_;
  std::map<std::uint32_t, std::string> delivered_;
};

}  // namespace ombrel
