// One page of every moving or state-dependent look of the shared controls: covers at rest,
// hovered and selected, buttons that squeeze when pressed, the top bar's icon buttons in each
// state, a card's close control under the pointer, measured and unmeasured progress lines and
// the onboarding step rail. Its header names the conditions that change these looks (a game
// playing, Increase Contrast, Reduce Motion), so one page pictures them with and without.
#pragma once

#include <QWidget>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_item.h"
#include "demo/demo_scene.h"

class QEvent;
class QShowEvent;

namespace ombrel {

class GamePlayWatch;
class ProgressLine;
class TextBlock;

class MotionGallery : public QWidget {
 public:
  // The states of a top bar icon button, in this order.
  enum class IconState { rest, hover, active, focused };
  static constexpr std::array<IconState, 4> iconStates{IconState::rest, IconState::hover,
                                                       IconState::active, IconState::focused};
  // "rest", "hover", "open", "focused".
  static std::string_view rawValue(IconState state);
  // Exactly those four texts.
  static std::optional<IconState> iconState(std::string_view raw);

  // The catalogue game the covers show, standing in for Sekiro.
  static constexpr const char* galleryGameID = "diablo-iv";
  // That game of the rows, else the first row; none without rows.
  static std::optional<GameItem> galleryGame(const std::vector<GameItem>& rows);
  // The same of the catalogue's fixture rows.
  static std::optional<GameItem> galleryGame();

  // "Motion", then each condition in force after ", ".
  static std::string header(bool playing, bool highContrast, bool reduceMotion);
  // What the unmeasured line does under these conditions.
  static std::string sweepCaption(bool reduceMotion, bool playing);

  // Where a picture of the page stands on the motion clock once the page shows: every move of
  // a control has ended, and the unmeasured line, on the way back of its first swing, has its
  // bar in the middle.
  static constexpr std::chrono::milliseconds pictured{2660};

  // Without a watch, the shared one.
  explicit MotionGallery(std::shared_ptr<GamePlayWatch> watch = nullptr, QWidget* parent = nullptr);
  ~MotionGallery() override;

  // Both scenes' root.
  static DemoRootKind root();

  TextBlock* headerText() const { return header_; }
  TextBlock* sweepText() const { return sweepCaption_; }
  ProgressLine* measuredLine() const { return measured_; }
  ProgressLine* sweepingLine() const { return sweeping_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void follow();

  std::shared_ptr<GamePlayWatch> watch_;
  TextBlock* header_ = nullptr;
  TextBlock* sweepCaption_ = nullptr;
  ProgressLine* measured_ = nullptr;
  ProgressLine* sweeping_ = nullptr;
  bool pictureHeld_ = false;
};

}  // namespace ombrel
