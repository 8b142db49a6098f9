/*
 * Lists the games the player has played, with three verdict buttons in each row, and turns a click
 * into a report for the players' list or into a short report by e-mail. The sheet reaches the app
 * through the functions in Calls, which may be unset and are checked before use. render() is the
 * one place that brings the rows in line with the data; it runs from the constructor, on a change
 * of the view store, after the refresh on first showing and after a choice.
 */
#include "ui/community/report_games_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "base/brand.h"
#include "base/uuid.h"
#include "model/app_model.h"
#include "ui/community/community_views_copy.h"
#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/library/library_ui_state.h"
#include "ui/view_store.h"

namespace ombrel {

namespace Copy = ReportGamesCopy;

namespace {

constexpr std::array verdicts{RunVerdict::great, RunVerdict::playable, RunVerdict::problems};

BrandColor dotColor(RunVerdict verdict) {
  switch (verdict) {
    case RunVerdict::great:
      return Brand::vineColor;
    case RunVerdict::playable:
      return Color::foil;
    case RunVerdict::problems:
      return Brand::garnetLitColor;
  }
  return Brand::stoneColor;
}

TextStyle textStyle(const FontSpec& font, BrandColor color, int maxLines = 0) {
  TextStyle made;
  made.font = FontToken::from(font);
  made.color = color;
  made.maxLines = maxLines;
  return made;
}

class Hairline : public QWidget {
 public:
  explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Color::hairline(false, Environment::of(this).highContrast())));
  }
};

}  // namespace

// ---- a verdict button

VerdictButton::VerdictButton(RunVerdict verdict, QWidget* parent)
    : QuietButton(QString::fromStdString(RunVerdicts::title(verdict)),
                  QuietButtonStyle{.square = false, .height = 28}, parent),
      verdict_(verdict) {
  // Checkable, so Qt flips the mark by itself on a click, before the handler runs; the render that
  // follows a choice sets it back to the answer that holds.
  setCheckable(true);
}

void VerdictButton::setCurrent(bool current) { setChecked(current); }

QSize VerdictButton::sizeHint() const {
  const Look now = look();
  // 7 for the dot and 6 for the gap, the same figures paintEvent() centres with. A title 40.3 wide
  // and a padding of 10 give 13 + 40.3 + 20 = 73.3, rounded up to 74 so the title is not cut.
  const QFontMetricsF metrics(qFont(now.font));
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 7 + 6 +
                                     2 * now.horizontalPadding)),
          28};
}

void VerdictButton::paintEvent(QPaintEvent*) {
  ButtonState now = state();
  // The two looks differ in the hover flag alone, and the fill glides between them: 0.1 at rest
  // and 0.2 lit would give 0.15 at half the hover amount. Font, text colour and rim come from the
  // rested look.
  ButtonState rested = now;
  rested.hover = false;
  ButtonState hovered = now;
  hovered.hover = true;
  const QuietButtonStyle::Look rest = style().look(rested);
  const QuietButtonStyle::Look lit = style().look(hovered);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  applyPress(painter, QRectF(rect()),
             pressLook(pressAmount(), rest.pressScale, rest.pressDim, environment().reduceMotion()));
  const KitShape shape = KitShape::rounded(QRectF(rect()), Radius::m);
  const double fill = rest.fillOpacity + (lit.fillOpacity - rest.fillOpacity) * hoverAmount();
  paintShape(painter, shape,
             ShapeLook::of(qColor(Brand::creamColor, fill),
                           qColor(Brand::creamColor, rest.rimOpacity), rest.rimWidth));
  if (borderOpacity() > 0)
    paintShape(painter, shape,
               ShapeLook::of(Qt::transparent, qColor(Brand::creamColor, borderOpacity())));
  const QFont font = qFont(rest.font);
  const QFontMetricsF metrics(font);
  const double titleWidth = metrics.horizontalAdvance(text());
  const double left = (width() - (7 + 6 + titleWidth)) / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(dotColor(verdict_), dotOpacity()));
  painter.drawEllipse(QRectF(left, (height() - 7) / 2.0, 7, 7));
  painter.setPen(rest.text);
  painter.setFont(font);
  painter.drawText(QRectF(left + 13, 0, titleWidth + 2, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- a row

ReportGameRow::ReportGameRow(const GameItem& game, QWidget* parent)
    : QWidget(parent), gameID_(game.id) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, static_cast<int>(Space::s), 0, static_cast<int>(Space::s));
  row->setSpacing(static_cast<int>(Space::m));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  title_ = new TextBlock({}, textStyle(Brand::bodyMediumFont, Brand::creamColor, 1), this);
  status_ = new TextBlock({}, textStyle(Brand::smallFont, Brand::stoneColor, 2), this);
  texts->addWidget(title_);
  texts->addWidget(status_);
  row->addLayout(texts, 1);
  row->addSpacing(static_cast<int>(Space::s));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(static_cast<int>(Space::xs));
  for (RunVerdict verdict : verdicts) {
    auto* button = new VerdictButton(verdict, this);
    buttons_.push_back(button);
    buttons->addWidget(button, 0, Qt::AlignVCenter);
  }
  row->addLayout(buttons);
}

void ReportGameRow::fill(const GameItem& game, const std::string& status,
                         std::optional<RunVerdict> current, bool onList) {
  title_->setText(game.title);
  status_->setText(status);
  setAccessibleName(QString::fromStdString(game.title));
  for (VerdictButton* button : buttons_) {
    // With no answer, current is empty and equals no verdict, so the row's buttons are all
    // cleared.
    button->setCurrent(current == button->verdict());
    button->setAccessibleDescription(
        QString::fromStdString(Copy::hint(button->verdict(), onList)));
    button->setToolTip(button->accessibleDescription());
    button->update();
  }
}

// ---- the sheet

ReportGamesSheet::Calls ReportGamesSheet::Calls::of(const std::shared_ptr<AppModel>& model,
                                                    LibraryUIState* ui) {
  Calls calls;
  if (!model) return calls;
  calls.demo = model->isDemo;
  // The functions that need the model hold it weakly, so an open sheet does not keep it alive;
  // they lock it for the length of a call and fall back to false or nothing once it is gone.
  // practice, openURL and dismiss are not set here and are the caller's to fill in.
  std::weak_ptr<AppModel> weak = model;
  calls.onList = [weak](const std::string& id) {
    auto held = weak.lock();
    return held && held->canShareReport(id);
  };
  calls.listTakesReports = [weak] {
    auto held = weak.lock();
    return held && !held->isDemo && held->reportList && held->reportList->canSend();
  };
  calls.stored = [weak](const std::string& id) -> std::optional<RunVerdict> {
    auto held = weak.lock();
    if (!held) return std::nullopt;
    const std::optional<RunReport> report = held->lastReport(id);
    if (!report) return std::nullopt;
    return report->verdict;
  };
  calls.thanks = [weak]() -> std::optional<PlayerReports::Thanks> {
    auto held = weak.lock();
    if (!held || !held->reportList) return std::nullopt;
    return held->reportList->thanks();
  };
  calls.board = [](std::int64_t appID) { return PlayerReportBoard::shared()->game(appID); };
  calls.record = [weak](const std::string& id, RunVerdict verdict) {
    if (auto held = weak.lock()) held->report(id, verdict, {}, UUID::random());
  };
  // ui is held as a plain pointer, checked for null but not for its life, so it has to outlive
  // these calls.
  calls.openRunReport = [ui](const std::string& id, RunVerdict verdict) {
    if (ui)
      ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::RunReport{id, verdict, {}, false}});
  };
  // With the model gone, done is called at once, inside this call, so a caller must be ready for
  // it before refresh returns.
  calls.refresh = [weak](std::function<void()> done) {
    if (auto held = weak.lock())
      held->refreshReports(std::move(done));
    else if (done)
      done();
  };
  return calls;
}

ReportGamesSheet::ReportGamesSheet(Calls calls, ViewStore* views, std::vector<GameItem> games,
                                   QWidget* parent)
    : QWidget(parent), calls_(std::move(calls)), games_(std::move(games)) {
  setObjectName("reportGamesSheet");
  setFixedWidth(static_cast<int>(Copy::width));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Its words follow the games listed, from the first render on.
  explainer_ = new TextBlock(Copy::explainer(calls_.practice, Copy::Route::mixed),
                             textStyle(Brand::smallFont, Brand::stoneColor), nullptr);
  column->addWidget(new SheetHeader(Copy::title(), {.cover = nullptr, .detail = explainer_}, this));

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  column_ = new QVBoxLayout(content);
  const int side = static_cast<int>(Space::l);
  column_->setContentsMargins(side, 0, side, side);
  column_->setSpacing(0);
  empty_ = new TextBlock(Copy::emptyList(), textStyle(Brand::bodyFont, Brand::stoneColor), content);
  column_->addWidget(empty_);
  column_->addStretch(1);
  // Qt turns the background fill on in setWidget(), so the call after it is the one that counts;
  // the earlier one alone would be undone.
  scroll_->setWidget(content);
  // The scroll area fills what it holds with the window colour; the sheet's own shows.
  content->setAutoFillBackground(false);
  column->addWidget(scroll_);
  // The list fades into the sheet above the footer.
  sheetFade(scroll_);

  how_ = new QuietButton(QString::fromStdString(Copy::howReportsWork()),
                         QuietButtonStyle{.square = false, .height = 32});
  connect(how_, &QAbstractButton::clicked, this, [this] {
    // Opens for a demo model as well: it only shows the web page.
    if (calls_.openURL) calls_.openURL(Copy::howReportsWorkURL());
  });
  column->addWidget(SheetFooter::withDone(how_, [this] {
    if (calls_.dismiss) calls_.dismiss();
  }, this));

  if (views) {
    // With a store, its rows replace the games passed in. The connection has the sheet as its
    // context and ends with it, and a null state leaves the list as it was.
    games_ = views->view().games.rows();
    connect(views, &ViewStore::changed, this,
            [this](const std::shared_ptr<const ViewState>& state) {
              if (state) apply(state->games.rows());
            });
  }
  render();
}

ReportGamesSheet::~ReportGamesSheet() = default;

QSize ReportGamesSheet::sizeHint() const {
  // The height at the sheet's own width: the size hints of the wrapped texts count one line
  // each, and a window that gives the sheet that much cuts the intro's last lines.
  const int width = static_cast<int>(Copy::width);
  return {width, layout()->totalHeightForWidth(width)};
}

void ReportGamesSheet::apply(const std::vector<GameItem>& games) {
  games_ = games;
  render();
}

void ReportGamesSheet::choose(RunVerdict verdict, const GameItem& game, bool onList) {
  // The game may be a row of this sheet's own list, which the calls below can replace, and
  // the short report replaces the sheet itself.
  const std::string id = game.id;
  // Either callback may end the sheet, so no member is touched after it until self has been
  // checked.
  QPointer<ReportGamesSheet> self(this);
  if (onList) {
    // Selected at once, before any note of the sending comes back.
    answered_[id] = verdict;
    // Called through a copy, since a callback that ends the sheet would otherwise destroy the
    // function it runs in. The answer is noted first, so a render set off by the call already
    // shows the new choice.
    const auto record = calls_.record;
    if (record) record(id, verdict);
    if (self) render();
    return;
  }
  const auto open = calls_.openRunReport;
  if (open) open(id, verdict);
  // Nothing is noted in answered_ on this path: opening the short report is not yet an answer. The
  // render takes back the mark the click made and shows the earlier verdict again, if there is
  // one.
  if (self) render();
}

void ReportGamesSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (refreshed_ || calls_.demo || !calls_.refresh) return;
  // Set before the call, which may come back at once; the refresh thus runs once for a sheet,
  // however often it is shown.
  refreshed_ = true;
  QPointer<ReportGamesSheet> self(this);
  calls_.refresh([self] {
    if (self) self->render();
  });
}

void ReportGamesSheet::render() {
  const std::vector<GameItem> played = Copy::playedGames(games_);
  const std::optional<PlayerReports::Thanks> thanks =
      calls_.thanks ? calls_.thanks() : std::nullopt;
  // Rows are kept by game id, in the new order.
  std::map<std::string, ReportGameRow*> kept;
  for (ReportGameRow* row : rows_) kept[row->gameID()] = row;
  // The rules take no clicks and go at once.
  for (QWidget* rule : rules_) delete rule;
  rules_.clear();
  // The rows live on, so they are taken out of the layout by hand and put back in the new order;
  // the deleted rules left it by themselves.
  for (ReportGameRow* row : rows_) column_->removeWidget(row);
  std::vector<ReportGameRow*> rows;
  QWidget* content = scroll_->widget();
  // Places are counted from the one after the empty text. Three games fill 1 to 5 as row, rule,
  // row, rule, row, with the stretch after them.
  int at = column_->indexOf(empty_) + 1;
  std::size_t listed = 0;
  for (const GameItem& game : played) {
    const bool onList = !calls_.demo && calls_.onList && calls_.onList(game.id);
    if (onList) ++listed;
    std::optional<RunVerdict> current;
    // An answer given in this sheet wins over the stored one, which may lag behind while the
    // report is on its way.
    if (auto answered = answered_.find(game.id); answered != answered_.end())
      current = answered->second;
    else if (calls_.stored)
      current = calls_.stored(game.id);
    std::optional<PlayerReportBoard::Game> board;
    if (game.steamAppID && calls_.board) board = calls_.board(*game.steamAppID);
    ReportGameRow* row = nullptr;
    if (auto found = kept.find(game.id); found != kept.end()) {
      row = found->second;
      kept.erase(found);
    } else {
      row = new ReportGameRow(game, content);
      for (VerdictButton* button : row->buttons()) {
        // The handler keeps the id, not the game, and looks it up at the click, so it works with
        // the data of that moment; an id no longer in games_ does nothing. It returns right after
        // choose(), which may have replaced games_ and so ended the loop's reference.
        connect(button, &QAbstractButton::clicked, this,
                [this, id = game.id, verdict = button->verdict()] {
                  for (const GameItem& shown : games_)
                    if (shown.id == id) {
                      choose(verdict, shown,
                             !calls_.demo && calls_.onList && calls_.onList(shown.id));
                      return;
                    }
                });
      }
    }
    if (!rows.empty()) {
      auto* rule = new Hairline(content);
      rules_.push_back(rule);
      column_->insertWidget(at++, rule);
    }
    row->fill(game, Copy::statusLine(game, onList, thanks, board), current, onList);
    column_->insertWidget(at++, row);
    row->setVisible(true);
    rows.push_back(row);
  }
  // A row that went may be the one whose button was just pressed.
  for (auto& [id, row] : kept) {
    // Hidden at once, since the row has left the layout but stays a child of the content until the
    // event loop deletes it.
    row->hide();
    row->deleteLater();
  }
  rows_ = std::move(rows);
  // Rows not on the list count as mail: five rows with two listed give route(2, 3), the mixed
  // text.
  const std::string explained = Copy::explainer(
      calls_.practice,
      Copy::route(listed, rows_.size() - listed,
                  !calls_.demo && calls_.listTakesReports && calls_.listTakesReports()));
  if (explainer_->text() != explained) explainer_->setText(explained);
  empty_->setVisible(rows_.empty());
  // The rows bring their own space at the top; the empty text stands without it, so the margin
  // makes up for it.
  column_->setContentsMargins(static_cast<int>(Space::l), rows_.empty() ? static_cast<int>(Space::l) : 0,
                              static_cast<int>(Space::l), static_cast<int>(Space::l));
  scroll_->setFixedHeight(static_cast<int>(Copy::listHeight(rows_.size())));
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ReportGamesSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
}

}  // namespace ombrel
