#include "ui/library/window_sheets.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "base/brand.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"
#include "ui/library/placeholder_view.h"

namespace ombrel {
namespace {

PrimaryButtonStyle compactStyle() {
  PrimaryButtonStyle style;
  style.compact = true;
  return style;
}

}  // namespace

// One game in one of the three states is enough, so the answer changes only when the first such
// game starts or the last one ends. An empty list gives false.
bool anyGameRunning(const std::vector<GameItem>& games) {
  for (const GameItem& game : games) {
    if (game.state.is<GameState::WaitingForStore>() || game.state.is<GameState::Starting>() ||
        game.state.is<GameState::Playing>()) {
      return true;
    }
  }
  return false;
}

WindowEvents::WindowEvents(Inputs inputs) : in_(std::move(inputs)) {}

void WindowEvents::viewChanged(const ViewState& state) {
  // Stored before anything is offered, because offerPerformanceResult reads state_ and not the
  // argument.
  state_ = state;
  // The install notice's game: handled from the first value on.
  std::optional<std::string> notice;
  if (state.installNotice) notice = state.installNotice->gameID;
  // A notice for the game handled last doesn't open its sheet again; another game does, and so
  // does the same game after the notice was gone in between.
  if (noticeGame_ != notice) {
    noticeGame_ = notice;
    if (notice) in_.ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::InstallNotice{*notice}});
  }
  // The performance result: handled from the first value on.
  if (result_ != state.performanceResult) {
    result_ = state.performanceResult;
    // With no result left in the model the mark is dropped, so a later result for the same game is
    // offered again.
    if (!state.performanceResult) shownResult_.reset();
    offerPerformanceResult();
  }
  // Whether a game runs: not handled for the first value.
  const bool running = anyGameRunning(state.games);
  // States with running false, true, false give `before` as none, false, true: the first does
  // nothing, the second offers nothing because a game runs, and the third offers a held result
  // and, in couch mode, brings the window forward.
  const std::optional<bool> before = std::exchange(running_, running);
  if (before && *before != running) {
    offerPerformanceResult();
    if (*before && !running && in_.ui->couchMode() && !in_.demo && in_.showWindow) {
      in_.showWindow();
    }
  }
}

// Callers try this whenever something changed, and the checks here decide. Nothing is queued: a
// refused result stays in state_ and the next call tries it again.
void WindowEvents::offerPerformanceResult() {
  if (in_.demo || !state_) return;
  if (in_.ui->shownSheet()) return;
  const std::optional<std::string>& result = state_->performanceResult;
  if (!result || result == shownResult_) return;
  if (anyGameRunning(state_->games)) return;
  shownResult_ = *result;
  in_.ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::PerformanceResult{*result}});
}

void WindowEvents::sheetChanged(const std::optional<LibraryUIState::Sheet>& before) {
  const std::optional<LibraryUIState::Sheet> now = in_.ui->shownSheet();
  if (before && before != now && state_) {
    if (const auto* result =
            std::get_if<LibraryUIState::Sheet::PerformanceResult>(&before->value)) {
      // The IDs are compared so that closing the sheet of one game doesn't clear a result that has
      // since arrived for another. The install notice below follows the same rule.
      if (state_->performanceResult == result->gameID) {
        shownResult_ = result->gameID;
        if (in_.clearPerformanceResult) in_.clearPerformanceResult();
      }
    }
    if (const auto* notice = std::get_if<LibraryUIState::Sheet::InstallNotice>(&before->value)) {
      if (state_->installNotice && state_->installNotice->gameID == notice->gameID &&
          in_.clearInstallNotice) {
        in_.clearInstallNotice();
      }
    }
  }
  if (!now) {
    // The waiting sheet goes first: if one comes up, the offer after it sees a shown sheet and
    // returns, and the result is tried again when that sheet closes.
    in_.ui->showWaitingSheet();
    offerPerformanceResult();
  }
}

void WindowEvents::paletteOpenChanged() {
  // Before the first view state onboarding counts as done, so the palette is left open then.
  if (in_.ui->paletteOpen() && !onboardingDone()) in_.ui->closePalette();
}

void WindowEvents::gameLinkOpened() {
  if (!in_.ui->couchMode()) in_.ui->goHome();
}

void WindowEvents::controllerInput(const CouchInput& input) {
  if (in_.ui->couchMode() || in_.ui->shownSheet() || !onboardingDone()) return;
  if (input == CouchInput::primary() || input == CouchInput::menu()) in_.ui->enterCouchMode();
}

void WindowEvents::controllerChanged(const std::optional<std::string>& name) {
  // The outer optional says whether a name was ever reported, the inner one whether a controller
  // is connected. The first report is only recorded, and a change from one name to another is no
  // new connection.
  const std::optional<std::optional<std::string>> before = std::exchange(controller_, name);
  if (!before) return;
  if (!before->has_value() && name) {
    // Armed before the check, which demands it. If the check refuses, say because the app is in
    // the background, appBecameActive runs it again later.
    in_.ui->autoEnter().arm();
    checkAutoEnter();
  }
}

void WindowEvents::appBecameActive() { checkAutoEnter(); }

void WindowEvents::checkAutoEnter() {
  if (in_.demo) return;
  if (in_.testingController && in_.testingController()) return;
  // Closures that aren't set have defaults: without couchOnController the answer is no, without
  // appActive the app counts as active. With no view state yet, no game counts as running.
  const bool enter =
      in_.ui->autoEnter().armed && (in_.couchOnController && in_.couchOnController()) &&
      (!in_.appActive || in_.appActive()) && onboardingDone() && !in_.ui->shownSheet() &&
      !(state_ && anyGameRunning(state_->games)) && !in_.ui->couchMode();
  if (enter) in_.ui->enterCouchMode();
}

// The presenter.

SheetHost::SheetHost(LibraryContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName("sheetHost");
  hide();
}

void SheetHost::present(const std::optional<LibraryUIState::Sheet>& sheet, const ViewState& state) {
  if (!sheet) {
    shownID_.reset();
    // Deleted at once, so present() must not be reached from inside one of the content's own
    // handlers, such as its button's click.
    delete content_;
    content_ = nullptr;
    hide();
    return;
  }
  const std::string id = sheet->id();
  // The same identity updates the sheet in place: its content keeps its own state.
  if (content_ && shownID_ == id) return;
  delete content_;
  content_ = nullptr;
  shownID_ = id;
  // This context ends with the call and only refers to the caller's state, so a factory copies
  // what its content needs later. The two closures hold the UI state's pointer themselves and can
  // outlive it.
  SheetContext made{context_, state, [ui = context_.ui] { ui->show(std::nullopt); },
                    [ui = context_.ui](bool busy) { ui->setAddGameBusy(busy); }};
  if (factory_) content_ = factory_(*sheet, made, this);
  if (!content_) content_ = standIn(*sheet, made, this);
  content_->setParent(this);
  // Sheets fill in after they open (a capture read, a look for saves): each layout it asks
  // for places it again.
  content_->installEventFilter(this);
  content_->show();
  show();
  raise();
  placeContent();
  content_->setFocus(Qt::OtherFocusReason);
  update();
}

void SheetHost::placeContent() {
  if (!content_ || placing_) return;
  // Each path from here must reach the reset at the end; a return in between would stop all later
  // placing.
  placing_ = true;
  // Measured with the content's rows laid out: its layout's minimum is the content's then.
  if (QLayout* layout = content_->layout()) layout->activate();
  // A layer 40 wide would leave 40 - 48 = -8, which is raised to 0.
  const QSize room = (size() - QSize(2 * margin, 2 * margin)).expandedTo(QSize(0, 0));
  QSize wanted = content_->sizeHint()
                     .expandedTo(content_->minimumSizeHint())
                     .expandedTo(content_->minimumSize())
                     .boundedTo(content_->maximumSize());
  if (!wanted.isValid()) wanted = QSize(480, 320);
  // The content's minimum wins over the free margin: in a layer 400 wide there is room for 352,
  // but content with a minimum of 420 still gets 420.
  const int width = std::clamp(std::min(wanted.width(), room.width()), content_->minimumWidth(),
                               content_->maximumWidth());
  // A sheet whose texts wrap is as tall as they need at the width it gets (its size hint counts
  // each paragraph as one line); a taller one than the window has room for scrolls its body.
  int height = wanted.height();
  // Content with a hint 200 tall that needs 260 at this width gets 260; a negative answer keeps
  // the hint's height.
  if (content_->hasHeightForWidth()) {
    if (const int needed = content_->heightForWidth(width); needed >= 0)
      height = std::max({needed, content_->minimumHeight(), content_->minimumSizeHint().height()});
  }
  height = std::min(height, room.height());
  content_->setGeometry(QRect(QPoint((this->width() - width) / 2, (this->height() - height) / 2),
                              QSize(width, height)));
  placing_ = false;
  // The host paints the frame around the content, so a moved content needs the host repainted too.
  update();
}

bool SheetHost::eventFilter(QObject* watched, QEvent* event) {
  // The content filled in or changed: it is measured and placed again.
  if (watched == content_ && event->type() == QEvent::LayoutRequest) placeContent();
  return QWidget::eventFilter(watched, event);
}

bool SheetHost::event(QEvent* event) {
  // The content's wishes changed (its updateGeometry reaches the host, which has no layout).
  if (event->type() == QEvent::LayoutRequest) placeContent();
  return QWidget::event(event);
}

void SheetHost::resizeEvent(QResizeEvent*) { placeContent(); }

void SheetHost::mousePressEvent(QMouseEvent* event) {
  // A click beside the sheet goes nowhere: the window under it waits for the sheet.
  event->accept();
}

void SheetHost::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 140));
  if (!content_) return;
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel outwards puts the 1-wide line just outside the content: with its left edge at 100
  // the line is centred on 99.5 and covers 99 to 100.
  const QRectF frame = QRectF(content_->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5);
  painter.setPen(QPen(qColor(Brand::creamColor, 0.11), 1));
  painter.setBrush(qColor(Brand::raisedColor));
  painter.drawRoundedRect(frame, 14, 14);
}

std::string SheetHost::title(const LibraryUIState::Sheet& sheet) {
  using S = LibraryUIState::Sheet;
  // Each alternative of the variant needs its own line here, since the lambda has no general
  // answer at its end.
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, S::AddGame>) return "Add a Game";
        if constexpr (std::is_same_v<T, S::GameSettings>) return "Game Settings";
        if constexpr (std::is_same_v<T, S::PerformanceResult>) return "Performance Result";
        if constexpr (std::is_same_v<T, S::Update>) return "Update";
        if constexpr (std::is_same_v<T, S::WhatsNew>) return "What's New";
        if constexpr (std::is_same_v<T, S::RunReport>) return "Run Report";
        if constexpr (std::is_same_v<T, S::InstallNotice>) return "Before You Install";
        if constexpr (std::is_same_v<T, S::Vote>) return "Vote";
        if constexpr (std::is_same_v<T, S::ReportGames>) return "Report Games";
        if constexpr (std::is_same_v<T, S::GameCheck>) return "Game Check";
        if constexpr (std::is_same_v<T, S::Palette>) return "Palette Sheet";
      },
      sheet.value);
}

QWidget* SheetHost::standIn(const LibraryUIState::Sheet& sheet, SheetContext& context,
                            QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName("sheetStandIn");
  box->setMinimumSize(420, 240);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(18, 18, 18, 18);
  column->addWidget(new PlaceholderView(title(sheet), box), 1);
  auto* done = new PrimaryButton("Done", compactStyle(), box);
  column->addWidget(done, 0, Qt::AlignRight);
  // The connection keeps its own copy of the closure and ends with the box, so the context need
  // not live on.
  QObject::connect(done, &KitButton::clicked, box, context.dismiss);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), box);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(escape, &QShortcut::activated, box, context.dismiss);
  return box;
}

}  // namespace ombrel
