// The release notes of the running version as a library sheet, and the check after launch
// that opens it once after a version change. Main thread only.
#pragma once

#include <QObject>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "model/view/update_records.h"
#include "model/view/view_state.h"

namespace ombrel {

class MainQueue;
class TextBlock;

class WhatsNewSheet : public QWidget {
 public:
  static constexpr int sheetWidth = 520;
  static constexpr double artHeight = 150;

  struct Inputs {
    std::optional<WhatsNew> whatsNew{};
    // Shown in the title when there is no value.
    std::string currentVersion{};
    std::optional<GameItem::Art> art{};
    std::function<void()> dismiss{};
    // Runs once when the sheet goes, however it was closed; empty for a demo model.
    std::function<void()> seen{};
    // The game testers of this version are asked about: its id and title.
    std::optional<std::pair<std::string, std::string>> testGame{};
    // The selected game when it is in the library and has been played.
    std::optional<std::string> selectedPlayed{};
    // Opens the run report of a game, or the games to report on without one; empty for a
    // demo model.
    std::function<void(const std::optional<std::string>& gameID)> report{};
  };

  // The first game of the rows with the value's test game as its Steam app id, in the
  // library and played.
  static std::optional<std::pair<std::string, std::string>> testGameOf(
      const std::optional<WhatsNew>& whatsNew, const std::vector<GameItem>& games);
  // The test-game button's title; none when the notes ask for no testing.
  static std::optional<std::string> testButtonTitle(const Inputs& inputs);

  // The art band shows the selected game's art, or else the first game's.
  static std::optional<GameItem::Art> artOf(const ViewState& state);
  static std::string title(const Inputs& inputs);

  explicit WhatsNewSheet(Inputs inputs, QWidget* parent = nullptr);
  ~WhatsNewSheet() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Inputs inputs_;
};

// Opens What's New at most once per process, some seconds after the watched window first
// comes on screen, when the record says so.
class WhatsNewAtLaunch : public QObject {
 public:
  static constexpr std::chrono::seconds delay{3};

  struct Inputs {
    std::shared_ptr<MainQueue> main{};
    bool demo = false;
    // The view state at the moment of the check.
    std::function<const ViewState*()> state{};
    // The record's answer for the state's value and whether a game is busy.
    std::function<bool(const std::optional<WhatsNew>& whatsNew, bool busy)> shouldShow{};
    std::function<void()> open{};
  };

  // Watches `window` for its showing; goes with it.
  WhatsNewAtLaunch(Inputs inputs, QWidget* window);
  ~WhatsNewAtLaunch() override;

  // The check runs at most once per process, whichever window starts it.
  static bool& launchCheckStarted();

  void windowShown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void check();

  Inputs in_;
  std::stop_source stop_;
};

}  // namespace ombrel
