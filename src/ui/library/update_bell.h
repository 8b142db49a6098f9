// The update bell in the library window's top bar: it lights and rings once when an update is
// ready and nothing plays, shows "Installing update…" beside it while one installs, and opens
// a panel with the update and the player's choices. It renders the view state's badge and
// three flags of the update controller; every choice goes through the calls it is given.
// Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "model/view/update_records.h"
#include "model/view/view_state.h"
#include "ui/kit/kit_button.h"
#include "ui/library/library_context.h"

namespace ombrel {

class MotionValue;
class TextBlock;

// How this copy looks for updates.
enum class UpdateChecks { off, byHand, automatic };
UpdateChecks updateChecks(bool running, bool automatic, bool demo);

// The bell's label, tooltip and accessible name.
std::string updateBellLabel(const UpdateBadge& update, bool playing, UpdateChecks checks);

class UpdateBellButton : public KitButton {
 public:
  static constexpr double side = 30;
  // How far one wiggle turns the bell each way, in degrees, and how long it lasts.
  static constexpr double wiggleDegrees = 14;
  static constexpr double wiggleSeconds = 0.6;

  explicit UpdateBellButton(QWidget* parent = nullptr);
  // Lighting rings the bell once, unless `ring` is false (the state it was first shown in).
  void setLit(bool lit, bool ring = true);
  bool lit() const { return lit_; }
  void setActive(bool active);
  // Grows by one each time the bell lights with motion allowed.
  int rings() const { return rings_; }
  // The wiggle's turn now, in degrees; 0 at rest.
  double wiggleAngle() const;
  MotionValue* wiggle() const { return wiggle_; }
  QSize sizeHint() const override { return {static_cast<int>(side), static_cast<int>(side)}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool lit_ = false;
  bool active_ = false;
  int rings_ = 0;
  // 0 to 1 through one wiggle.
  MotionValue* wiggle_;
};

class UpdateBellPanel : public QWidget {
 public:
  static constexpr int width = 340;
  enum class Choice { install, later, skip, notes, check };

  struct Inputs {
    UpdateBadge update{};
    bool playing = false;
    UpdateChecks checks = UpdateChecks::automatic;
    bool canCheck = true;
    std::optional<Choice> forceHover{};
    std::function<void(Choice)> choose{};
    // The one sentence that sums the notes up.
    std::function<std::optional<std::string>(const ReleaseNotes&)> headline{};
  };

  static std::optional<std::string> statusLine(const UpdateBadge& update, bool playing,
                                               UpdateChecks checks);
  // Whether the panel shows the offer, with its buttons, rather than a status.
  static bool showsOffer(const Inputs& inputs);

  explicit UpdateBellPanel(Inputs inputs, QWidget* parent = nullptr);

 private:
  Inputs inputs_;
};

class UpdateBadgeView : public QWidget {
 public:
  struct Calls {
    std::function<void()> install{};
    std::function<void()> later{};
    std::function<void()> skip{};
    std::function<void()> check{};
    std::function<void()> openSheet{};
    // The update controller's flags.
    std::function<bool()> running{};
    std::function<bool()> checksAutomatically{};
    std::function<bool()> canCheck{};
    std::function<std::optional<std::string>(const ReleaseNotes&)> headline{};
    bool demo = false;
  };

  // Every choice goes to the window's model and the sheet opens in the window's queue; the
  // headline is left to setHeadline. Without a model the bell only shows.
  static Calls callsOver(const LibraryContext& context);

  explicit UpdateBadgeView(Calls calls, QWidget* parent = nullptr);
  void setHeadline(std::function<std::optional<std::string>(const ReleaseNotes&)> headline) {
    calls_.headline = std::move(headline);
  }
  void apply(const ViewState& view);
  // Whether the installing caption may show (not in the top bar's tightest form).
  void setCaptionAllowed(bool allowed);

  UpdateBellButton* bell() const { return bell_; }
  UpdateBellPanel::Inputs panelInputs() const;
  bool showing() const { return popup_ != nullptr && showing_; }
  void toggle();
  // Closes the panel and runs the choice on a later turn of the main loop.
  void choose(UpdateBellPanel::Choice choice);
  void perform(UpdateBellPanel::Choice choice);

  QSize sizeHint() const override;

 private:
  void place();
  Calls calls_;
  UpdateBadge update_{};
  bool playing_ = false;
  bool captionAllowed_ = true;
  bool showing_ = false;
  bool applied_ = false;
  UpdateBellButton* bell_;
  TextBlock* caption_;
  QPointer<QWidget> popup_;
};

}  // namespace ombrel
