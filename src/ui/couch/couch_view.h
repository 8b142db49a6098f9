// Couch mode on screen: the full-screen library for the sofa, drawn by one widget from the
// couch controller's values — the header, the focused game's details, the grid of covers,
// the hint bar, the launch card, the open panel and the notice — and driven by the gamepad
// monitor's input, seven keys and the mouse. It takes the window into full screen, moves it
// to the display the player picks, and puts it back when couch mode ends.
#pragma once

#include <QCache>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "controllers/gamepad_monitor.h"
#include "ui/kit/motion_value.h"
#include "ui/couch/couch_accessible.h"
#include "ui/couch/couch_controller.h"
#include "ui/couch/couch_layout.h"

class QScreen;

namespace ombrel {

class GameTitle;
class QuietButton;
struct ScreenOutput;

// The displays couch mode can use: on X from XRandR's outputs, else from the screens Qt knows,
// with the built-in panel told apart by its connector name and each screen numbered once per
// run by its connector.
namespace CouchScreens {
std::vector<TVDisplay> displays();
// Screens that show the same part of the desktop are one picture on several outputs: each
// mirrors one of them, the main one if it is among them, else a built-in one, else the first.
std::vector<TVDisplay> withMirrors(const std::vector<std::pair<TVDisplay, QRect>>& screens);
// The displays of XRandR's outputs, main first: a clone names the output it shows.
std::vector<TVDisplay> fromOutputs(const std::vector<ScreenOutput>& outputs);
// Whether the outputs' pictures are the toolkit's screens, one each. Couch mode moves between
// the toolkit's screens, so where they differ (a monitor set up on part of an output, which
// XRandR lists as one output and the toolkit as two screens) the screens are the displays.
bool outputsMatchScreens(const std::vector<TVDisplay>& outputs, std::size_t screens);
// The list offered: XRandR's outputs (none off X) where they match the toolkit's `screens`,
// else the toolkit's screens.
std::vector<TVDisplay> chosen(std::optional<std::vector<TVDisplay>> outputs, std::size_t screens,
                              const std::function<std::vector<TVDisplay>()>& ofScreens);
// The displays of the toolkit's screens, main first.
std::vector<TVDisplay> fromScreens();
std::uint32_t idOf(const QScreen* screen);
QScreen* screenOf(std::uint32_t id);
// Calls `changed` on the main thread, once per burst, after XRandR reports a change of the
// screens, outputs or CRTCs on the toolkit's own X connection (a clone changes no screen of
// the toolkit's). None off X. The watch ends with the returned object.
std::unique_ptr<QObject> watchOutputs(std::function<void()> changed);
}  // namespace CouchScreens

class CouchView : public QWidget {
 public:
  struct Inputs {
    LibraryUIState* ui = nullptr;
    std::shared_ptr<CouchModel> model;
    std::function<const ViewState&()> state;
    // None: the gamepad monitor's current controller; a value fixes it (demo scenes).
    std::optional<std::optional<GamepadInfo>> pad;
    std::optional<std::vector<ControllerInfo>> pads;
    std::optional<std::vector<TVDisplay>> displays;
    std::optional<std::string> fixedNotice;
    // The display couch mode is on, fixed (demo scenes).
    std::optional<std::uint32_t> couchOn;
    std::shared_ptr<GamepadMonitor> monitor;
    std::function<std::set<std::string>()> favorites;
    // Opens the controller test for a controller of the TV card; none in demo mode.
    std::function<void(const ControllerInfo&)> testController;
    // Open the desktop's display settings and a help topic (by id) from the TV card; none
    // in demo mode.
    std::function<void()> openDisplays;
    std::function<void(const std::string& topic)> openHelp;
    // A help topic's title (by id); none when the help has no such topic.
    std::function<std::optional<std::string>(const std::string& topic)> helpTitle;
    // The games' couch settings; none: no game has any.
    std::shared_ptr<const CouchSettingsSource> settings;
    // Takes the window into full screen and moves it; off for demo scenes and snapshots.
    bool fullScreen = true;
  };

  explicit CouchView(Inputs inputs, QWidget* parent = nullptr);
  ~CouchView() override;

  CouchController& controller() { return *controller_; }
  CouchGeometry geometryNow() const { return CouchGeometry::of(width(), height()); }
  // The grid's scroll offset, in points from its top.
  double scroll() const { return scroll_; }
  // Where a game's cover is drawn now, in the view's coordinates; empty when off screen.
  QRectF coverRect(const std::string& gameID) const;
  // The panel card's rows as drawn, in order.
  const std::vector<QRectF>& rowRects() const { return rowRects_; }
  // The TV card's Displays Settings… button and help line as drawn; empty while not shown.
  QRectF displaysSettingsRect() const { return displaysSettings_; }
  QRectF streamingHelpRect() const { return streamingHelp_; }
  QuietButton* exitButton() const { return exit_; }
  // Whether the couch window is full screen because couch mode put it there.
  bool enteredFullScreen() const { return entered_; }
  // A full-screen transition of the window is under way; moves wait for its end.
  bool transitioning() const { return transitioning_; }
  // What ended the last transition: the window showing its new state, or the time limit
  // (underWay while one runs, or before the first).
  enum class TransitionEnd { underWay, shown, limit };
  TransitionEnd transitionEnd() const { return transitionEnd_; }
  // The limit for transitions begun from now on; three seconds unless a test needs longer.
  void setTransitionLimit(std::chrono::milliseconds limit) {
    transitionLimit_ = static_cast<int>(limit.count());
  }
  // How far the moves of the last change have come, 0 to 1: the focused cover's lift, the
  // new details over the old, the open panel's arrival. 1 once still.
  double liftShown() const { return lift_.value(); }
  double detailsShown() const { return detailsIn_.value(); }
  double panelShown() const { return panelIn_.value(); }
  // Paints one frame into `painter`; the benches draw with it.
  void paintTo(QPainter& painter);
  // What the last frame showed, for assistive technology, in reading order: the open panel's
  // parts over the covers on screen.
  const std::vector<CouchAccessibleItem>& accessibleItems() const { return accessible_; }
  // Does what a click on the item does.
  void press(const CouchAccessibleItem& item);
  // The TV card's help line: its topic's title in it.
  std::string streamingHelpLine() const;

  // What the last frame's details band showed of the focused game, or of the empty library.
  struct Details {
    struct Text {
      std::string text;
      QFont font;
      QColor colour;
      QRectF rect;
      int lines = 0;
    };
    struct Pill {
      std::string title;
      QRectF rect;
      bool prominent = false;
    };
    // Empty in the empty library's band.
    std::string gameID;
    std::optional<Text> status;
    // Where the game's title art is drawn.
    QRectF title;
    // The two lines, or the note; the empty library's heading and sentence.
    std::vector<Text> lines;
    std::optional<Pill> pill;
  };
  const Details& details() const { return details_; }
  // The title art of the focused game, drawn into the band.
  GameTitle* gameTitle() const { return title_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void follow(const std::string& gameID);
  // Full screen: the window taken, its transitions, the move requests held back meanwhile.
  void adoptWindow();
  void reportDisplay();
  void beginTransition(bool entering);
  void endTransition();
  void windowChanged();
  void followMove();
  void runPending();
  void leaveWindow();
  void watchScreens();
  void paintHeader(QPainter& painter, const CouchGeometry& g);
  // `current`: the details of the focused game rather than those fading out.
  void paintDetails(QPainter& painter, const CouchGeometry& g, const std::vector<GameItem>& games,
                    const std::optional<GameItem>& focused, const CouchContext& context,
                    bool current);
  // Draws a game's title art, as its GameTitle sets it, with its bottom-left at `bottomLeft`;
  // gives the rectangle it took.
  QRectF paintTitle(QPainter& painter, GameTitle& title, const GameItem& game, QPointF bottomLeft,
                    double maxWidth);
  void paintGrid(QPainter& painter, const CouchGeometry& g, const std::vector<GameItem>& games,
                 const std::optional<GameItem>& focused, bool ringHidden);
  void paintHints(QPainter& painter, const CouchGeometry& g, const CouchContext& context);
  void paintLaunch(QPainter& painter, const GameItem& starting);
  void paintPanel(QPainter& painter, const CouchContext& context);
  void paintNotice(QPainter& painter, const std::string& text);

  bool reduceMotion() const;
  // Starts the moves a new focus makes, or puts them at their end when nothing was drawn yet.
  void moveFocus(const std::optional<std::string>& from, bool animated);

  Inputs in_;
  std::unique_ptr<CouchController> controller_;
  // The kit's motion: the grid's scroll, the lift of the focused cover and the settling of the
  // one before, the details' cross-fade and the panel's arrival.
  MotionValue scrollMotion_;
  MotionValue lift_{1};
  MotionValue settle_{0};
  MotionValue detailsIn_{1};
  MotionValue panelIn_{1};
  std::optional<std::string> previousFocus_;
  bool panelWasOpen_ = false;
  bool painted_ = false;
  QuietButton* exit_;
  double scroll_ = 0;
  std::optional<std::string> lastFocus_;
  std::vector<ControllerInfo> pads_;
  std::vector<TVDisplay> displays_;
  std::unique_ptr<QObject> outputWatch_;
  std::vector<std::pair<std::string, QRectF>> tiles_;
  // Label covers drawn once each: a frame shows a few dozen, and laying out their titles is
  // most of what a frame would cost.
  QCache<QString, QImage> labelCovers_{96};
  const QImage& labelCover(const GameItem& game, QSizeF size, double ratio);
  std::vector<QRectF> rowRects_;
  std::vector<CouchAccessibleItem> accessible_;
  Details details_;
  // The focused game's title art and, while the details cross-fade, the one fading out; never
  // shown themselves, only drawn into the band. Each keeps its last picture.
  GameTitle* title_ = nullptr;
  GameTitle* leaving_ = nullptr;
  struct TitlePicture {
    // What the title was last given.
    std::string gameID;
    std::string title;
    GameItem::Art art;
    double maxWidth = 0;
    QString key;
    QImage image;
  };
  std::map<const GameTitle*, TitlePicture> titlePictures_;
  std::vector<CouchAccessibleItem> panelItems_;
  QRectF displaysSettings_;
  QRectF streamingHelp_;
  GamepadMonitor::InputToken inputs_;
  Announcer::Token padWatch_;
  Announcer::Token listWatch_;
  // The window couch mode took, where it was, and what it did to it.
  QPointer<QWidget> window_;
  std::optional<CouchSavedFrame> saved_;
  bool entered_ = false;
  std::optional<int> movedSerial_;
  std::optional<CouchMove> pending_;
  bool transitioning_ = false;
  bool enteringFullScreen_ = false;
  bool lastFull_ = false;
  int transition_ = 0;
  int transitionLimit_ = 3000;
  TransitionEnd transitionEnd_ = TransitionEnd::underWay;
  bool shown_ = false;
};

}  // namespace ombrel
