// What the library window does around its sheets: the one in-window presenter of the sheet
// its state names, the bookkeeping when a sheet goes away, when a performance result or an
// install notice is offered, game links, the palette during onboarding, and entering couch
// mode from a controller. Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controllers/couch_input.h"
#include "core/game_item.h"
#include "model/view/view_state.h"
#include "ui/library/library_context.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {

// A game is waiting for its store, starting or playing.
bool anyGameRunning(const std::vector<GameItem>& games);

// The handlers of the window's sheets and events, as plain calls on its state and closures.
class WindowEvents {
 public:
  struct Inputs {
    LibraryUIState* ui = nullptr;
    bool demo = false;
    std::function<void()> clearPerformanceResult;
    std::function<void()> clearInstallNotice;
    // Brings the app and the library window forward.
    std::function<void()> showWindow;
    // The player's choice to enter couch mode when a controller connects.
    std::function<bool()> couchOnController;
    std::function<bool()> appActive;
    // A controller's test is running.
    std::function<bool()> testingController;
  };

  explicit WindowEvents(Inputs inputs);

  // Every new view state, the first included: the install notice, the performance result
  // and whether a game runs.
  void viewChanged(const ViewState& state);
  // The shown sheet changed from `before` to the one the state now holds.
  void sheetChanged(const std::optional<LibraryUIState::Sheet>& before);
  // The palette opened or closed.
  void paletteOpenChanged();
  // A game link was handled.
  void gameLinkOpened();
  // A controller's primary or menu button enters couch mode.
  void controllerInput(const CouchInput& input);
  // The connected controller's name; a name after none is a connection.
  void controllerChanged(const std::optional<std::string>& name);
  void appBecameActive();

  // Offers the model's performance result once per result.
  void offerPerformanceResult();
  void checkAutoEnter();

  const std::optional<std::string>& shownResult() const { return shownResult_; }

 private:
  bool onboardingDone() const { return !state_ || state_->onboarding == OnboardingState::done; }

  Inputs in_;
  std::optional<ViewState> state_;
  std::optional<std::string> shownResult_;
  std::optional<std::optional<std::string>> noticeGame_;
  std::optional<std::optional<std::string>> result_;
  std::optional<bool> running_;
  std::optional<std::optional<std::string>> controller_;
};

// What a sheet's content is made with.
struct SheetContext {
  LibraryContext& library;
  // The view state at the time the sheet was made.
  const ViewState& state;
  // Closes the sheet through the window's queue.
  std::function<void()> dismiss;
  // The add-game flow reports with it whether it is busy.
  std::function<void(bool)> addGameBusy;
};

// Makes the content of one case of sheet; an empty function leaves the stand-in.
using SheetFactory =
    std::function<QWidget*(const LibraryUIState::Sheet&, SheetContext&, QWidget* parent)>;

// The window's one presenter: an in-window layer over everything that dims the window and
// holds the shown sheet's content in its middle. A sheet with the same identity as the one up
// keeps its content; another identity replaces it.
class SheetHost : public QWidget {
 public:
  SheetHost(LibraryContext& context, QWidget* parent);

  // Replaces the maker of sheet contents for every case.
  void setFactory(SheetFactory factory) { factory_ = std::move(factory); }
  // Shows what the window state names; none hides the layer.
  void present(const std::optional<LibraryUIState::Sheet>& sheet, const ViewState& state);

  QWidget* content() const { return content_; }
  // Centres the content in the layer at its height for the width it gets, as far as the
  // window has room; the window calls it whenever it lays out, and the content's own layout
  // requests call it as the content fills in.
  void placeContent();
  const std::optional<std::string>& shownID() const { return shownID_; }

  // The stand-in content of cases whose sheet is not built yet: the sheet's name and a Done
  // button.
  static QWidget* standIn(const LibraryUIState::Sheet& sheet, SheetContext& context,
                          QWidget* parent);
  // The name a stand-in shows for a sheet.
  static std::string title(const LibraryUIState::Sheet& sheet);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Kept free around the sheet.
  static constexpr int margin = 24;

  LibraryContext& context_;
  SheetFactory factory_;
  QWidget* content_ = nullptr;
  std::optional<std::string> shownID_;
  // Placing the content lays it out, which may ask for another placing.
  bool placing_ = false;
};

}  // namespace ombrel
