/*
 * Builds the release notes sheet from plain values and callbacks, and decides after launch whether
 * to open it. The static helpers derive the art, the title and the test game, while the sheet
 * reports back only through its callbacks: dismiss from Continue and Escape, report from the test
 * button, seen from the destructor. WhatsNewAtLaunch watches its window for a show event, waits on
 * the main queue, then asks shouldShow and calls open. A process-wide flag, set before the wait,
 * holds this to one check however many windows appear.
 */
#include "ui/library/whats_new_sheet.h"

#include <QEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "base/brand.h"
#include "base/day_formatters.h"
#include "base/main_queue.h"
#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/library/update_sheet.h"
#include "ui/library/window_sheets.h"

namespace ombrel {

namespace {

TextStyle styled(const FontSpec& font, BrandColor color) {
  TextStyle style;
  style.font = FontToken::from(font);
  style.color = color;
  return style;
}

// A value whose notes have no sections counts as having none, so the sheet shows its placeholder
// line instead of an empty body.
bool hasNotes(const std::optional<WhatsNew>& whatsNew) {
  return whatsNew && !whatsNew->notes.sections.empty();
}

}  // namespace

std::optional<GameItem::Art> WhatsNewSheet::artOf(const ViewState& state) {
  if (const GameItem* selected = state.selectedGame()) return selected->art;
  if (!state.games.empty()) return state.games.front().art;
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> WhatsNewSheet::testGameOf(
    const std::optional<WhatsNew>& whatsNew, const std::vector<GameItem>& games) {
  // An unset test game must stop here, because the loop compares each row's app id with testGame
  // itself.
  if (!whatsNew || !whatsNew->testGame) return std::nullopt;
  for (const GameItem& game : games)
    if (game.steamAppID == whatsNew->testGame && game.inLibrary && game.playtime > 0)
      return std::pair{game.id, game.title};
  return std::nullopt;
}

// Whether the button exists depends on the notes alone; a matching game only changes its words.
// Notes that ask for testing still give the general title when no row qualifies.
std::optional<std::string> WhatsNewSheet::testButtonTitle(const Inputs& inputs) {
  if (!inputs.whatsNew || !inputs.whatsNew->notes.hasWhatToTest()) return std::nullopt;
  if (inputs.testGame)
    return localized("Report How %@ Runs…", "What's New: a game's title",
                     {inputs.testGame->second});
  return localized("Report How a Game Runs…", "What's New");
}

std::string WhatsNewSheet::title(const Inputs& inputs) {
  const std::string& version = inputs.whatsNew ? inputs.whatsNew->version : inputs.currentVersion;
  return localized("What’s new in %@ %@", "What's New: the app's name and its version",
                   {std::string(Brand::name), version});
}

// The inputs are moved into the member first, so the body and its callbacks must read inputs_,
// never the emptied parameter.
WhatsNewSheet::WhatsNewSheet(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName("whatsNewSheet");
  setFixedWidth(sheetWidth);
  sheetArtBand(this, inputs_.art, artHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  QWidget* detail = nullptr;
  if (inputs_.whatsNew && inputs_.whatsNew->date) {
    // The locale is fixed to en_US, so the date does not follow the app's language; the day is the
    // one in the current time zone.
    detail = new TextBlock(
        DayFormatters::longDate(*inputs_.whatsNew->date, "en_US", DayFormatters::currentTimeZone()),
        styled(Brand::smallFont, Brand::stoneColor));
    detail->setObjectName("whatsNewDate");
  }
  auto* header = new SheetHeader(title(inputs_), {nullptr, detail}, this);
  header->setObjectName("whatsNewHeader");
  column->addWidget(header);

  if (hasNotes(inputs_.whatsNew)) {
    // The update sheet's notes body: long notes scroll in its area instead of being squeezed.
    auto* notes = new ReleaseNotesBody(inputs_.whatsNew->notes, this);
    notes->setObjectName("whatsNewNotes");
    column->addWidget(notes);
  } else {
    // Read once during construction: a later change of contrast does not pick the colour again
    // here.
    const bool highContrast = Environment::of(this).highContrast();
    auto* none = new TextBlock(
        localized("This version has no release notes.", "What's New"),
        styled(Brand::bodyFont, highContrast ? Brand::creamColor : Brand::stoneColor), this);
    none->setObjectName("whatsNewNoNotes");
    none->setContentsMargins(static_cast<int>(Space::l), 0, static_cast<int>(Space::l), 0);
    column->addWidget(none);
  }
  column->addSpacing(static_cast<int>(Space::l));

  auto* done = new SheetDoneButton(localized("Continue", "What's New"), true, [this] {
    // Calling an empty std::function throws, hence the test before this and the other callbacks.
    if (inputs_.dismiss) inputs_.dismiss();
  });
  done->setObjectName("whatsNewContinue");
  QWidget* test = nullptr;
  if (const std::optional<std::string> label = testButtonTitle(inputs_)) {
    QuietButtonStyle style;
    style.height = 44;
    auto* button = new QuietButton(QString::fromStdString(*label), style);
    button->setObjectName("whatsNewTestGame");
    button->setAccessibleName(QString::fromStdString(*label));
    // The id sent is the test game's if one was found, else the selected played game's. With
    // neither, report receives an empty optional, which asks for the list of games.
    connect(button, &QAbstractButton::clicked, this, [this] {
      if (!inputs_.report) return;
      inputs_.report(inputs_.testGame ? std::optional(inputs_.testGame->first)
                                      : inputs_.selectedPlayed);
    });
    test = button;
  }
  column->addWidget(new SheetFooter(test, done, this));

  // Escape leaves as Continue does, from whichever part of the sheet has the keys.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Qt's default context would claim Escape for the whole window, even with the focus outside the
  // sheet.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    if (inputs_.dismiss) inputs_.dismiss();
  });
}

// Running seen from here covers every way of closing, including deletion together with the parent.
// Members outlive the destructor's body, so inputs_ is still usable, but the callback must not
// throw: an exception leaving a destructor ends the program.
WhatsNewSheet::~WhatsNewSheet() {
  if (inputs_.seen) inputs_.seen();
}

void WhatsNewSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
}

// The window becomes the QObject parent and so deletes this watcher. With a null window no filter
// is installed, and only a direct call to windowShown can start the check.
WhatsNewAtLaunch::WhatsNewAtLaunch(Inputs inputs, QWidget* window)
    : QObject(window), in_(std::move(inputs)) {
  if (window) window->installEventFilter(this);
}

// The delayed callback holds a bare this, so the wait is told to stop before the object goes.
WhatsNewAtLaunch::~WhatsNewAtLaunch() { stop_.request_stop(); }

// Handed out by reference so that callers can set it as well as read it. It has no locking and
// relies on staying on the main thread.
bool& WhatsNewAtLaunch::launchCheckStarted() {
  static bool started = false;
  return started;
}

bool WhatsNewAtLaunch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Show) windowShown();
  // False lets the window go on to handle its own event.
  return false;
}

void WhatsNewAtLaunch::windowShown() {
  // These exits come before the flag is set, so a demo window or one without a queue does not use
  // up the process's single check.
  if (in_.demo || !in_.main) return;
  // Set before the wait, so a window shown again, or one that goes early, never checks twice.
  if (launchCheckStarted()) return;
  launchCheckStarted() = true;
  in_.main->postAfter(delay, stop_.get_token(), [this] { check(); });
}

void WhatsNewAtLaunch::check() {
  // The state is fetched now, not when the window appeared, so a game started during the wait
  // counts as running. If the answer is no, nothing tries again in this process.
  const ViewState* state = in_.state ? in_.state() : nullptr;
  if (!state || !in_.shouldShow) return;
  if (in_.shouldShow(state->whatsNew, anyGameRunning(state->games)) && in_.open) in_.open();
}

}  // namespace ombrel
