// Couch mode's state and its one input path, without Qt: every input becomes a context, the
// couch reducer turns it into one effect, and carrying the effect out is the only place that
// changes anything, through the model facade, the library window's state and the window
// requests the view follows. A fresh controller is made each time couch mode is entered.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "controllers/controller_info.h"
#include "controllers/couch_glyphs.h"
#include "controllers/couch_reducer.h"
#include "controllers/tv_display.h"
#include "model/view/view_state.h"
#include "ui/couch/couch_settings.h"

namespace ombrel {

class LibraryUIState;

// What couch mode asks of the app model; the app fills it from the live or demo model.
class CouchModel {
 public:
  virtual ~CouchModel() = default;
  virtual bool demo() const = 0;
  virtual void select(const std::string& gameID) = 0;
  virtual void perform(const PrimaryAction& action, const std::string& gameID) = 0;
  virtual void resolveIssue(const std::string& issueID) = 0;
  virtual void answerRun(const std::string& gameID, RunVerdict verdict) = 0;
  virtual void dismissRun(const std::string& gameID) = 0;
  // Cancels the game's launch, or its unfinished cancellable work.
  virtual void stopWork(const std::string& gameID) = 0;
  // Quits without the app's own question: couch mode asked when asking was needed.
  virtual void quit() = 0;
  virtual bool anythingRunning() const = 0;
  // Reports of how the game ran can be sent.
  virtual bool canReport(const std::string& gameID) const = 0;
  // Why quitting needs the player's yes now; none when nothing would be cut short.
  virtual std::optional<std::string> quitReason(const ViewState& state) const = 0;
  // Whether the starting game's launch may still be cancelled.
  virtual bool canStop(const GameItem& game, const ViewState& state) const = 0;
  // Stores one setting of the game; nothing in demo mode or when it is unchanged.
  virtual void setGameSetting(GameSettingKey key, const GameSettingValue& value,
                              const std::string& gameID) = 0;
};

// A request to move the couch window to a display; the serial is new for every request.
struct CouchMove {
  std::uint32_t display = 0;
  int serial = 0;
  bool operator==(const CouchMove&) const = default;
};

class CouchController {
 public:
  static constexpr double noticeSeconds = 4;
  static constexpr double moveNoticeSeconds = 8;

  struct Inputs {
    LibraryUIState* ui = nullptr;
    CouchModel* model = nullptr;
    std::function<const ViewState&()> state;
    // The current controller's glyphs; none: the keyboard's.
    std::function<std::optional<GamepadInfo>()> pad;
    std::function<std::vector<ControllerInfo>()> pads;
    std::function<std::vector<TVDisplay>()> displays;
    std::function<std::set<std::string>()> favorites;
    // Seconds of one monotonic clock.
    std::function<double()> uptime;
    // Runs `work` once after `seconds` unless the returned handle goes first.
    std::function<std::shared_ptr<void>(double seconds, std::function<void()> work)> after;
    // A fixed notice (demo scenes); it always shows.
    std::optional<std::string> fixedNotice;
    // The display couch mode is on, fixed (demo scenes).
    std::optional<std::uint32_t> fixedCouchDisplay;
    // The games' couch settings; none: no game has any.
    std::shared_ptr<const CouchSettingsSource> settings;
    // Opens the help on streaming: the TV card's last row, under its display rows.
    std::function<void()> openStreamingHelp;
  };

  explicit CouchController(Inputs inputs);

  // The one entry of every input.
  void handle(const CouchInput& input);
  void apply(const CouchEffect& effect);

  // The library games in shelf order, favourites first. Ordered again only when the rows or
  // the favourites changed: a focus move and its frame read the list several times.
  std::shared_ptr<const std::vector<GameItem>> games() const;
  // The selected game of that list, else its first; none for an empty list.
  std::optional<GameItem> focused(const std::vector<GameItem>& games) const;
  CouchContext makeContext(const std::vector<GameItem>& games,
                           const std::optional<GameItem>& focused, int columns) const;
  CouchContext context() const;
  CouchPrimary primaryOf(const GameItem& game) const;
  std::vector<TVRow> tvRows() const;
  // The TV card's row that opens the help on streaming: the one after its display rows.
  int tvHelpRow() const { return static_cast<int>(tvRows().size()); }
  // The game whose settings the panel shows or Y would open: the open settings panel's game,
  // else the focused game when it is in the library.
  std::optional<std::string> settingsGame(const std::optional<GameItem>& focused) const;
  std::vector<CouchSettings::Row> settingsRows(const std::string& gameID) const;
  bool settingsRunning(const std::string& gameID) const;
  // The settings panel's focused row is a choice, so left and right adjust it.
  bool choiceRowFocused() const;
  std::vector<TVDisplay> displays() const;
  CouchGlyphs glyphs() const;

  // Watchers: what the view calls when these change.
  void appeared();
  void widthChanged(double width);
  void controllersChanged(const std::vector<ControllerInfo>& before,
                          const std::vector<ControllerInfo>& now);
  void displaysChanged(const std::vector<TVDisplay>& before, const std::vector<TVDisplay>& now);
  void stateChanged();
  // The open panel changed: a settings panel for a game without settings closes at once.
  void panelChanged();
  // The window reports the display it is on.
  void displayChanged(std::optional<std::uint32_t> display);

  void showNotice(const std::string& text);
  const std::optional<std::string>& notice() const;
  const std::optional<CouchMove>& move() const { return move_; }
  std::optional<std::uint32_t> couchDisplay() const;
  int columns() const { return columns_; }
  const std::optional<std::string>& askedRun() const { return askedRun_; }
  bool settling() const;

  // Clicks: a cover, a menu row, a run-question row, the quit panel's buttons.
  void coverTap(const std::string& gameID);
  void chooseMenu(CouchMenuRow row);
  void chooseRun(int row);
  void cancelQuit();
  // The first click on a settings row focuses it; a click on the focused row presses it.
  void chooseSetting(int row);
  void exitCouch();

  // Runs after every change the view must draw.
  void onChange(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  void runPrimary(const CouchPrimary& primary, const std::string& gameID);
  void activateTV(int row);
  void askRunQuestion();
  // A run report's thanks note that reaches how its sending ended shows as a notice.
  void followThanks();
  // One press on a row of the open settings panel: 0 a press, -1 left, +1 right.
  void changeSetting(int row, int step);
  bool closeEmptySettings();
  void changed();

  Inputs in_;
  std::optional<std::uint32_t> couchDisplay_;
  std::optional<CouchMove> move_;
  std::optional<std::pair<std::uint32_t, double>> moveNotice_;
  std::optional<std::string> askedRun_;
  std::optional<double> runCardClosed_;
  std::optional<std::string> notice_;
  std::optional<PlayerReports::Thanks> thanks_;
  std::shared_ptr<void> noticeTask_;
  int columns_ = 5;
  std::function<void()> changed_;
  // The last shelf order and what it was worked out from.
  mutable GameList orderedFrom_;
  mutable std::set<std::string> orderedFavorites_;
  mutable std::shared_ptr<const std::vector<GameItem>> ordered_;
};

}  // namespace ombrel
