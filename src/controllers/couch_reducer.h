// Couch mode's decisions in one pure function: given one input and what couch mode shows,
// the one effect to carry out. The couch view builds a fresh context for every input.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "compat/player_reports.h"
#include "controllers/couch_input.h"
#include "controllers/couch_panel.h"
#include "controllers/couch_primary.h"

namespace ombrel {

struct RunQuestion;

enum class CouchMenuRow { resume = 0, playOnTV = 1, exit = 2, quit = 3 };

namespace CouchMenuRows {
inline constexpr std::array<CouchMenuRow, 4> allCases{CouchMenuRow::resume, CouchMenuRow::playOnTV,
                                                      CouchMenuRow::exit, CouchMenuRow::quit};
std::optional<CouchMenuRow> fromRaw(int raw);
// "Resume", "Play on TV", "Exit Couch Mode", "Quit " and the product's name.
std::string title(CouchMenuRow row);
}  // namespace CouchMenuRows

namespace CouchRunRow {
inline constexpr int verdictCount = 3;
inline constexpr int rowCount = 4;
inline constexpr int notNowRow = 3;
std::optional<RunVerdict> verdict(int row);
// The game to ask about now: a question whose game the report check accepts, with no game
// running, no panel or sheet open, and not the game asked about last.
std::optional<std::string> ask(const RunQuestion* question, bool reportable, bool gameRunning,
                               const std::optional<CouchPanel>& panel, bool sheetOpen,
                               const std::optional<std::string>& asked);
// The run question for that game, opened on "Not Now".
CouchPanel openPanel(const std::string& gameID);
}  // namespace CouchRunRow

namespace CouchGrid {
inline constexpr double margin = 72;
inline constexpr double spacing = 24;
inline constexpr double coverWidth = 260;
// 3 to 8 columns for the width given to the grid.
int columns(double width);
int move(int from, CouchDirection direction, int count, int columns);
}  // namespace CouchGrid

struct CouchContext {
  std::vector<std::string> ids;
  std::optional<std::string> focusedID;
  int columns = 3;
  std::optional<CouchPanel> panel;
  bool sheetOpen = false;
  std::optional<std::string> starting;
  bool canCancel = false;
  CouchPrimary primary;
  int settingsRowCount = 0;
  bool quitNeedsConfirm = false;
  int tvRowCount = 0;
  int tvDefaultRow = 0;
  bool stopsWaiting = false;
  bool settling = false;

  bool operator==(const CouchContext&) const = default;
};

struct CouchEffect {
  struct Focus {
    std::string gameID;
    bool operator==(const Focus&) const = default;
  };
  struct Primary {
    CouchPrimary primary;
    std::string gameID;
    bool operator==(const Primary&) const = default;
  };
  struct Panel {
    std::optional<CouchPanel> panel;
    bool operator==(const Panel&) const = default;
  };
  struct SettingsActivate {
    int row = 0;
    bool operator==(const SettingsActivate&) const = default;
  };
  struct SettingsAdjust {
    int row = 0;
    int step = 0;
    bool operator==(const SettingsAdjust&) const = default;
  };
  struct TVActivate {
    int row = 0;
    bool operator==(const TVActivate&) const = default;
  };
  struct AnswerRun {
    std::string gameID;
    RunVerdict verdict = RunVerdict::great;
    bool operator==(const AnswerRun&) const = default;
  };
  struct NotNowRun {
    std::string gameID;
    bool operator==(const NotNowRun&) const = default;
  };
  struct CloseSheet {
    bool operator==(const CloseSheet&) const = default;
  };
  struct CancelLaunch {
    std::string gameID;
    bool operator==(const CancelLaunch&) const = default;
  };
  struct ExitCouch {
    bool operator==(const ExitCouch&) const = default;
  };
  struct Quit {
    bool operator==(const Quit&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  std::variant<Focus, Primary, Panel, SettingsActivate, SettingsAdjust, TVActivate, AnswerRun,
               NotNowRun, CloseSheet, CancelLaunch, ExitCouch, Quit, None>
      value{None{}};

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }
  bool operator==(const CouchEffect&) const = default;
};

namespace CouchReducer {
CouchEffect reduce(const CouchInput& input, const CouchContext& context);
}  // namespace CouchReducer

}  // namespace ombrel
