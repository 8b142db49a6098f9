// What couch mode shows over its covers, and whether it may come up by itself when a
// controller connects. Couch mode fills these in; the library window holds them.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

namespace ombrel {

struct CouchPanel {
  // A game's settings, with the row that has the focus.
  struct Settings {
    std::string gameID;
    int row = 0;
    bool operator==(const Settings&) const = default;
  };
  struct Menu {
    int row = 0;
    bool operator==(const Menu&) const = default;
  };
  struct Quit {
    int row = 0;
    bool operator==(const Quit&) const = default;
  };
  // The choice of a TV display.
  struct TV {
    int row = 0;
    bool operator==(const TV&) const = default;
  };
  // How a game ran, asked after play.
  struct RunQuestion {
    std::string gameID;
    int row = 0;
    bool operator==(const RunQuestion&) const = default;
  };

  std::variant<Settings, Menu, Quit, TV, RunQuestion> value{Menu{}};

  static CouchPanel settings(std::string gameID, int row = 0) {
    return {Settings{std::move(gameID), row}};
  }

  bool operator==(const CouchPanel&) const = default;
};

struct CouchAutoEnter {
  bool armed = false;

  void arm() { armed = true; }
  void disarm() { armed = false; }

  // Whether couch mode comes up by itself now: the preference is on, the app is in front,
  // onboarding is done, a controller armed it, and no sheet, game or couch mode is up.
  bool shouldEnter(bool preference, bool appActive, bool onboardingDone, bool sheetOpen,
                   bool gameRunning, bool couchMode) const {
    return preference && appActive && onboardingDone && armed && !sheetOpen && !gameRunning &&
           !couchMode;
  }

  bool operator==(const CouchAutoEnter&) const = default;
};

}  // namespace ombrel
