// The rules of the app's user notifications: the note each event becomes, the events between
// two view states, and the gate every note passes (the player's three notification switches,
// once per run, held while a game plays, dropped while the app is in front). Delivery itself
// is the caller's. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/ports/notifier.h"

namespace ombrel {

class PreferenceStore;
class UIPreferences;
struct ViewState;

class UserNotes {
 public:
  struct Note {
    std::string id;
    std::string title;
    std::string body;
    bool operator==(const Note&) const = default;
  };

  struct Setup {
    // Where "ui.notify.permissionAsked" lives.
    std::shared_ptr<PreferenceStore> store;
    std::shared_ptr<UIPreferences> preferences;
    std::function<bool()> isFrontmost;
    std::function<void(const Note&)> deliver;
    // Asks the desktop for permission; it has nothing to ask on most desktops.
    std::function<void()> authorize;
  };

  static constexpr const char* permissionAskedKey = "ui.notify.permissionAsked";
  static constexpr const char* voteNotePrefix = "vote-came-true-";

  explicit UserNotes(Setup setup);

  static Note note(const NotifierEvent& event);
  static std::vector<NotifierEvent> events(const ViewState& from, const ViewState& to);
  // The app id of a "vote-came-true-<digits>" identifier.
  static std::optional<std::int64_t> voteAppID(const std::string& noteID);
  // "<name> can tell you when downloads finish and setups need you."
  static std::string permissionReason();

  void post(const NotifierEvent& event);
  void setPlaying(bool playing);
  // Writes the flag first, then asks; once only.
  void askPermissionOnce();
  bool permissionAsked() const;

  const std::set<std::string>& seen() const { return seen_; }
  const std::vector<Note>& queued() const { return queued_; }
  bool playing() const { return playing_; }

 private:
  bool allowed(const NotifierEvent& event) const;
  bool frontmost() const { return setup_.isFrontmost && setup_.isFrontmost(); }

  Setup setup_;
  std::set<std::string> seen_;
  std::vector<Note> queued_;
  bool playing_ = false;
};

namespace Notifications {
// The hand-off of one refresh: whether a game starts or plays, then the events between the two
// snapshots, store-ready news only once the player was asked about notifications.
void handOff(Notifier& notifier, const ViewState& last, const ViewState& view);
}  // namespace Notifications

}  // namespace ombrel
