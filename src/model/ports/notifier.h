// The app's notifier: notes for the player outside the app.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ombrel {

struct VoteCameTrueEvent {
  std::int64_t appID = 0;
  std::string title;
  std::optional<std::string> version;
  bool operator==(const VoteCameTrueEvent&) const = default;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void post(const VoteCameTrueEvent& event) = 0;
  // "ui.notify.permissionAsked".
  virtual bool wasPermissionAsked() const = 0;
};

// Stand-in until notifications exist: never asked, posts nothing.
class NotifierStandIn : public Notifier {
 public:
  void post(const VoteCameTrueEvent&) override {}
  bool wasPermissionAsked() const override { return false; }
};

}  // namespace ombrel
