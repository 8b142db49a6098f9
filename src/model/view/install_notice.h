// A notice a game's profile asks to show before its install starts; confirming it installs.
#pragma once

#include <string>

namespace ombrel {

struct InstallNotice {
  std::string gameID;
  std::string title;
  std::string message;
  std::string confirm;

  bool operator==(const InstallNotice&) const = default;
};

}  // namespace ombrel
