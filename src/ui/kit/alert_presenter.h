// How the menus put a question to the player and wait for it: the question as plain data, the
// modal alert it becomes, and the timers and main-loop posts the follow-ups of a stop need.
// The Qt implementations sit beside the interfaces; tests drive fakes of the same interfaces.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

struct AlertQuestion {
  struct Button {
    enum class Role {
      // Carries out the action the question asks about.
      confirm,
      // Carries it out and may lose the player's unsaved progress.
      destructive,
      // Leaves everything as it was; Escape presses it.
      cancel,
    };
    std::string title;
    Role role = Role::confirm;
    bool operator==(const Button&) const = default;
  };

  std::string message;
  std::string informative;
  // In order; only an answer with the first one acts.
  std::vector<Button> buttons;
  // The button Return presses.
  std::size_t returnButton = 0;
  // The title of a check box shown under the texts, initially off.
  std::optional<std::string> checkBox;

  bool operator==(const AlertQuestion&) const = default;
};

struct AlertAnswer {
  // The button pressed; none when the question was ended without an answer.
  std::optional<std::size_t> button;
  bool checked = false;

  bool isFirst() const { return button == 0; }
  bool operator==(const AlertAnswer&) const = default;
};

// One question, shown at most once.
class Alert {
 public:
  virtual ~Alert() = default;
  // Shows the question application-modally; returns once it is answered or aborted.
  virtual AlertAnswer run() = 0;
  // Whether this question is the application's current modal window.
  virtual bool isCurrentModal() const = 0;
  // Ends the modal run without an answer.
  virtual void abort() = 0;
};

// Ends its timer when dropped.
class TimerHandle {
 public:
  virtual ~TimerHandle() = default;
};

// A wait on the main loop for work done elsewhere: questions, timers and posts go on meanwhile.
class MainLoopWait {
 public:
  virtual ~MainLoopWait() = default;
  // Returns once end() was called (at once when it already was), or when the application ends.
  virtual void run() = 0;
  virtual void end() = 0;
};

class AlertPresenter {
 public:
  virtual ~AlertPresenter() = default;
  // A wait on the main loop; Qt's event loop unless the presenter has its own.
  virtual std::shared_ptr<MainLoopWait> makeWait();
  virtual std::shared_ptr<Alert> make(const AlertQuestion& question) = 0;
  // Brings the app in front of other applications, so its question is seen.
  virtual void activateApplication() = 0;
  // Runs `work` later on the main loop, also while a menu tracks or a question runs modally;
  // called from any thread.
  virtual void post(std::function<void()> work) = 0;
  // Calls `tick` every `interval` while the handle lives, also while a question runs modally.
  virtual std::unique_ptr<TimerHandle> every(std::chrono::milliseconds interval,
                                             std::function<void()> tick) = 0;
  // Calls `fire` once after `delay` on a clock that keeps counting while the machine sleeps.
  virtual std::unique_ptr<TimerHandle> after(std::chrono::milliseconds delay,
                                             std::function<void()> fire) = 0;
};

// Questions as QMessageBoxes, timers on the Qt event loop. Main thread only.
class QtAlertPresenter final : public AlertPresenter {
 public:
  // `activate` raises the app's windows; empty: the question's own window comes forward only.
  explicit QtAlertPresenter(std::function<void()> activate = {});

  std::shared_ptr<Alert> make(const AlertQuestion& question) override;
  void activateApplication() override;
  void post(std::function<void()> work) override;
  std::unique_ptr<TimerHandle> every(std::chrono::milliseconds interval,
                                     std::function<void()> tick) override;
  std::unique_ptr<TimerHandle> after(std::chrono::milliseconds delay,
                                     std::function<void()> fire) override;

 private:
  std::function<void()> activate_;
};

}  // namespace ombrel
