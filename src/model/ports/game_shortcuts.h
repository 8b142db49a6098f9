// The game shortcuts the player made, each a launcher of the desktop that opens one game
// through a play link, and what the interface may ask of them.
#pragma once

#include <set>
#include <stdexcept>
#include <string>

namespace ombrel {

class GameShortcuts {
 public:
  // The error of the shortcut code, with its text for the player's log.
  struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
    std::string description() const { return what(); }
  };

  virtual ~GameShortcuts() = default;

  // Whether shortcuts can be made in this run; a run over another data root or a demo scene
  // never touches the player's launchers.
  virtual bool isAvailable() const { return false; }
  // The games that have a shortcut, as last read.
  virtual std::set<std::string> gameIDs() const { return {}; }
  // Makes or rewrites the game's shortcut, in the background; nothing for a game that is not
  // in the library.
  virtual void add(const std::string& /*gameID*/) {}
  // Moves the game's shortcut to the trash, in the background.
  virtual void remove(const std::string& /*gameID*/) {}
  // Removes the shortcuts of games that left the library; a game without one is passed over.
  virtual void removeShortcuts(const std::set<std::string>& gameIDs) = 0;
  // Moves every shortcut this app made to the trash, in the background.
  virtual void removeAll() {}
  // Shows the folder the shortcuts are in.
  virtual void openFolder() {}
};

// Where no shortcut can be made (tests, demo models): there are none to remove.
class GameShortcutsStandIn : public GameShortcuts {
 public:
  void removeShortcuts(const std::set<std::string>&) override {}
};

}  // namespace ombrel
