// What every refused or failed redistributable install ends in: the component and why, as an
// OmbrelError with the code windowsComponentFailed; the issue catalogue words its issue from
// the reason.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/enum_text.h"
#include "base/error.h"
#include "bottles/windows_component.h"

namespace ombrel {

class WindowsComponentFailure : public OmbrelError {
 public:
  enum class Reason {
    // The download could not be completed: network, refused answer, too large, cut short,
    // cache not writable.
    download,
    // The downloaded file does not begin with "MZ".
    notInstaller,
    // The file failed the Authenticode check, or the check failed in another way.
    unverified,
    // The component is still not in the bottle after the runs, or the bottle was not set up.
    notInstalled,
    // Not offered, or the game may not get components; nothing was downloaded.
    notOffered,
  };

  // What the check and run steps throw: a reason without its component, which the installer
  // then wraps.
  class Bare : public std::runtime_error {
   public:
    explicit Bare(Reason reason);
    Reason reason() const { return reason_; }

   private:
    Reason reason_;
  };

  WindowsComponentFailure(Reason reason, WindowsComponent::ID component);

  Reason reason() const { return reason_; }
  WindowsComponent::ID component() const { return component_; }

  bool operator==(const WindowsComponentFailure& other) const {
    return reason_ == other.reason_ && component_ == other.component_;
  }

 private:
  Reason reason_;
  WindowsComponent::ID component_;
};

template <>
struct EnumText<WindowsComponentFailure::Reason> {
  using Reason = WindowsComponentFailure::Reason;
  static constexpr std::array cases{
      std::pair{Reason::download, "download"},     std::pair{Reason::notInstaller, "notInstaller"},
      std::pair{Reason::unverified, "unverified"}, std::pair{Reason::notInstalled, "notInstalled"},
      std::pair{Reason::notOffered, "notOffered"},
  };
};

}  // namespace ombrel
