/*
 * Draws the add-game sheet as one step at a time, each built from the state held in an
 * AddGameFlow. Button handlers either call a method of the flow or set one of its fields and
 * redraw. The flow reports its own changes through onChange, which also ends in render(). Each
 * redraw drops the old step frame and builds a new one, so anything that must survive a redraw has
 * to live in the flow or in the sheet's members. The step builders leave cancel_, default_ and
 * submit_ behind for the sheet-wide Escape and Return shortcuts. closeSheet() sets closing_, and
 * from then on render() does nothing.
 */
#include "ui/adding/add_game_sheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "base/brand.h"
#include "base/byte_count.h"
#include "base/date.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/view/view_state.h"
#include "ui/adding/add_game_frame.h"
#include "ui/adding/add_game_step_rules.h"
#include "ui/adding/bring_folder_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/decorative.h"
#include "ui/kit/elapsed_time.h"
#include "ui/kit/link_button.h"
#include "ui/kit/notice.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/text_block.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Kind = AddGameFlow::StepKind;

constexpr FontToken bodyFont{14, FontWeight::regular, FontDesign::standard};
constexpr FontToken noteFont{12, FontWeight::regular, FontDesign::standard};
constexpr FontToken pathFont{11, FontWeight::regular, FontDesign::monospaced};
constexpr FontToken labelFont{13, FontWeight::medium, FontDesign::standard};
constexpr BrandColor warmGrey = Brand::stoneColor;
constexpr BrandColor creamText = BrandColor::fromHex(Brand::creamColor.hex, 0.84);

QString q(const std::string& text) { return QString::fromStdString(text); }

// The sheet's words in the app's language, with the values in their places.
std::string say(std::string_view key, const std::vector<std::string>& values = {}) {
  return localized(key, "The add-game sheet", values);
}

std::vector<std::string> productName() { return {std::string(Brand::name)}; }

// The translated title doubles as the object name, so a lookup by name depends on the app's
// language unless the caller sets another name, as bringOver() does. An empty press is allowed,
// and the click then does nothing. Callers may pass a null parent, because the layout that later
// takes the button gives it one.
QuietButton* quiet(const std::string& title, std::function<void()> press, QWidget* parent) {
  QuietButtonStyle style;
  style.height = 32;
  auto* button = new QuietButton(q(title), style, parent);
  button->setObjectName(q(title));
  // The button is also the context object of the connection, so the connection and the stored
  // press go when the button goes.
  QObject::connect(button, &KitButton::clicked, button, [press = std::move(press)] {
    if (press) press();
  });
  return button;
}

// Works like quiet(), with the same naming and the same tolerance for an empty press. The concrete
// type is returned because nameStep() keeps a guarded pointer to it and switches it on and off
// while the user types.
AddGamePrimaryButton* primary(const std::string& title, std::function<void()> press,
                              QWidget* parent) {
  auto* button = new AddGamePrimaryButton(q(title), parent);
  button->setObjectName(q(title));
  QObject::connect(button, &KitButton::clicked, button, [press = std::move(press)] {
    if (press) press();
  });
  return button;
}

// A row of footer buttons, in order.
QWidget* footerRow(std::initializer_list<QWidget*> buttons, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(int(Space::s));
  // Null entries are skipped, so a step can leave a button out without building a different row.
  // nothingInFolder() does this with its folder button. Adding a button to the layout also makes
  // the row its parent.
  for (QWidget* button : buttons)
    if (button) line->addWidget(button);
  return row;
}

// A column of step content with the given spacing and room above it.
QVBoxLayout* contentColumn(QWidget* content, double spacing, double above = Space::s) {
  // The widget takes ownership of the layout it is given here. Both distances lose any fraction
  // when they become whole pixels.
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, int(above), 0, 0);
  column->setSpacing(int(spacing));
  return column;
}

// The path as the sheet shows it: from the bottle's C: drive on, or with the home folder as "~".
std::string displayPath(const fs::path& url) {
  // The drive test runs before the home test, so a bottle that lies inside the home folder shows
  // as a C: path and not as "~". A path that fits neither rule comes back unchanged.
  std::string path = url.string();
  const std::string drive = "/drive_c/";
  // The first "/drive_c/" counts. "/x/bottle/drive_c/Games/A/a.exe" leaves "Games/A/a.exe" and
  // ends up as "C:\Games\A\a.exe". A path that stops at "/drive_c" has no closing slash, so it
  // doesn't match and goes on to the home rule.
  if (auto at = path.find(drive); at != std::string::npos) {
    std::string rest = path.substr(at + drive.size());
    for (char& c : rest)
      if (c == '/') c = '\\';
    return "C:\\" + rest;
  }
  // With HOME unset or empty there is no prefix to shorten. An empty one would otherwise match
  // each absolute path and put "~" before it.
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::string prefix = home;
    if (path == prefix) return "~";
    // The slash is part of the test, so only whole folder names match. With HOME at "/home/me",
    // "/home/me/Games" becomes "~/Games", while "/home/me2/Games" stays as it is.
    if (path.rfind(prefix + "/", 0) == 0) return "~" + path.substr(prefix.size());
  }
  return path;
}

// The label is made from the full path, and then its text is replaced with the short form from
// displayPath().
TextBlock* pathLine(const fs::path& url, QWidget* parent, bool highContrast) {
  auto* line = addGameText(url.string(), pathFont, TextLevel::tertiaryColor(highContrast), parent, 1);
  line->setText(displayPath(url));
  line->setObjectName("path");
  return line;
}

// Fades the bottom of the chooser's rows while more lie below.
class RowsFade : public QWidget {
 public:
  static constexpr int fadeHeight = 28;
  explicit RowsFade(QWidget* parent) : QWidget(parent) {
    setObjectName("rowsFade");
    // The strip lies over the lowest visible row, so mouse events have to pass through it or that
    // part of the row couldn't be clicked.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    markDecorative(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The gradient runs over the widget's own height, so the full panel colour falls on the bottom
    // edge whatever size place() gives the strip.
    QLinearGradient fade(0, 0, 0, height());
    fade.setColorAt(0, qColor(Brand::panelColor, 0));
    fade.setColorAt(1, qColor(Brand::panelColor));
    painter.fillRect(rect(), fade);
  }
};

// A scroll area that keeps a RowsFade at the foot of its viewport. The strip is a child of the
// scroll area and not of the scrolled list, so it stays put while the rows move under it. place()
// sets both its position and its visibility, and runs on scrolling, on a changed scroll range and
// on a resize.
class ChooserScroll : public QScrollArea {
 public:
  explicit ChooserScroll(QWidget* parent) : QScrollArea(parent), fade_(new RowsFade(this)) {
    setObjectName("chooserRows");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Both signals are needed. The value changes when the user scrolls, but rows that grow or
    // shrink can change the range and leave the value alone, and the strip would then show or hide
    // wrongly.
    auto follow = [this] { place(); };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, follow);
  }
  // One pixel short of the end already counts as the end: with a maximum of 100, a value of 98
  // still has more below and 99 doesn't. When all rows fit, the maximum is 0 and the test is 0 <
  // -1, so the strip stays hidden.
  bool moreBelow() const {
    return verticalScrollBar()->value() < verticalScrollBar()->maximum() - 1;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    // The base class lays out the viewport here, so it has to run before place() reads the
    // viewport's geometry.
    QScrollArea::resizeEvent(event);
    place();
  }

 private:
  void place() {
    QRect port = viewport()->geometry();
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the 1. A viewport with
    // top 0 and height 300 has its bottom at 299, so the strip starts at 272 and covers 272 to
    // 299.
    fade_->setGeometry(port.left(), port.bottom() + 1 - RowsFade::fadeHeight, port.width(),
                       RowsFade::fadeHeight);
    fade_->setVisible(moreBelow());
    // The viewport is a sibling of the strip, and the strip must be above it in the stacking order
    // to be seen.
    fade_->raise();
  }
  RowsFade* fade_;
};

}  // namespace

// Connects the shortcuts and the flow, draws the chooser once, and starts the flow last. The order
// matters: onChange is in place before start() runs, so a step change that start() makes gets
// drawn.
AddGameSheet::AddGameSheet(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)) {
  setObjectName("addGameSheet");
  setFixedSize(sheetWidth, sheetHeight);
  sheetBackground(this);
  // This becomes layout(), which render() adds each step frame to, so it has to exist before the
  // first render().
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* holder = new SheetFocusHolder(this);
  holder->move(0, 0);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // The shortcut works while the focus is in the sheet or one of its children, so Escape keeps its
  // meaning in the rest of the window.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  // Escape presses the step's own button, so a disabled one also blocks the key. The shortcut
  // outlives many frames, which is why it reads cancel_ at the moment of the press and doesn't
  // hold on to one button.
  connect(escape, &QShortcut::activated, this, [this] {
    if (cancel_ && cancel_->isEnabled()) cancel_->click();
  });
  // Qt reports the main Return key and the keypad's Enter as two different keys. A step that sets
  // submit_ takes the key over; otherwise the default button is clicked if it is enabled. With
  // neither set, the key does nothing here.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), this);
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, this, [this] {
      if (submit_) {
        submit_();
      } else if (default_ && default_->isEnabled()) {
        default_->click();
      }
    });
  }
  flow_ = AddGameFlow::make({Kind::chooser}, in_.environment);
  // The flow is held by shared ownership and keeps this callback, so the callback must not rely on
  // the sheet still being there. The QPointer reads as null once the sheet has been destroyed.
  QPointer<AddGameSheet> self(this);
  flow_->onChange([self] {
    if (self) self->render();
  });
  if (in_.views) {
    connect(in_.views, &ViewStore::changed, this, [this] {
      // Only these steps read the view state.
      Kind kind = flow_->step.kind;
      // A redraw replaces each widget of the step, so an unrelated library change during the name
      // step would cost the text field its cursor and selection, and in a list step the scroll
      // position.
      if (kind == Kind::chooser || kind == Kind::done || kind == Kind::steamSetup) render();
    });
  }
  render();
  flow_->start(in_.start, in_.actions);
}

// Covers a sheet that is destroyed without closeSheet(). After closeSheet(), lastBusy_ is already
// false and the owner isn't told a second time, but the flow's cancel() does run again, so it has
// to bear being called twice.
AddGameSheet::~AddGameSheet() {
  folderMenu_.discard();
  ticking_.request_stop();
  if (in_.reportBusy && lastBusy_) in_.reportBusy(false);
  flow_->cancel();
}

// Setting closing_ comes first: a second call returns at once, and any change that the steps below
// bring about finds render() switched off. in_.close comes last, and nothing touches the sheet
// after it, so the owner may delete the sheet there. Handlers that act after closing copy what
// they need beforehand.
void AddGameSheet::closeSheet() {
  if (closing_) return;
  closing_ = true;
  folderMenu_.close();
  ticking_.request_stop();
  // Not busy is reported here even if the owner was never told otherwise. Clearing lastBusy_ keeps
  // the destructor from repeating the report.
  if (in_.reportBusy) in_.reportBusy(false);
  lastBusy_ = false;
  flow_->cancel();
  if (in_.close) in_.close();
}

// Opens the file panel for one of four purposes and hands the chosen path to the matching method
// of the flow. The flow's picking field is set for as long as the panel is open; without a picker
// it is cleared again straight away and nothing opens.
void AddGameSheet::pick(AddGameFlow::Picking what) {
  flow_->picking = what;
  if (!in_.picker) {
    flow_->picking.reset();
    return;
  }
  using Request = FilePicker::Request;
  Request request;
  switch (what) {
    case AddGameFlow::Picking::installer:
      request.kind = Request::Kind::openFile;
      request.message = say("Choose the game’s installer.");
      request.extensions = {"exe", "msi"};
      break;
    case AddGameFlow::Picking::folder:
      request.kind = Request::Kind::openFolder;
      request.message = say("Choose the folder the game is installed in.");
      break;
    case AddGameFlow::Picking::program:
      request.kind = Request::Kind::openFile;
      request.message = say("Choose the program that starts the game.");
      request.extensions = {"exe"};
      break;
    case AddGameFlow::Picking::gamesFolder:
      // A folder or an app's own folder.
      request.kind = Request::Kind::openFolder;
      request.message = say("Choose the folder or app your games are in.");
      // The start folder comes from the hint stored in the flow, so callers hand over the hint
      // through chooseGamesFolder() before they call pick().
      if (flow_->folderHint) request.startFolder = ImportFolderHint::startFolder(*flow_->folderHint);
      break;
  }
  // The answer can come long after the request, so the callback holds a weak pointer to the flow
  // and its own copy of the actions, and never touches the sheet. If the flow has gone by then,
  // the choice is dropped.
  std::weak_ptr<AddGameFlow> weak = flow_;
  AddGameActions actions = in_.actions;
  in_.picker->choose(request, [weak, what, actions](std::optional<fs::path> chosen) {
    auto flow = weak.lock();
    if (!flow) return;
    // Cleared before the test for an empty choice, so a panel that was dismissed also ends the
    // picking state.
    flow->picking.reset();
    if (!chosen) return;
    switch (what) {
      case AddGameFlow::Picking::installer: flow->useInstaller(*chosen); break;
      case AddGameFlow::Picking::folder: flow->useFolder(*chosen, actions); break;
      case AddGameFlow::Picking::program: flow->pickProgram(*chosen); break;
      case AddGameFlow::Picking::gamesFolder: flow->lookInFolder(*chosen, actions); break;
    }
  });
}

// Returns the menu only while its window is visible. A window that still exists but is hidden
// counts as no menu, so the next press on the row opens a new one.
ImportFolderMenu* AddGameSheet::folderMenu() const {
  auto* window = folderMenu_.window();
  return window && window->isVisible() ? window->content() : nullptr;
}

// The row works as a switch: a press while the menu is showing closes it and does nothing else.
// The row is passed on to open() along with the new window.
void AddGameSheet::toggleFolderMenu(QWidget* row) {
  if (folderMenu()) {
    folderMenu_.close();
    return;
  }
  QPointer<AddGameSheet> self(this);
  auto* menu = new ImportFolderMenu(std::nullopt, [self](std::optional<ImportFolderHint> hint) {
    if (!self) return;
    self->folderMenu_.close();
    // The menu is gone before the panel opens.
    MainQueue* main = self->in_.environment.main;
    auto open = [self, hint] {
      // The sheet can be closed or destroyed between posting and running, so both are tested again
      // here.
      if (!self || self->closing_) return;
      // pick() reads folderHint from the flow to find its start folder, so the hint goes to the
      // flow first.
      self->flow_->chooseGamesFolder(hint);
      self->pick(AddGameFlow::Picking::gamesFolder);
    };
    if (main) {
      main->post(open);
    } else {
      open();
    }
  }, this);
  folderMenu_.open(new ImportFolderMenuWindow(menu, {}, this), row);
}

// Updates the elapsed time and then schedules itself again one second later. The chain ends by
// itself when the step has no elapsed label, when the flow has no start time, or when there is no
// main queue to wait on.
void AddGameSheet::tick() {
  if (!elapsed_ || !flow_->startedAt || !in_.environment.main) return;
  // The environment's clock is used if it has one, otherwise the system clock. Both have to count
  // whole seconds since the Unix epoch, because startedAt is read the same way.
  std::int64_t now = in_.environment.now
                         ? in_.environment.now()
                         : std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  elapsed_->setTimes(Date::fromUnixSeconds(double(*flow_->startedAt)),
                     Date::fromUnixSeconds(double(now)));
  // While the installer has no window yet, each tick asks again. Once it has one, render()
  // rebuilds the step, and running() refreshes installerShown_. The redraw begins its own chain of
  // ticks, so this one has to return or two would run side by side.
  if (flow_->step.kind == AddGameFlow::StepKind::installerRunning && !installerShown_ &&
      in_.actions.installerShowing && in_.actions.installerShowing()) {
    // The installer's window is up: the step now speaks of it.
    render();
    return;
  }
  QPointer<AddGameSheet> self(this);
  // The token belongs to the current frame. The next render() or closeSheet() requests a stop on
  // its source, which calls off the waiting tick.
  in_.environment.main->postAfter(std::chrono::seconds(1), ticking_.get_token(), [self] {
    if (self) self->tick();
  });
}

// Replaces the whole step with a fresh one made from the flow's state. The order is to stop the
// old ticks, forget the pointers into the old frame, remove that frame, build the new one, start
// ticking if the step needs it, and finally report a changed busy state. Step builders count on
// starting with cancel_, default_, submit_ and elapsed_ empty.
void AddGameSheet::render() {
  if (closing_) return;
  // A stop_source can't be reset once a stop was requested, so a new one is made. With the old
  // one, the next chain of ticks would be called off from the start.
  ticking_.request_stop();
  ticking_ = std::stop_source{};
  // These point into the frame that is about to go. Clearing them also means that a step which
  // sets no default button leaves Return with nothing to press, and doesn't leave it pressing a
  // button of the step before.
  elapsed_ = nullptr;
  cancel_ = nullptr;
  default_ = nullptr;
  submit_ = nullptr;
  if (frame_) {
    // The pressed button may still be in its click: it goes once the event is over, and
    // leaves the sheet at once so nothing finds it there.
    frame_->hide();
    // Losing its parent also takes the frame out of the sheet's layout, so old frames don't pile
    // up there.
    frame_->setParent(nullptr);
    frame_->deleteLater();
  }
  auto& flow = *flow_;
  QWidget* made = nullptr;
  switch (flow.step.kind) {
    case Kind::chooser: made = chooser(); break;
    case Kind::done: made = done(); break;
    case Kind::programs: made = programs(); break;
    case Kind::name:
    case Kind::installerName: made = nameStep(); break;
    case Kind::installerRunning: made = running(); break;
    case Kind::scanning: {
      auto* content = new QWidget;
      auto* column = contentColumn(content, Space::m);
      column->addWidget(
          addGameText(say("Looking for the game’s program…"), bodyFont, creamText, content));
      auto* line = new ProgressLine(std::nullopt, content);
      line->setFixedWidth(260);
      column->addWidget(line);
      // Only a folder source has its path shown here. The high-contrast setting is asked of the
      // sheet, as the content has no parent yet.
      if (flow.source && flow.source->kind == AddGameFlow::Source::Kind::folder)
        column->addWidget(pathLine(flow.source->url, content, Environment::of(this).highContrast()));
      // The scan may still be running, so Back cancels it before it changes the step.
      auto* back = quiet(say("Back"), [this] {
        flow_->cancel();
        flow_->back();
      }, nullptr);
      cancel_ = quiet(say("Cancel"), [this] { closeSheet(); }, nullptr);
      made = new AddGameStepFrame(
          {say("Add a Game Folder"), std::nullopt, std::nullopt, content, back, cancel_});
      break;
    }
    case Kind::nothingFound: {
      // Decides both the wording and the footer. After an installer there is no Back, the same
      // rule that programs() follows.
      bool afterInstaller = flow.source && flow.source->kind == AddGameFlow::Source::Kind::installer;
      auto* content = new QWidget;
      auto* column = contentColumn(content, Space::s);
      std::string said =
          afterInstaller
              ? say("The installer closed, but %@ didn’t find a new game program.", productName())
              : say("%@ didn’t find a game program in this folder.", productName());
      column->addWidget(addGameText(said, bodyFont, creamText, content, 0, 3.5));
      column->addWidget(addGameText(say("Choose it yourself. It’s usually named after the game."),
                                    noteFont, warmGrey, content));
      QWidget* back =
          afterInstaller ? nullptr : quiet(say("Back"), [this] { flow_->back(); }, nullptr);
      cancel_ = quiet(say("Cancel"), [this] { closeSheet(); }, nullptr);
      default_ =
          primary(say("Choose Program…"), [this] { pick(AddGameFlow::Picking::program); }, nullptr);
      made = new AddGameStepFrame({say("Which program starts the game?"), std::nullopt,
                                   flow.message, content, back,
                                   footerRow({cancel_, default_}, nullptr)});
      break;
    }
    case Kind::steamSetup: made = steamSetup(); break;
    case Kind::steamFind: made = steamFind(); break;
    case Kind::bringOver: made = bringOver(); break;
    case Kind::lookingInFolder: made = lookingInFolder(); break;
    // bringOver() serves two step kinds and reads the kind again to tell them apart.
    case Kind::bringOverFolder: made = bringOver(); break;
    case Kind::nothingInFolder: made = nothingInFolder(); break;
    // done() switches to this step when the sheet was given no openSettings callback.
    case Kind::gameSettings: made = placeholder(say("Game Settings")); break;
  }
  // Builders return a frame without a parent; from here on the sheet owns it.
  frame_ = made;
  frame_->setParent(this);
  layout()->addWidget(frame_);
  // A widget that gets a parent which is already on screen stays hidden until it is shown.
  frame_->show();
  // Only running() sets elapsed_. The first tick() fills in the true time at once and starts the
  // one-second chain.
  if (elapsed_) tick();
  // The owner hears about changes only: three redraws during one busy spell report true once, and
  // the first redraw after it reports false.
  if (flow.isBusy() != lastBusy_) {
    lastBusy_ = flow.isBusy();
    if (in_.reportBusy) in_.reportBusy(lastBusy_);
  }
}

// Builds a step with a single sentence, the flow's message and the buttons Back and Cancel. Back
// cancels running work before it leaves.
QWidget* AddGameSheet::placeholder(const std::string& title) {
  auto* back = quiet(say("Back"), [this] {
    flow_->cancel();
    flow_->back();
  }, nullptr);
  cancel_ = quiet(say("Cancel"), [this] { closeSheet(); }, nullptr);
  auto* content = new QWidget;
  contentColumn(content, Space::s)
      ->addWidget(addGameText(say("This way of adding a game isn’t available yet."), bodyFont,
                              creamText, content));
  return new AddGameStepFrame({title, std::nullopt, flow_->message, content, back, cancel_});
}

// Tells the user to set up Steam, and shows a progress row while that is under way. The view store
// redraws this step when the view changes, so the row and the button follow the state of the setup
// without any polling here.
QWidget* AddGameSheet::steamSetup() {
  bool settingUp = false;
  if (in_.views) {
    // The first Steam entry decides. Without a view store, or without a Steam entry in it, the
    // setup counts as not running.
    for (const StoreItem& item : in_.views->view().stores) {
      if (item.store != Store::steam) continue;
      settingUp = item.state.is<StoreItem::State::SettingUp>();
      break;
    }
  }
  auto* content = new QWidget;
  auto* column = contentColumn(content, Space::m);
  column->addWidget(addGameText(say("Set up Steam first."), bodyFont, creamText, content));
  column->addWidget(addGameText(say("Then install games in Steam. They show up here on their own."),
                                noteFont, warmGrey, content));
  if (settingUp) {
    auto* row = new QWidget(content);
    row->setObjectName("settingUpSteam");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, int(Space::xs), 0, 0);
    line->setSpacing(int(Space::s));
    auto* progress = new ProgressLine(std::nullopt, row);
    progress->setFixedWidth(200);
    line->addWidget(progress);
    line->addWidget(addGameText(say("Setting up Steam"), noteFont, warmGrey, row), 1);
    column->addWidget(row);
  }
  auto* back = quiet(say("Back"), [this] { flow_->back(); }, nullptr);
  cancel_ = quiet(say("Cancel"), [this] { closeSheet(); }, nullptr);
  auto* setUp = primary(say("Set Up Steam"), [this] {
    // Copied out first, because in_ belongs to the sheet and the sheet may be gone after
    // closeSheet(). The code below it uses the local copy alone.
    auto start = in_.actions.setUpSteam;
    closeSheet();
    if (start) start();
  }, nullptr);
  // A disabled default button also stops Return, since the shortcut checks isEnabled(). Setup
  // can't be started a second time from here while it is running.
  setUp->setEnabled(!settingUp);
  default_ = setUp;
  return new AddGameStepFrame({say("From Steam"), std::nullopt, std::nullopt, content, back,
                               footerRow({cancel_, setUp}, nullptr)});
}

// Shows a search box with one of four things under it: a progress row, a failure text, the list of
// results or a sentence that nothing matched. Before the first search there is nothing under the
// box. The term, the results and the picked game live in the flow, so they survive the redraw that
// each pick causes.
QWidget* AddGameSheet::steamFind() {
  auto& flow = *flow_;
  auto* content = new QWidget;
  auto* column = contentColumn(content, Space::m, Space::xxs);
  auto* search = new AddGameSearchBox(flow.searchTerm, content);
  column->addWidget(search);
  std::weak_ptr<AddGameFlow> weak = flow_;
  // Typing only stores the term. There is no redraw and no search here, so the field keeps its
  // cursor, and the list stays as it was until Return is pressed.
  connect(search->edit(), &QLineEdit::textEdited, search, [weak](const QString& typed) {
    if (auto live = weak.lock()) live->searchTerm = typed.toStdString();
  });
  // Return searches; it never adds.
  submit_ = [this] {
    // The old results go first, because the progress row appears only while there are none.
    // Otherwise the previous list would stay up during the new search.
    flow_->results.reset();
    flow_->searchSteam(in_.actions);
    // If the call leaves no search running, for instance because it ended at once, the cleared
    // results still have to be drawn. The step is checked as well, since the call may have moved
    // the flow on.
    if (flow_->step.kind == Kind::steamFind && !flow_->working) render();
  };
  // The order of the branches matters. A failure is tested before the list, so that its text wins
  // when both are set, and the last branch is left with results that are there but empty. If no
  // branch fits, area stays null and nothing is added.
  QWidget* area = nullptr;
  if (flow.working && !flow.results) {
    area = new QWidget(content);
    area->setObjectName("searching");
    auto* line = new QHBoxLayout(area);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(int(Space::s));
    auto* progress = new ProgressLine(std::nullopt, area);
    progress->setFixedWidth(200);
    line->addWidget(progress);
    line->addWidget(addGameText(say("Searching Steam"), noteFont, warmGrey, area), 1);
  } else if (flow.results && flow.searchFailure) {
    area = addGameText(*flow.searchFailure, FontToken{13, FontWeight::regular, FontDesign::standard},
                       warmGrey, content);
    area->setObjectName("searchFailure");
  } else if (flow.results && !flow.results->empty()) {
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName("steamResults");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, int(Space::s), 0);
    rows->setSpacing(2);
    for (const SteamGameResult& result : *flow.results) {
      // steamPick is optional, and an empty one equals no ID, so no row is selected before the
      // first click.
      bool selected = flow.steamPick == result.appID;
      auto* row = new AddGameRowButton(selected, list);
      row->setObjectName(q("steam:" + std::to_string(result.appID)));
      row->setAccessibleName(q(result.title));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(int(Space::s), 11, int(Space::s), 11);
      line->setSpacing(int(Space::s));
      line->addWidget(new AddGameRadio(selected, row), 0, Qt::AlignVCenter);
      line->addWidget(addGameText(result.title, labelFont, Brand::creamColor, row, 1), 1);
      // The loop variable refers into the flow's results, which the next search clears, so the
      // click handler keeps the number itself.
      std::int64_t appID = result.appID;
      connect(row, &KitButton::clicked, this, [this, appID] {
        flow_->steamPick = appID;
        render();
      });
      rows->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top with rows of normal size.
    rows->addStretch(1);
    scroll->setWidget(list);
    area = scroll;
    content->setMinimumHeight(280);
  } else if (flow.results) {
    area = addGameText(say("No Steam games match “%@”.", {flow.searchTerm}),
                       FontToken{13, FontWeight::regular, FontDesign::standard}, warmGrey, content);
    area->setObjectName("noMatch");
  }
  if (area) column->addWidget(area, 1);
  auto* back = quiet(say("Back"), [this] { flow_->back(); }, nullptr);
  cancel_ = quiet(say("Cancel"), [this] { closeSheet(); }, nullptr);
  // This button isn't stored in default_, and submit_ takes Return anyway, so adding a game takes
  // a press of the button itself.
  auto* add = primary(say("Add to Your Games"), [this] {
    QPointer<AddGameSheet> self(this);
    flow_->addSteamGame(in_.actions, [self] {
      // The add may answer after the sheet went.
      if (self) self->closeSheet();
    });
  }, nullptr);
  // Needs a picked game and no work in progress. A pick redraws the step, which is how the button
  // gets switched on.
  add->setEnabled(flow.steamPick.has_value() && !flow.working);
  // Each redraw creates a new search box, so the focus has to be given to it each time.
  search->edit()->setFocus();
  return new AddGameStepFrame({say("Find a Steam Game"),
                               say("Check a game before you install it in Steam. Until it’s "
                                   "installed, its label comes from its Steam page."),
                               flow.message, content, back, footerRow({cancel_, add}, nullptr)});
}

// The step shown while the flow looks through a chosen folder. The path line is added only if the
// flow has a chosen folder, while the title helper is handed the optional as it is and has to cope
// with an empty one.
QWidget* AddGameSheet::lookingInFolder() {
  auto& flow = *flow_;
  auto* content = new QWidget;
  auto* column = contentColumn(content, Space::m);
  column->addWidget(addGameText(say("Looking for games…"), bodyFont, creamText, content));
  auto* line = new ProgressLine(std::nullopt, content);
  line->setFixedWidth(260);
  column->addWidget(line);
  if (flow.chosenFolder)
    column->addWidget(pathLine(flow.chosenFolder->url, content, Environment::of(this).highContrast()));
  auto* back = quiet(say("Back"), [this] { flow_->back(); }, nullptr);
  cancel_ = quiet(say("Cancel"), [this] { closeSheet(); }, nullptr);
  return new AddGameStepFrame({BringFolderCopy::title(flow.chosenFolder), std::nullopt,
                               std::nullopt, content, back, cancel_});
}

// Covers two outcomes: a folder that was looked through without result, and one that was refused
// with a reason. A refusal shows its reason as the body and leaves out both the notes and the
// button for adding a game folder.
QWidget* AddGameSheet::nothingInFolder() {
  auto& flow = *flow_;
  // Asked of the sheet and not of the content, because the content has no parent until render()
  // puts the frame in place.
  bool highContrast = Environment::of(this).highContrast();
  const auto& folder = flow.chosenFolder;
  bool refused = folder && folder->refusal;
  auto* content = new QWidget;
  auto* column = contentColumn(content, Space::s);
  auto* body = addGameText(refused ? *folder->refusal : BringFolderCopy::nothingFound(folder),
                           bodyFont, creamText, content, 0, 3.5);
  body->setObjectName("nothingBody");
  column->addWidget(body);
  if (folder && !refused)
    for (const std::string& note : BringFolderCopy::notes(*folder))
      column->addWidget(addGameText(note, noteFont, warmGrey, content));
  if (folder) column->addWidget(pathLine(folder->url, content, highContrast));
  auto* back = quiet(say("Back"), [this] { flow_->back(); }, nullptr);
  cancel_ = quiet(say("Cancel"), [this] { closeSheet(); }, nullptr);
  // Null when the folder was refused; footerRow() then leaves it out.
  QWidget* addFolder =
      refused ? nullptr
              : quiet(say("Add a Game Folder…"), [this] { pick(AddGameFlow::Picking::folder); },
                      nullptr);
  default_ = primary(say("Choose Another Folder…"), [this] {
    // The hint from the last choice is used again, so the panel that pick() opens starts from the
    // same hint.
    flow_->chooseGamesFolder(flow_->folderHint);
    pick(AddGameFlow::Picking::gamesFolder);
  }, nullptr);
  return new AddGameStepFrame({say("No games to bring over"), std::nullopt, std::nullopt, content,
                               back, footerRow({cancel_, addFolder, default_}, nullptr)});
}

// Lists the games that can be brought over, with a check box for each, for two routes: an app the
// library knows, or a folder the user chose. The checked IDs live in flow.selected. Each click
// changes that set and redraws the step, which works out the title, the copy size and the detail
// text anew.
QWidget* AddGameSheet::bringOver() {
  auto& flow = *flow_;
  bool highContrast = Environment::of(this).highContrast();
  // The folder route lists what the look found; the app route what the library knows there.
  const AddGameFlow::ChosenFolder* folder =
      flow.step.kind == Kind::bringOverFolder && flow.chosenFolder ? &*flow.chosenFolder : nullptr;
  // The folder route takes its name from the chosen folder, or an empty string if there is none.
  // The app route carries the name in the step's value.
  const std::string app = flow.step.kind == Kind::bringOverFolder
                              ? (folder ? folder->appName() : std::string())
                              : flow.step.value;
  // A folder step without a chosen folder gets an empty list; it doesn't fall back to the
  // library's candidates. The result is a copy, so the loops below don't depend on the flow's own
  // lists.
  auto games = folder ? folder->games
               : flow.step.kind == Kind::bringOverFolder
                   ? std::vector<ImportCandidateItem>{}
                   : AddGameChooserRules::candidatesOf(flow.candidates, app);
  std::vector<std::string> chosen;
  std::vector<ImportCandidateItem> chosenGames;
  std::int64_t copyBytes = 0;
  // Collects what the button will bring over. A game that is already in the library is left out
  // even if its ID is still in the selected set.
  for (const auto& game : games) {
    if (game.inOmbrel || !flow.selected.contains(game.id)) continue;
    chosen.push_back(game.id);
    chosenGames.push_back(game);
    // Only games off the target's volume with a known size add to the total. With 4 GB on another
    // volume, 6 GB on the same one and a third game of unknown size, it comes to 4 GB. The
    // saturating sum stops at the largest value where a plain one could wrap round to a negative
    // number.
    if (!game.sameVolume && game.size) copyBytes = ByteCount::saturatingAdd(copyBytes, *game.size);
  }
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, int(Space::xxs), 0, 0);
  auto* scroll = new QScrollArea(content);
  scroll->setObjectName("bringOverRows");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  // Room on the right for the scroll bar.
  rows->setContentsMargins(0, 0, int(Space::s), 0);
  rows->setSpacing(2);
  for (const auto& game : games) {
    // Uses the same rule as the collecting loop above, so the check marks agree with the number on
    // the button.
    bool checked = flow.selected.contains(game.id) && !game.inOmbrel;
    // The row itself is never drawn as selected. The check box shows the state, and the accessible
    // description puts it into words for screen readers.
    auto* row = new AddGameRowButton(false, list);
    row->setObjectName(q("game:" + game.id));
    row->setAccessibleName(q(game.title));
    row->setAccessibleDescription(q(checked ? say("Checked") : say("Not checked")));
    row->setEnabled(!game.inOmbrel);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(int(Space::s), 10, int(Space::s), 10);
    line->setSpacing(int(Space::s));
    auto* check = new AddGameCheck(checked, game.inOmbrel ? 0.4 : 1, row);
    line->addWidget(check, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(addGameText(game.title, labelFont, game.inOmbrel ? warmGrey : Brand::creamColor,
                               row, 1));
    std::string source =
        game.foundIn ? say("From %@", {*game.foundIn}) : say("in “%@”", {game.bottle});
    top->addWidget(addGameText(source, FontToken{13, FontWeight::regular, FontDesign::standard},
                               warmGrey, row, 1), 1);
    texts->addLayout(top);
    std::string note;
    // For a game already in the library this one sentence replaces the remarks about volumes and
    // the game's own note, as the row can't be chosen anyway.
    if (game.inOmbrel) {
      note = say("Already in %@.", productName());
    } else {
      std::vector<std::string> sentences;
      if (game.otherVolume) sentences.push_back(say("On another volume."));
      if (game.note) sentences.push_back(*game.note);
      note = Phrase::joinSentences(sentences);
    }
    if (!note.empty())
      texts->addWidget(addGameText(note, noteFont, TextLevel::tertiaryColor(highContrast), row));
    line->addLayout(texts, 1);
    if (game.size)
      line->addWidget(addGameText(ByteCount::fileText(*game.size), noteFont,
                                  TextLevel::tertiaryColor(highContrast), row, 1), 0, Qt::AlignTop);
    // The loop refers into a list that is local to this method, so the click handler needs its own
    // copy of the ID.
    std::string id = game.id;
    connect(row, &KitButton::clicked, this, [this, id] {
      // erase() returns how many entries it removed. A 0 means the game wasn't checked, so it is
      // added; otherwise the click has just unchecked it.
      if (!flow_->selected.erase(id)) flow_->selected.insert(id);
      render();
    });
    rows->addWidget(row);
  }
  // A total of 0 means that no checked game needs a copy of known size, and the sentence is left
  // out.
  if (copyBytes >= 1) {
    auto* copies = addGameText(say("This copies %@ and can take a while.",
                                   {ByteCount::fileText(copyBytes)}),
                               noteFont, warmGrey, list);
    copies->setObjectName("copyNote");
    copies->setContentsMargins(int(Space::s), 0, int(Space::s), 0);
    rows->addSpacing(int(Space::s));
    rows->addWidget(copies);
  }
  if (folder) {
    for (const std::string& note : BringFolderCopy::notes(*folder)) {
      auto* shown = addGameText(note, noteFont, warmGrey, list);
      shown->setObjectName("folderNote");
      shown->setContentsMargins(int(Space::s), 0, int(Space::s), 0);
      rows->addSpacing(int(Space::s));
      rows->addWidget(shown);
    }
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  content->setMinimumHeight(280);
  auto* back = quiet(say("Back"), [this] { flow_->back(); }, nullptr);
  cancel_ = quiet(say("Cancel"), [this] { closeSheet(); }, nullptr);
  // The title follows the count: none gives "Bring Over" with the button disabled, one has its own
  // singular phrase, and three give "Bring Over 3 Games".
  std::string title = chosen.empty()       ? say("Bring Over")
                      : chosen.size() == 1 ? say("Bring Over 1 Game")
                                           : say("Bring Over %@ Games",
                                                 {std::to_string(chosen.size())});
  // The IDs are captured as they were when the step was drawn. Each change to the selection
  // redraws the step and makes a new button, so the list matches the check marks on screen. The
  // service gets the list before the sheet closes.
  auto* bring = primary(title, [this, chosen] {
    if (in_.actions.service) in_.actions.service->bringOver(chosen);
    closeSheet();
  }, nullptr);
  // Replaces the name that primary() took from the title, because that title changes with the
  // count and the language.
  bring->setObjectName("bringOver");
  bring->setEnabled(!chosen.empty());
  default_ = bring;
  // The app's name is left out when the games come from a folder that belongs to no app.
  const std::string detail = AddGameChooserRules::bringOverDetail(
      chosenGames, folder && !folder->app ? std::nullopt : std::optional<std::string>(app));
  return new AddGameStepFrame({say("Bring games from %@", {app}), detail, std::nullopt, content,
                               back, footerRow({cancel_, bring}, nullptr), true});
}

// Builds the first step: a scrolling list of ways to add a game, with two footnotes under it. The
// rows are first collected as data and turned into widgets in one loop further down. A row without
// an action of its own opens the folder menu.
QWidget* AddGameSheet::chooser() {
  auto& flow = *flow_;
  bool highContrast = Environment::of(this).highContrast();
  std::vector<StoreItem> stores;
  if (in_.views) stores = in_.views->view().stores;
  // Read once and captured by the Steam row. The view store redraws the chooser on each change, so
  // the row doesn't keep an old answer.
  bool steamReady = AddGameChooserRules::steamIsSetUp(stores);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* scroll = new ChooserScroll(content);
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  auto* rows = new QVBoxLayout(list);
  // Rows reach past the text column by as much as they pad their text in.
  rows->setContentsMargins(0, int(Space::xxs), 0, int(Space::xxs));
  rows->setSpacing(0);
  std::vector<AddGameChoice> choices;
  choices.push_back({say("From Steam"),
                     say("Install a game in Steam. It shows up here on its own."),
                     std::nullopt, true, AddGameSymbol::steam, [this, steamReady] {
                       if (steamReady) {
                         // The sheet closes only if Steam reports that it opened; otherwise the
                         // chooser stays up.
                         if (in_.actions.openSteam && in_.actions.openSteam()) closeSheet();
                       } else {
                         // Setting the step directly tells nobody, so the redraw has to be asked
                         // for here.
                         flow_->step = {Kind::steamSetup};
                         render();
                       }
                     }});
  choices.push_back({say("Run an installer"),
                     say("A setup program (.exe or .msi) from GOG, a disc or a website."),
                     std::nullopt, true, AddGameSymbol::installer,
                     [this] { pick(AddGameFlow::Picking::installer); }});
  choices.push_back({say("Add a game folder"),
                     say("A game that’s already installed, e.g. copied from a PC."),
                     std::nullopt, true, AddGameSymbol::folder,
                     [this] { pick(AddGameFlow::Picking::folder); }});
  // Each app for which the flow found candidates gets its own row, between the fixed rows and the
  // one for another app.
  for (const std::string& app : AddGameChooserRules::bringOverApps(flow.candidates)) {
    auto ofApp = AddGameChooserRules::candidatesOf(flow.candidates, app);
    // The fourth value is true for the fixed rows; here it depends on the app having at least one
    // candidate.
    choices.push_back({say("Bring from %@", {app}), AddGameChooserRules::foundText(app, ofApp),
                       std::nullopt, !ofApp.empty(), AddGameChooserRules::bringOverSymbol(app),
                       [this, app] {
                         flow_->bringOver(app);
                       }});
  }
  // The empty action at the end is deliberate: the loop below looks for it and connects the folder
  // menu.
  choices.push_back({say("Bring from another app"),
                     say("Choose the folder where Heroic, Lutris or another app keeps your games."),
                     std::nullopt,
                     true,
                     AddGameSymbol::otherApp,
                     {}});
  for (const auto& choice : choices) {
    auto* row = addGameChoiceRow(choice, list);
    // The menu is connected here and not in the list above, because it needs the row widget it
    // belongs to, and that has only just been made.
    if (!choice.action) connect(row, &KitButton::clicked, this, [this, row] { toggleFolderMenu(row); });
    rows->addWidget(row);
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  // The list already ends with a margin of Space::xxs, so that much is taken off and the whole gap
  // comes to Space::m.
  column->addSpacing(int(Space::m - Space::xxs));
  auto* notes = new QVBoxLayout;
  notes->setContentsMargins(int(Space::s), 0, int(Space::s), 0);
  notes->setSpacing(int(Space::xxs));
  for (const std::string& note :
       {AddGameChooserRules::untestedFootnote(), AddGameChooserRules::dropFootnote()})
    notes->addWidget(addGameText(note, noteFont, TextLevel::tertiaryColor(highContrast), content));
  column->addLayout(notes);
  // The content stretches down to the footer, so the rows scroll in what is left.
  content->setMinimumHeight(330);

  QWidget* find = nullptr;
  // The button exists only if the sheet was given a search action. It takes the place in the frame
  // where other steps put Back.
  if (in_.actions.findSteamGames) find = quiet(say("Find a Steam Game…"), [this] {
    flow_->step = {Kind::steamFind};
    render();
  }, nullptr);
  // No default button is set for the chooser, so the sheet's Return shortcut has nothing to press
  // here.
  cancel_ = quiet(say("Cancel"), [this] { closeSheet(); }, nullptr);
  return new AddGameStepFrame(
      {say("Add a Game"), std::nullopt, flow.message, content, find, cancel_, true});
}

// Asks for the game's name, either before an installer runs or before an installed game is added.
// Only the second case has the choice of where the game runs, along with the read-only notice and
// the copy progress. The typed name goes into the flow with each edit, so a redraw from one of the
// options builds the field again with the same text.
QWidget* AddGameSheet::nameStep() {
  auto& flow = *flow_;
  bool installer = flow.step.kind == Kind::installerName;
  auto* content = new QWidget;
  auto* column = contentColumn(content, installer ? Space::s : Space::l);
  std::weak_ptr<AddGameFlow> weak = flow_;
  auto* field = new AddGameNameField(flow.title, {}, content);
  column->addWidget(field);
  if (installer && flow.source && flow.source->kind == AddGameFlow::Source::Kind::installer) {
    auto* file = addGameText(flow.source->url.filename().string(), pathFont,
                             TextLevel::tertiaryColor(Environment::of(this).highContrast()),
                             content, 1);
    file->setObjectName("installerFile");
    column->addWidget(file);
  }
  if (!installer) {
    auto* group = new QWidget(content);
    // Disabling the group disables the options in it, so the place can't be changed while the game
    // is being added.
    group->setEnabled(!flow.working);
    auto* options = new QVBoxLayout(group);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(int(Space::xxs));
    auto* heading = addGameText(say("Where it runs"), labelFont, warmGrey, group);
    options->addWidget(heading);
    options->addSpacing(int(Space::xxs));
    // Builds one radio row. The copy argument is what a click writes into the flow, and selected
    // says whether the flow holds that value now.
    auto option = [this, group, options](bool selected, const std::string& title,
                                         const std::string& detail, bool copy) {
      auto* row = new AddGameRowButton(selected, group);
      row->setObjectName(q("option:" + title));
      row->setAccessibleName(q(title));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(int(Space::s), 9, int(Space::s), 9);
      line->setSpacing(int(Space::s));
      line->addWidget(new AddGameRadio(selected, row), 0, Qt::AlignTop);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(3);
      texts->addWidget(addGameText(title, labelFont, Brand::creamColor, row));
      texts->addWidget(addGameText(detail, noteFont, warmGrey, row));
      line->addLayout(texts, 1);
      connect(row, &KitButton::clicked, this, [this, copy] {
        flow_->copy = copy;
        render();
      });
      options->addWidget(row);
    };
    // The two options test the same flag in opposite ways, so exactly one of them is selected.
    option(!flow.copy, say("Run from this folder"),
           say("%1$@ runs it from this folder. If you move it later, %1$@ asks you to find it.",
               productName()),
           false);
    // Only a volume that makes reflinks shares the copy's data; elsewhere it takes its size.
    option(flow.copy, say("Copy into %@", productName()),
           flow.copyShares
               ? say("Makes a copy in %@’s games space. On the same volume it shares the "
                     "original’s data and takes no extra space until either changes.",
                     productName())
               : say("Makes a copy in %@’s games space.", productName()),
           true);
    column->addWidget(group);
    // Shown only for a read-only folder the game would run from. Choosing the copy, by its row or
    // by the notice's button, sets the same flag, and the redraw then takes the notice away.
    if (flow.readOnly && !flow.copy) {
      Notice::Options notice;
      notice.title = say("This folder is read-only");
      notice.message = say("Games that save into their own folder will fail. Copy it into %@ instead?",
                           productName());
      notice.tone = Notice::Tone::warning;
      notice.actionTitle = say("Copy into %@", productName());
      notice.action = [this] {
        flow_->copy = true;
        render();
      };
      auto* shown = new Notice(notice, content);
      shown->setObjectName("readOnlyNotice");
      column->addWidget(shown);
    }
    if (flow.isCopying()) {
      auto* row = new QWidget(content);
      row->setObjectName("copying");
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(int(Space::s));
      auto* progress = new ProgressLine(std::nullopt, row);
      progress->setFixedWidth(200);
      line->addWidget(progress);
      const std::string copying = say("Copying the game. A large one can take a few minutes.");
      line->addWidget(addGameText(copying, noteFont, warmGrey, row), 1);
      row->setAccessibleName(q(copying));
      column->addWidget(row);
    }
  }
  // Back is blocked while the flow works, but Cancel stays enabled, so stopping means closing the
  // sheet. closeSheet() cancels the flow, which is why the button can read "Stop Copying" during a
  // copy.
  auto* back = quiet(say("Back"), [this] { flow_->back(); }, nullptr);
  back->setEnabled(!flow.working);
  cancel_ =
      quiet(say(flow.isCopying() ? "Stop Copying" : "Cancel"), [this] { closeSheet(); }, nullptr);
  auto* button = primary(say(installer ? "Continue" : "Add Game"), [this, installer] {
    if (installer) {
      flow_->runInstaller(in_.actions);
    } else {
      flow_->addGame(in_.actions);
    }
  }, nullptr);
  default_ = button;
  // The trimmed title counts, so a name made of spaces alone keeps the button disabled.
  button->setEnabled(!flow.trimmedTitle().empty() && !flow.working);
  // The text field and the button are separate children of the frame, so the field's handler
  // checks that the button is still there before it uses it.
  QPointer<AddGamePrimaryButton> guarded(button);
  bool working = flow.working;
  // The handler only switches the button and doesn't redraw, since a redraw would replace the
  // field under the user's cursor. The working flag is the one from when the step was drawn.
  // textEdited fires for the user's typing and not for text set by code.
  QObject::connect(field->edit(), &QLineEdit::textEdited, field,
                   [weak, guarded, working](const QString& typed) {
                     // The field keeps its text; the flow only hears it.
                     auto live = weak.lock();
                     if (!live) return;
                     live->editTitle(typed.toStdString());
                     if (guarded) guarded->setEnabled(!live->trimmedTitle().empty() && !working);
                   });
  field->edit()->setFocus();
  std::string detail = say("%@ runs the installer next.", productName());
  return new AddGameStepFrame({say("What’s the game called?"),
                               installer ? std::optional<std::string>(detail) : std::nullopt,
                               flow.message, content, back, footerRow({cancel_, button}, nullptr)});
}

// Shows the wait for the installer in two phases, preparing and running. installerShown_ records
// which one was drawn, and tick() compares it with the live answer to know when to redraw. Without
// an installerShowing callback the second phase is assumed from the start.
QWidget* AddGameSheet::running() {
  auto& flow = *flow_;
  // The engine and the bottle are made ready before any installer window exists.
  installerShown_ = !in_.actions.installerShowing || in_.actions.installerShowing();
  auto* content = new QWidget;
  content->setMinimumHeight(300);
  auto* column = contentColumn(content, Space::m);
  auto* words = addGameText(
      installerShown_
          ? say("Follow the steps in the installer’s window. Keep the folder it suggests.")
          : say("Getting Windows ready for the installer. This takes about a minute the first "
                "time; the installer’s window opens when it’s done."),
      bodyFont, creamText, content, 0, 3.5);
  words->setObjectName("runningWords");
  column->addWidget(words);
  auto* row = new QHBoxLayout;
  row->setSpacing(int(Space::s));
  auto* line = new ProgressLine(std::nullopt, content);
  line->setFixedWidth(260);
  row->addWidget(line, 0, Qt::AlignVCenter);
  // Without a start time the label begins at the present moment. tick() then returns at once, so
  // the label stays at zero.
  Date since = flow.startedAt ? Date::fromUnixSeconds(double(*flow.startedAt)) : Date::now();
  // Both times are equal, so the label is created at zero. render() calls tick() as soon as the
  // frame is in place, and that sets the true span.
  elapsed_ = new ElapsedTime(since, since, content);
  elapsed_->setObjectName("elapsed");
  row->addWidget(elapsed_, 1, Qt::AlignVCenter);
  column->addLayout(row);
  if (flow.source && flow.source->kind == AddGameFlow::Source::Kind::installer) {
    auto* file = addGameText(flow.source->url.filename().string(), pathFont,
                             TextLevel::tertiaryColor(Environment::of(this).highContrast()),
                             content, 1);
    file->setObjectName("installerFile");
    column->addWidget(file);
  }
  // The button needs both a callback and a window to show, so it is absent in the preparing phase.
  if (in_.actions.showInstaller && installerShown_) {
    column->addSpacing(int(Space::xs));
    auto show = in_.actions.showInstaller;
    column->addWidget(quiet(say("Show Installer"), show, content), 0, Qt::AlignLeft);
  }
  column->addStretch(1);
  column->addWidget(addGameText(say("%@ continues when the installer closes.", productName()),
                                noteFont, warmGrey, content));
  // This step has no Back and no default button; the frame gets a null where Back would go. Cancel
  // or Escape is the way out.
  cancel_ = quiet(say("Cancel"), [this] { closeSheet(); }, nullptr);
  return new AddGameStepFrame({say(installerShown_ ? "Running the installer"
                                                   : "Preparing the installer"),
                               std::nullopt, std::nullopt, content, nullptr, cancel_});
}

// Lets the user pick the program that starts the game from those the flow found. Programs marked
// as hidden stay out of the list until the user asks for all of them. The choice and the show-all
// switch live in the flow, so they last through the redraw after each click.
QWidget* AddGameSheet::programs() {
  auto& flow = *flow_;
  bool highContrast = Environment::of(this).highContrast();
  std::size_t hidden = static_cast<std::size_t>(std::count_if(
      flow.programs.begin(), flow.programs.end(), [](const auto& program) { return program.hidden; }));
  // If all the programs are hidden, they are all shown, as the list would otherwise be empty. With
  // 2 of 5 hidden, three rows appear until the user asks for the rest; with 5 of 5 hidden, five
  // appear at once.
  bool showAll = flow.showAllPrograms || hidden == flow.programs.size();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, int(Space::xxs), 0, 0);
  auto* scroll = new QScrollArea(content);
  scroll->setObjectName("programs");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  // Room on the right for the scroll bar.
  rows->setContentsMargins(0, 0, int(Space::s), 0);
  rows->setSpacing(2);
  for (const auto& program : flow.programs) {
    if (program.hidden && !showAll) continue;
    bool selected = flow.chosen == program.url;
    auto* row = new AddGameRowButton(selected, list);
    row->setObjectName(q("program:" + program.url.filename().string()));
    row->setAccessibleName(q(program.url.filename().string()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(int(Space::s), 10, int(Space::s), 10);
    line->setSpacing(int(Space::s));
    line->addWidget(new AddGameRadio(selected, row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // A hidden program is listed in the weaker colour until it is selected; then it looks like the
    // others.
    texts->addWidget(addGameText(program.url.filename().string(), labelFont,
                                 program.hidden && !selected ? warmGrey : Brand::creamColor, row, 1));
    texts->addWidget(pathLine(program.url.parent_path(), row, highContrast));
    if (program.warning)
      texts->addWidget(addGameText(say("⚠ %@", {*program.warning}), noteFont, Color::foil, row));
    line->addLayout(texts, 1);
    // Copied for the click handler, because the flow's list may be replaced before the click
    // comes.
    fs::path url = program.url;
    connect(row, &KitButton::clicked, this, [this, url] {
      flow_->chosen = url;
      render();
    });
    rows->addWidget(row);
  }
  auto* links = new QHBoxLayout;
  links->setContentsMargins(int(Space::s), int(Space::xs), 0, 0);
  links->setSpacing(int(Space::m));
  // The switch appears only if it would make a difference, which takes at least one hidden and one
  // visible program. With 0 of 5 or 5 of 5 hidden, there is no link.
  if (hidden >= 1 && hidden < flow.programs.size()) {
    auto* toggle = new LinkButton(
        q(say(flow.showAllPrograms ? "Show Fewer Programs" : "Show All Programs")), noteFont,
        [this] {
          flow_->showAllPrograms = !flow_->showAllPrograms;
          render();
        },
        list);
    toggle->setObjectName("showAll");
    links->addWidget(toggle);
  }
  auto* another = new LinkButton(q(say("Choose Another…")), noteFont,
                                 [this] { pick(AddGameFlow::Picking::program); }, list);
  another->setObjectName("Choose Another…");
  links->addWidget(another);
  links->addStretch(1);
  rows->addLayout(links);
  rows->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  content->setMinimumHeight(280);
  QWidget* back = nullptr;
  // Going back makes sense only to a chosen folder. After an installer back stays null.
  if (flow.source && flow.source->kind == AddGameFlow::Source::Kind::folder)
    back = quiet(say("Back"), [this] { flow_->back(); }, nullptr);
  cancel_ = quiet(say("Cancel"), [this] { closeSheet(); }, nullptr);
  auto* go = primary(say("Continue"), [this] { flow_->continueWithProgram(in_.actions); }, nullptr);
  // Nothing can be continued without a chosen program or while the flow is working. A click on a
  // row redraws the step and so updates this.
  go->setEnabled(flow.chosen.has_value() && !flow.working);
  default_ = go;
  return new AddGameStepFrame({say("Which program starts the game?"),
                               say("Usually the one named after the game. You can change it later "
                                   "in Game Settings."),
                               flow.message, content, back, footerRow({cancel_, go}, nullptr),
                               true});
}

// Confirms the added game and offers to play it, open its settings or use a cover. The library may
// not list the new game yet, so the game pointer can be null; the title then comes from the typed
// name. This is one of the steps that the view store redraws, so the entry replaces these values
// once it appears.
QWidget* AddGameSheet::done() {
  auto& flow = *flow_;
  std::string gameID = flow.step.value;
  const GameItem* game = in_.views ? in_.views->view().game(gameID) : nullptr;
  std::string title = game ? game->title : flow.trimmedTitle();
  // Stays empty while the game isn't in the view. The tag then reads "Untested", and the
  // explanation is chosen for an empty value too.
  std::optional<GameItem::Support> support;
  if (game) support = game->support;

  auto* content = new QWidget;
  auto* column = contentColumn(content, Space::m, Space::xxs);
  QWidget* tag = support ? new StatusTag(*support, StatusTag::defaultFont(), content)
                         : new StatusTag(say("Untested"), Brand::stoneColor,
                                         StatusTag::Mark::outline, StatusTag::defaultFont(),
                                         content);
  tag->setObjectName("supportTag");
  column->addWidget(tag, 0, Qt::AlignLeft);
  auto* explanation = addGameText(AddGameDoneRules::explanation(support), bodyFont, creamText,
                                  content, 0, 3.5);
  explanation->setObjectName("explanation");
  explanation->setMaximumWidth(520);
  column->addWidget(explanation);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(int(Space::s));
  // The rule is given the pointer even when it is null, so it has to handle that. Without a Play
  // button default_ stays null, and Return does nothing.
  if (AddGameDoneRules::showsPlay(game)) {
    PrimaryButtonStyle style;
    auto* play = new PrimaryButton(q(say("Play")), style, content);
    play->setObjectName("Play");
    connect(play, &KitButton::clicked, this, [this, gameID] {
      // The callback is copied and the ID captured by value, because the sheet closes first and
      // may be gone by the time the game starts.
      auto playGame = in_.actions.play;
      closeSheet();
      if (playGame) playGame(gameID);
    });
    default_ = play;
    buttons->addWidget(play);
  }
  auto* settings = new QuietButton(q(say("Game Settings…")), QuietButtonStyle{}, content);
  settings->setObjectName("Game Settings…");
  connect(settings, &KitButton::clicked, this, [this, gameID] {
    // Copied before closing for the same reason as the play callback. Without it, the step set
    // below is drawn in this sheet through placeholder().
    auto open = in_.openSettings;
    flow_->step = {Kind::gameSettings, gameID};
    if (open) {
      closeSheet();
      open(gameID);
    } else {
      render();
    }
  });
  buttons->addWidget(settings);
  buttons->addStretch(1);
  column->addLayout(buttons);
  // There are three cases: no match shows nothing, a match in use shows a short confirmation, and
  // a match not yet used shows the offer with its button.
  if (flow.coverMatch) {
    if (flow.coverUsed) {
      auto* used = addGameText(say("Cover added."), noteFont, Brand::vineColor, content);
      used->setObjectName("coverAdded");
      column->addWidget(used);
    } else {
      Notice::Options notice;
      notice.title = say("Use the cover for “%@”?", {flow.coverMatch->name});
      notice.message = say("From the game’s page on Steam.");
      notice.tone = Notice::Tone::info;
      notice.actionTitle = say("Use Cover");
      // The notice keeps its own copy of the match, so the cover that gets used is the one named
      // in the offer, even if the flow's match changes in the meantime.
      TitleMatch match = *flow.coverMatch;
      notice.action = [this, match, gameID] { flow_->useCover(match, gameID, in_.actions); };
      auto* offer = new Notice(notice, content);
      offer->setObjectName("coverOffer");
      offer->setMaximumWidth(420);
      column->addWidget(offer, 0, Qt::AlignLeft);
    }
  }
  // Stored as cancel_ although it reads "Done", so Escape closes the sheet in this step as well.
  cancel_ = quiet(say("Done"), [this] { closeSheet(); }, nullptr);
  return new AddGameStepFrame({say("%@ is in your library", {title}), std::nullopt, std::nullopt,
                               content, nullptr, cancel_});
}

}  // namespace ombrel
