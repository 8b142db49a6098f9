// The game shortcut apps the player made, each opening one game through a play link.
#pragma once

#include <set>
#include <string>

namespace ombrel {

class GameShortcuts {
 public:
  virtual ~GameShortcuts() = default;
  // Removes the shortcut apps of the games; a game without one is passed over.
  virtual void removeShortcuts(const std::set<std::string>& gameIDs) = 0;
};

// Stand-in until shortcut apps can be made: there are none to remove.
class GameShortcutsStandIn : public GameShortcuts {
 public:
  void removeShortcuts(const std::set<std::string>&) override {}
};

}  // namespace ombrel
