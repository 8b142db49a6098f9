// The hover preview of the library window's backdrop: resting the pointer on a cover shows
// that game's art after a short wait, and leaving it goes back to the selected game after a
// short grace, so that a pointer passing over covers never makes the backdrop flash.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ui/kit/tokens.h"
#include "ui/library/change_notice.h"

namespace ombrel {

// Which cover is under the pointer, which game is previewed, and a ticket that makes every
// wait started before the latest event stale.
struct HoverPreviewState {
  struct Wait {
    // Preview the game, if nothing changed since.
    struct Show {
      std::string gameID;
      std::uint64_t ticket = 0;
      bool operator==(const Show&) const = default;
    };
    // Go back to the selected game, if nothing changed since.
    struct Back {
      std::uint64_t ticket = 0;
      bool operator==(const Back&) const = default;
    };
    std::variant<Show, Back> value;

    static Wait show(std::string gameID, std::uint64_t ticket) {
      return {Show{std::move(gameID), ticket}};
    }
    static Wait back(std::uint64_t ticket) { return {Back{ticket}}; }
    bool operator==(const Wait&) const = default;
  };

  std::optional<std::string> pointed;
  std::optional<std::string> shown;
  // Only compared for equality.
  std::uint64_t ticket = 0;

  std::optional<Wait> enter(const std::string& gameID);
  // Nothing changes unless the cover is the pointed one.
  std::optional<Wait> leave(const std::string& gameID);
  // A wait that has run out takes effect only when nothing changed since it began.
  void fire(const Wait& wait);
  void reset();

  bool operator==(const HoverPreviewState&) const = default;
};

// A one-shot wait whose end runs on the main thread, timed on a clock that keeps counting
// while the machine sleeps. Main thread only.
class PreviewTimer {
 public:
  virtual ~PreviewTimer() = default;
  // Replaces the running wait, if any.
  virtual void start(std::chrono::milliseconds duration, std::function<void()> fired) = 0;
  virtual void cancel() = 0;
};

// Publishes the game whose art the backdrop previews; none stands for the selected game.
// Main thread only.
class BackdropPreview {
 public:
  enum class Field { gameID };

  static constexpr std::chrono::milliseconds defaultDelay =
      std::chrono::round<std::chrono::milliseconds>(
          std::chrono::duration<double>(Motion::previewDelay));
  static constexpr std::chrono::milliseconds defaultGrace =
      std::chrono::round<std::chrono::milliseconds>(
          std::chrono::duration<double>(Motion::previewGrace));

  // Throws std::invalid_argument without a timer.
  explicit BackdropPreview(std::unique_ptr<PreviewTimer> timer,
                           std::chrono::milliseconds delay = defaultDelay,
                           std::chrono::milliseconds grace = defaultGrace);
  ~BackdropPreview();
  BackdropPreview(const BackdropPreview&) = delete;
  BackdropPreview& operator=(const BackdropPreview&) = delete;

  const std::optional<std::string>& gameID() const { return gameID_; }
  const HoverPreviewState& state() const { return state_; }
  // A wait is pending.
  bool waiting() const { return waiting_ != nullptr; }
  std::chrono::milliseconds delay() const { return delay_; }
  std::chrono::milliseconds grace() const { return grace_; }

  // The pointer entered or left a game's cover; with previews not enabled, clear().
  void hover(const std::string& gameID, bool entered, bool enabled);
  // Ends any preview at once.
  void clear();
  // Publishes the shown game when it differs from gameID().
  void sync();

  ChangeNotice<Field>& changes() { return changes_; }

 private:
  struct Pending;

  void cancelWait();
  void schedule(const HoverPreviewState::Wait& wait);

  std::unique_ptr<PreviewTimer> timer_;
  std::chrono::milliseconds delay_;
  std::chrono::milliseconds grace_;
  std::optional<std::string> gameID_;
  HoverPreviewState state_;
  // The wait that may still take effect; the timer's callback holds it only weakly.
  std::shared_ptr<Pending> waiting_;
  ChangeNotice<Field> changes_;
};

}  // namespace ombrel
