// Whether clips may record the screen, as one of four states worked out from the desktop's
// answer and two remembered facts, and the small flow that decides, when the player switches
// clips on or answers the explainer sheet, what to do next. The flow returns effects; the
// clips controller carries them out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_session.h"

namespace ombrel {

// Asks the desktop about screen recording. On X11 recording is always allowed. A Wayland
// session can't be recorded at all: the X server there (XWayland) paints no picture of the
// windows, so a grab of it is black.
class ScreenRecordingAccess {
 public:
  virtual ~ScreenRecordingAccess() = default;
  virtual bool isGranted() = 0;
  virtual void request() = 0;
  // Opens the desktop's privacy settings where one is known.
  virtual void openSettings() = 0;
  // Why this session can't be recorded whatever is granted; none where it can.
  virtual std::optional<std::string> unsupported() const { return std::nullopt; }
};

// The live answer: granted, and unsupported on a Wayland session.
class SystemScreenRecordingAccess final : public ScreenRecordingAccess {
 public:
  // The session's facts from `own`, this process's environment by default.
  explicit SystemScreenRecordingAccess(DesktopSession::Lookup own = {}) : own_(std::move(own)) {}
  bool isGranted() override { return true; }
  void request() override {}
  void openSettings() override {}
  std::optional<std::string> unsupported() const override;
  // "Clips need an X11 session…", the sentence for a Wayland session.
  static std::string needsX11();

 private:
  DesktopSession::Lookup own_;
};

// For demo scenes and tests.
class FixedScreenRecordingAccess final : public ScreenRecordingAccess {
 public:
  explicit FixedScreenRecordingAccess(bool granted) : allowed(granted) {}
  bool isGranted() override { return allowed; }
  void request() override { ++requests; }
  void openSettings() override { ++settingsOpened; }
  std::optional<std::string> unsupported() const override { return refusal; }
  bool allowed;
  std::optional<std::string> refusal;
  int requests = 0;
  int settingsOpened = 0;
};

enum class ClipsAccess { notAsked, granted, denied, revoked };

ClipsAccess clipsAccess(bool granted, bool asked, bool had);

struct ClipsPermissionFlow {
  struct Explainer {
    enum class Kind { systemSettings, firstTime };
    Kind kind = Kind::firstTime;
    bool revoked = false;
    static Explainer firstTime() { return {Kind::firstTime, false}; }
    static Explainer systemSettings(bool revoked) { return {Kind::systemSettings, revoked}; }
    // "first", "denied" or "revoked".
    std::string id() const;
    bool operator==(const Explainer&) const = default;
  };

  struct Effect {
    enum class Kind { showExplainer, closeExplainer, askMacOS, openSystemSettings, enable, disable };
    Kind kind;
    std::optional<Explainer> explainer;
    bool operator==(const Effect&) const = default;
  };

  std::optional<Explainer> explainer;

  std::vector<Effect> turnOn(ClipsAccess access);
  std::vector<Effect> proceed(ClipsAccess access);
  std::vector<Effect> cancel();
  std::vector<Effect> fix(ClipsAccess access) const;
  bool operator==(const ClipsPermissionFlow&) const = default;
};

}  // namespace ombrel
