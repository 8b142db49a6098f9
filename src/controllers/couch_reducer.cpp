/*
 * Asks whatever is on top to turn an input into an effect: an open sheet first, then the open
 * panel, then the grid of games. The handlers store nothing. Moving a highlight means returning a
 * Panel effect that holds the same panel with a new row, so the move lasts only if the caller puts
 * that panel into the next CouchContext. A Panel effect without a panel closes what is open. The
 * namespaces ahead of the reducer hold the menu's rows, the rules of the run question and the grid
 * arithmetic.
 */
#include "controllers/couch_reducer.h"

#include <algorithm>
#include <cmath>

#include "base/brand.h"
#include "core/localizer.h"
#include "model/ports/run_reports.h"

namespace ombrel {

namespace CouchMenuRows {
// The range is checked before the cast and has to follow the enum: a fifth row would need the 3
// raised here and in the clamps and the switch of the reducer's menu handler.
std::optional<CouchMenuRow> fromRaw(int raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<CouchMenuRow>(raw);
}

std::string title(CouchMenuRow row) {
  switch (row) {
    case CouchMenuRow::resume: return localized("Resume", "A row of couch mode's menu");
    case CouchMenuRow::playOnTV: return localized("Play on TV", "A row of couch mode's menu");
    case CouchMenuRow::exit: return localized("Exit Couch Mode", "A row of couch mode's menu");
    case CouchMenuRow::quit:
      return localized("Quit %@", "A row of couch mode's menu; the app's name",
                       {std::string(Brand::name)});
  }
  return {};
}
}  // namespace CouchMenuRows

namespace CouchRunRow {
std::optional<RunVerdict> verdict(int row) {
  switch (row) {
    case 0: return RunVerdict::great;
    case 1: return RunVerdict::playable;
    case 2: return RunVerdict::problems;
    default: return std::nullopt;
  }
}

// All conditions must hold at once, and a null question gives none. `asked` holds a single id, so
// a game asked about earlier can come up again once another one has taken its place.
std::optional<std::string> ask(const RunQuestion* question, bool reportable, bool gameRunning,
                               const std::optional<CouchPanel>& panel, bool sheetOpen,
                               const std::optional<std::string>& asked) {
  if (!question || !reportable || gameRunning || panel || sheetOpen) return std::nullopt;
  if (asked && *asked == question->gameID()) return std::nullopt;
  return question->gameID();
}

CouchPanel openPanel(const std::string& gameID) {
  // Starting on row 3 means that an A press straight after opening gives NotNowRun instead of a
  // verdict.
  return {CouchPanel::RunQuestion{gameID, notNowRow}};
}
}  // namespace CouchRunRow

namespace CouchGrid {
// Rounds up, so that covers shrink below coverWidth rather than grow. A width of 1920 leaves 1776
// inside the margins, (1776 + 24) / (260 + 24) is about 6.3, and the result is 7 columns.
int columns(double width) {
  double available = std::max(width - 2 * margin, 0.0);
  double wanted = std::ceil((available + spacing) / (coverWidth + spacing));
  // NaN and infinity come through max and ceil unchanged, and casting either to int is undefined,
  // so both end here.
  if (!std::isfinite(wanted)) return 8;
  return static_cast<int>(std::clamp(wanted, 3.0, 8.0));
}

int move(int from, CouchDirection direction, int count, int columns) {
  if (count <= 0 || columns <= 0) return 0;
  // An index beyond a list that has become shorter counts as the last game.
  int i = std::clamp(from, 0, count - 1);
  switch (direction) {
    case CouchDirection::up: return i < columns ? i : i - columns;
    case CouchDirection::down:
      if (i + columns < count) return i + columns;
      // The row below may be too short for this column. With 10 games in 4 columns, down from 7
      // aims at 11; row 7 / 4 = 1 is above the last row 9 / 4 = 2, so the move lands on 9. From 9
      // itself it stays put.
      return i / columns < (count - 1) / columns ? count - 1 : i;
    case CouchDirection::left: return i % columns == 0 ? i : i - 1;
    case CouchDirection::right: return (i == count - 1 || i % columns == columns - 1) ? i : i + 1;
  }
  return i;
}
}  // namespace CouchGrid

namespace CouchReducer {

namespace {

using Effect = CouchEffect;

Effect panel(std::optional<CouchPanel> next) { return {Effect::Panel{std::move(next)}}; }
Effect menuAt(int row) { return panel(CouchPanel{CouchPanel::Menu{row}}); }
Effect none() { return {Effect::None{}}; }

// Unlike std::clamp this is defined when hi is below lo, and then returns hi. Callers with a
// variable row count keep hi at 0 or more.
int clampRow(int row, int lo, int hi) { return std::min(std::max(row, lo), hi); }

std::optional<int> indexOf(const std::vector<std::string>& ids,
                           const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  auto found = std::find(ids.begin(), ids.end(), *id);
  if (found == ids.end()) return std::nullopt;
  return static_cast<int>(found - ids.begin());
}

Effect grid(const CouchInput& input, const CouchContext& context) {
  // While a game starts, every input is swallowed except Back, and that too unless the launch can
  // be cancelled.
  if (context.starting) {
    if (std::holds_alternative<CouchInput::Back>(input.value) && context.canCancel) {
      return {Effect::CancelLaunch{*context.starting}};
    }
    return none();
  }
  // None when nothing is focused and also when the focused game has left the list, so both cases
  // are handled alike below.
  std::optional<int> focused = indexOf(context.ids, context.focusedID);
  if (auto direction = input.direction()) {
    if (context.ids.empty()) return none();
    if (!focused) return {Effect::Focus{context.ids.front()}};
    int next = CouchGrid::move(*focused, *direction, static_cast<int>(context.ids.size()),
                               context.columns);
    // At an edge the index comes back unchanged; returning None spares the caller a Focus effect
    // for the game already focused.
    if (next == *focused) return none();
    return {Effect::Focus{context.ids[static_cast<std::size_t>(next)]}};
  }
  if (std::holds_alternative<CouchInput::Primary>(input.value)) {
    if (context.settling) return none();
    if (focused) {
      if (context.primary.isNone()) return none();
      return {Effect::Primary{context.primary, *context.focusedID}};
    }
    // Without a focus, A leaves couch mode only if there are no games at all. With games present,
    // a direction has to pick one first.
    return context.ids.empty() ? Effect{Effect::ExitCouch{}} : none();
  }
  if (std::holds_alternative<CouchInput::Back>(input.value) ||
      std::holds_alternative<CouchInput::Menu>(input.value)) {
    return menuAt(0);
  }
  // Settings.
  if (focused && context.settingsRowCount >= 1) {
    return panel(CouchPanel::settings(*context.focusedID, 0));
  }
  return none();
}

Effect settings(const CouchInput& input, const CouchPanel::Settings& open,
                const CouchContext& context) {
  // Kept at 0 or more so that an empty list still has a valid row. Clamping also repairs a stale
  // row: with 3 rows left, up from row 5 gives 4, which becomes 2.
  int last = std::max(context.settingsRowCount - 1, 0);
  if (auto direction = input.direction()) {
    switch (*direction) {
      case CouchDirection::up:
        return panel(CouchPanel::settings(open.gameID, clampRow(open.row - 1, 0, last)));
      case CouchDirection::down:
        return panel(CouchPanel::settings(open.gameID, clampRow(open.row + 1, 0, last)));
      case CouchDirection::left: return {Effect::SettingsAdjust{open.row, -1}};
      case CouchDirection::right: return {Effect::SettingsAdjust{open.row, +1}};
    }
  }
  if (std::holds_alternative<CouchInput::Primary>(input.value)) {
    return {Effect::SettingsActivate{open.row}};
  }
  if (std::holds_alternative<CouchInput::Menu>(input.value)) return menuAt(0);
  return panel(std::nullopt);  // back or settings
}

Effect menu(const CouchInput& input, const CouchPanel::Menu& open, const CouchContext& context) {
  if (auto direction = input.direction()) {
    if (*direction == CouchDirection::up) return menuAt(clampRow(open.row - 1, 0, 3));
    if (*direction == CouchDirection::down) return menuAt(clampRow(open.row + 1, 0, 3));
    return none();
  }
  if (std::holds_alternative<CouchInput::Primary>(input.value)) {
    switch (open.row) {
      case 3:
        // The confirmation opens on row 0, Cancel, so a second A press goes back to the menu and
        // does not quit.
        if (context.quitNeedsConfirm) return panel(CouchPanel{CouchPanel::Quit{0}});
        return {Effect::Quit{}};
      case 2: return {Effect::ExitCouch{}};
      case 1: return panel(CouchPanel{CouchPanel::TV{context.tvDefaultRow}});
      default: return panel(std::nullopt);
    }
  }
  if (std::holds_alternative<CouchInput::Back>(input.value) ||
      std::holds_alternative<CouchInput::Menu>(input.value)) {
    return panel(std::nullopt);
  }
  return none();
}

Effect quit(const CouchInput& input, const CouchPanel::Quit& open) {
  if (auto direction = input.direction()) {
    // With two choices the direction picks the side outright: up or left is Cancel, down or right
    // is Quit, and repeating it changes nothing.
    bool toCancel = *direction == CouchDirection::up || *direction == CouchDirection::left;
    return panel(CouchPanel{CouchPanel::Quit{toCancel ? 0 : 1}});
  }
  if (std::holds_alternative<CouchInput::Primary>(input.value)) {
    return open.row == 1 ? Effect{Effect::Quit{}} : menuAt(3);
  }
  if (std::holds_alternative<CouchInput::Back>(input.value) ||
      std::holds_alternative<CouchInput::Menu>(input.value)) {
    return menuAt(3);
  }
  return none();
}

Effect tv(const CouchInput& input, const CouchPanel::TV& open, const CouchContext& context) {
  int last = std::max(context.tvRowCount - 1, 0);
  if (auto direction = input.direction()) {
    if (*direction == CouchDirection::up) {
      return panel(CouchPanel{CouchPanel::TV{clampRow(open.row - 1, 0, last)}});
    }
    if (*direction == CouchDirection::down) {
      return panel(CouchPanel{CouchPanel::TV{clampRow(open.row + 1, 0, last)}});
    }
    return none();
  }
  if (std::holds_alternative<CouchInput::Primary>(input.value)) {
    if (context.tvRowCount >= 1) {
      // Clamped again here because the list may have shrunk since the row was chosen. With no rows
      // left, A just closes the panel.
      return {Effect::TVActivate{clampRow(open.row, 0, context.tvRowCount - 1)}};
    }
    return panel(std::nullopt);
  }
  if (std::holds_alternative<CouchInput::Back>(input.value)) return panel(std::nullopt);
  // Returns to the menu on row 1, Play on TV, the row that opens this panel, whereas Back closes
  // everything.
  if (std::holds_alternative<CouchInput::Menu>(input.value)) return menuAt(1);
  return none();
}

Effect runQuestion(const CouchInput& input, const CouchPanel::RunQuestion& open) {
  const int last = CouchRunRow::rowCount - 1;
  if (auto direction = input.direction()) {
    if (*direction == CouchDirection::up) {
      return panel(CouchPanel{CouchPanel::RunQuestion{open.gameID, clampRow(open.row - 1, 0, last)}});
    }
    if (*direction == CouchDirection::down) {
      return panel(CouchPanel{CouchPanel::RunQuestion{open.gameID, clampRow(open.row + 1, 0, last)}});
    }
    return none();
  }
  if (std::holds_alternative<CouchInput::Primary>(input.value)) {
    if (auto verdict = CouchRunRow::verdict(clampRow(open.row, 0, last))) {
      return {Effect::AnswerRun{open.gameID, *verdict}};
    }
    // The last row has no verdict, so CouchRunRow::verdict gives none for it and A means "Not
    // Now".
    return {Effect::NotNowRun{open.gameID}};
  }
  // Back counts as an answer, not as a mere close: the caller gets the game's id with it. Menu, in
  // contrast, replaces the question without any answer.
  if (std::holds_alternative<CouchInput::Back>(input.value)) return {Effect::NotNowRun{open.gameID}};
  if (std::holds_alternative<CouchInput::Menu>(input.value)) return menuAt(0);
  return none();
}

}  // namespace

CouchEffect reduce(const CouchInput& input, const CouchContext& context) {
  if (context.sheetOpen) {
    if (std::holds_alternative<CouchInput::Back>(input.value)) return {Effect::CloseSheet{}};
    return none();
  }
  if (!context.panel) return grid(input, context);
  // Each panel type needs its own branch, since the lambda must return an Effect for whichever one
  // is open.
  return std::visit(
      [&](const auto& open) -> Effect {
        using T = std::decay_t<decltype(open)>;
        if constexpr (std::is_same_v<T, CouchPanel::Settings>) return settings(input, open, context);
        if constexpr (std::is_same_v<T, CouchPanel::Menu>) return menu(input, open, context);
        if constexpr (std::is_same_v<T, CouchPanel::Quit>) return quit(input, open);
        if constexpr (std::is_same_v<T, CouchPanel::TV>) return tv(input, open, context);
        if constexpr (std::is_same_v<T, CouchPanel::RunQuestion>) return runQuestion(input, open);
      },
      context.panel->value);
}

}  // namespace CouchReducer

}  // namespace ombrel
