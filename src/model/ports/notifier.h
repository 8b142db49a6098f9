// The app's notifier: notes for the player outside the app. The events it takes, and the port
// the model and the app shell hand them to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/store.h"

namespace ombrel {

struct VoteCameTrueEvent {
  std::int64_t appID = 0;
  std::string title;
  std::optional<std::string> version;
  bool operator==(const VoteCameTrueEvent&) const = default;
};

struct NotifierEvent {
  struct StoreReady {
    Store store;
    // The player opened the store himself, so its window is there to sign in.
    bool opened = false;
    bool operator==(const StoreReady&) const = default;
  };
  struct SetupNeedsYou {
    Store store;
    bool operator==(const SetupNeedsYou&) const = default;
  };
  struct GameInstalled {
    std::string gameID;
    std::string title;
    std::optional<Store> store;
    bool operator==(const GameInstalled&) const = default;
  };
  struct Imported {
    std::string gameID;
    std::string title;
    // Where the game was brought over from.
    std::string source;
    // The store client still has to locate it.
    bool locate = false;
    bool operator==(const Imported&) const = default;
  };
  struct TaskFailed {
    std::string activityID;
    std::string task;
    bool operator==(const TaskFailed&) const = default;
  };
  struct UpdateReady {
    std::string version;
    bool downloaded = false;
    bool operator==(const UpdateReady&) const = default;
  };
  std::variant<StoreReady, SetupNeedsYou, GameInstalled, Imported, TaskFailed, UpdateReady,
               VoteCameTrueEvent>
      value;
  bool operator==(const NotifierEvent&) const = default;

  // Store-ready and vote news wait until the player was asked about notifications.
  bool isMinor() const {
    return std::holds_alternative<StoreReady>(value) ||
           std::holds_alternative<VoteCameTrueEvent>(value);
  }
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void post(const VoteCameTrueEvent& event) = 0;
  // "ui.notify.permissionAsked".
  virtual bool wasPermissionAsked() const = 0;
  // Every other event; vote news goes to post().
  virtual void postEvent(const NotifierEvent& event) {
    if (const auto* vote = std::get_if<VoteCameTrueEvent>(&event.value)) post(*vote);
  }
  // Notes wait while a game starts or plays.
  virtual void setPlaying(bool) {}
  // Remembers "ui.notify.permissionAsked" first, then asks the desktop; once only.
  virtual void askPermissionOnce() {}
};

// For models without a desktop: never asked, posts nothing.
class NotifierStandIn : public Notifier {
 public:
  void post(const VoteCameTrueEvent&) override {}
  bool wasPermissionAsked() const override { return false; }
};

}  // namespace ombrel
