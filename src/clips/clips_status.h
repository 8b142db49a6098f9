// What the player sees of clips outside the settings controls: the status with its line,
// and the toasts that report a save or why nothing was saved.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "clips/clip_capture_model.h"
#include "clips/clips_access.h"

namespace ombrel {

// How far the running capture has come, as the clips controller tracks it.
struct ClipsCaptureState {
  enum class Kind { failed, idle, starting, recording, tooSmall };
  Kind kind = Kind::idle;
  std::string message;
  // How far a recording stepped down because frames dropped.
  ClipStep step = ClipStep::full;
  static ClipsCaptureState failed(std::string message) {
    return {Kind::failed, std::move(message), ClipStep::full};
  }
  static ClipsCaptureState idle() { return {}; }
  static ClipsCaptureState starting() { return {Kind::starting, {}, ClipStep::full}; }
  static ClipsCaptureState tooSmall() { return {Kind::tooSmall, {}, ClipStep::full}; }
  static ClipsCaptureState recording(ClipStep step = ClipStep::full) { return {Kind::recording, {}, step}; }
  bool operator==(const ClipsCaptureState&) const = default;
};

struct ClipsStatus {
  enum class Kind {
    needsAccess,
    starting,
    recording,
    saving,
    failed,
    off,
    ready,
    unsupported,
    tooSmall
  };
  Kind kind = Kind::off;
  ClipsAccess access = ClipsAccess::notAsked;
  std::string game;
  std::string message;
  // Recording and saving: how far the recording stepped down because frames dropped.
  ClipStep step = ClipStep::full;

  static ClipsStatus needsAccess(ClipsAccess access) {
    return {Kind::needsAccess, access, {}, {}, ClipStep::full};
  }
  static ClipsStatus starting(std::string game) {
    return {Kind::starting, {}, std::move(game), {}, ClipStep::full};
  }
  // The game's window is up, but too small to record.
  static ClipsStatus tooSmall(std::string game) {
    return {Kind::tooSmall, {}, std::move(game), {}, ClipStep::full};
  }
  static ClipsStatus recording(std::string game, ClipStep step = ClipStep::full) {
    return {Kind::recording, {}, std::move(game), {}, step};
  }
  static ClipsStatus saving(std::string game, ClipStep step = ClipStep::full) {
    return {Kind::saving, {}, std::move(game), {}, step};
  }
  static ClipsStatus failed(std::string game, std::string message) {
    return {Kind::failed, {}, std::move(game), std::move(message), ClipStep::full};
  }
  static ClipsStatus off() { return {}; }
  static ClipsStatus ready() { return {Kind::ready, {}, {}, {}, ClipStep::full}; }
  // The session can't be recorded; the message says why.
  static ClipsStatus unsupported(std::string message) {
    return {Kind::unsupported, {}, {}, std::move(message), ClipStep::full};
  }

  // The status rule, first match wins.
  static ClipsStatus make(bool enabled, ClipsAccess access, const std::optional<ClipTarget>& target,
                          const ClipsCaptureState& state, bool saving,
                          const std::optional<std::string>& unsupported = std::nullopt);
  // The status line; none for off and ready.
  std::optional<std::string> text() const;
  bool operator==(const ClipsStatus&) const = default;
};

struct ClipToast {
  enum class Kind { saved, failed, notice };
  std::string title;
  std::optional<std::string> detail;
  Kind kind = Kind::notice;
  // The clip, for a saved one.
  std::filesystem::path file;

  static ClipToast saved(const std::filesystem::path& file, const std::string& game, double seconds);
  static ClipToast failed(const std::string& text);
  static ClipToast needsAccess();
  static ClipToast nothingYet(const std::string& game);
  static ClipToast windowTooSmall(const std::string& game);
  // "12 seconds of Game", "1 second of Game".
  static std::string savedDetail(const std::string& game, double seconds);
  bool operator==(const ClipToast&) const = default;
};

class ClipToastPresenting {
 public:
  virtual ~ClipToastPresenting() = default;
  virtual void show(const ClipToast& toast) = 0;
};

class SilentClipToasts final : public ClipToastPresenting {
 public:
  void show(const ClipToast&) override {}
};

}  // namespace ombrel
