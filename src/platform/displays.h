// The screens attached to the machine, as far as full-screen sizes need them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/online_displays.h"
#include "platform/shared.h"

namespace ombrel {

class Displays {
 public:
  // The first screen's frame and the top part of it that windows can't use, in points.
  struct Screen {
    double width = 0;
    double height = 0;
    double topInset = 0;
    bool operator==(const Screen&) const = default;
  };

  // The main display's current mode, in points.
  struct Mode {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const Mode&) const = default;
  };

  virtual ~Displays() = default;

  // nullopt when there is no screen.
  virtual std::optional<Screen> firstScreen() const = 0;
  // nullopt when the mode can't be read.
  virtual std::optional<Mode> mainDisplayMode() const = 0;

  // The instance callers use unless handed another; HeadlessDisplays until the interface
  // layer, which knows the screens, installs its own.
  static std::shared_ptr<const Displays> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<const Displays>& sharedHolder();
};

// No screen at all: what a machine without a display, or a build without an interface,
// answers.
class HeadlessDisplays final : public Displays {
 public:
  std::optional<Screen> firstScreen() const override { return std::nullopt; }
  std::optional<Mode> mainDisplayMode() const override { return std::nullopt; }
};

// The displays XRandR reports (onlineDisplays()), asked at each call. The first screen and the
// main display are both the primary output's, else the first display lit; points are pixels
// on X11, and no top part is kept from windows. Without a display it answers no screen.
class XRandRDisplays final : public Displays {
 public:
  using Source = std::function<std::vector<OnlineDisplay>()>;
  explicit XRandRDisplays(Source source = onlineDisplays) : source_(std::move(source)) {}
  std::optional<Screen> firstScreen() const override;
  std::optional<Mode> mainDisplayMode() const override;

 private:
  std::optional<OnlineDisplay> main() const;
  Source source_;
};

// Fixed answers, for tests.
class FixedDisplays final : public Displays {
 public:
  FixedDisplays(std::optional<Screen> screen, std::optional<Mode> mode)
      : screen_(screen), mode_(mode) {}
  std::optional<Screen> firstScreen() const override { return screen_; }
  std::optional<Mode> mainDisplayMode() const override { return mode_; }

 private:
  std::optional<Screen> screen_;
  std::optional<Mode> mode_;
};

}  // namespace ombrel
