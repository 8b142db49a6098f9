// One key combination grabbed on the root window of the X display, so that its presses reach
// the app whichever window has the focus, a game's included. Num Lock and Caps Lock don't
// change the combination.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ombrel {

class GlobalHotkey {
 public:
  struct Combination {
    std::uint32_t keysym = 0;
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    bool operator==(const Combination&) const = default;
  };
  virtual ~GlobalHotkey() = default;
  // Replaces any grab. `pressed` runs on the watcher's thread. False when the display can't
  // be reached, the key isn't on this keyboard, or another program holds the combination.
  virtual bool grab(const Combination& combination, std::function<void()> pressed) = 0;
  virtual void release() = 0;
  // Whether the last grab failed because no display could be reached.
  virtual bool displayMissing() const { return false; }
};

// On the display named by DISPLAY, over a connection of its own.
class X11GlobalHotkey final : public GlobalHotkey {
 public:
  X11GlobalHotkey();
  ~X11GlobalHotkey() override;
  bool grab(const Combination& combination, std::function<void()> pressed) override;
  void release() override;
  bool displayMissing() const override;
  // Whether the combination is grabbed now.
  bool grabbed() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread watcher_;
};

}  // namespace ombrel
