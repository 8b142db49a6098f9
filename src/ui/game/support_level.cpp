/*
 * Explains a game's support level in a popover and supplies the two buttons that open it.
 * SupportTag and SupportLevelButton pass the current game and calls to their popover owner through
 * apply() and toggle it on a click. The owner builds a new panel for each opening from what it
 * holds at that moment, so a later apply() shows only in the next one. Its showing_ flag decides
 * whether a click opens or closes.
 */
#include "ui/game/support_level.h"

#include <QTimer>
#include <QVBoxLayout>

#include "base/brand.h"
#include "compat/game_page_copy.h"
#include "core/localizer.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr int padding = 18;

}  // namespace

SupportLevelPopover::SupportLevelPopover(const GameItem& game, std::function<void()> close,
                                         std::function<void()> report,
                                         std::function<void(const std::string&)> openURL,
                                         QWidget* parent)
    : PopoverPanel(panelWidth, parent) {
  setObjectName("supportLevelPopover");
  const GamePageCopy::Level level = GamePageCopy::level(game.support, game.lastTested);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(static_cast<int>(Space::s));
  column->addWidget(new TextBlock(level.title,
                                  TextStyle{TextStep::headline.font(), TextLevel::primary,
                                            Brand::creamColor},
                                  this));
  for (const std::string& line : level.lines) {
    const FontToken small{12, FontWeight::regular, FontDesign::standard};
    column->addWidget(new TextBlock(line, TextStyle{small, TextLevel::secondary,
                                                    Brand::stoneColor},
                                    this));
  }
  // Only a level that asks for a report gets this button.
  if (level.report) {
    column->addSpacing(static_cast<int>(Space::xxs));
    QuietButtonStyle style;
    style.height = 32;
    report_ = new QuietButton(qs(localized("Report How It Runs")), style, this);
    // The popover closes before the report opens, so the two are not up together. An empty
    // `report` leaves a button that just closes.
    connect(report_, &QAbstractButton::clicked, this, [close, report] {
      if (close) close();
      if (report) report();
    });
    column->addWidget(report_, 0, Qt::AlignLeft);
  }
  column->addSpacing(static_cast<int>(Space::xxs));
  column->addWidget(new PopoverHairline(this));
  column->addSpacing(static_cast<int>(Space::xxs));
  testing_ = new TextActionButton(qs(localized("How We Test Games")), false, false, false,
                                  [close, openURL] {
                                    if (close) close();
                                    if (openURL) openURL(Brand::gamesPage());
                                  },
                                  this);
  column->addWidget(testing_, 0, Qt::AlignLeft);
}

// SupportPopoverOwner.

void SupportPopoverOwner::setGame(const GameItem& game, GamePageCalls calls) {
  game_ = game;
  calls_ = std::move(calls);
}

void SupportPopoverOwner::close() {
  showing_ = false;
  popup_.hide();
}

void SupportPopoverOwner::toggle() {
  if (showing_) {
    close();
    return;
  }
  // The report gets copies of the ID and the call: a setGame() while the popover is open must not
  // turn it into a report on another game.
  const std::string id = game_.id;
  auto show = calls_.show;
  std::function<void()> report;
  if (show) {
    report = [show, id] {
      show(LibraryUIState::Sheet{LibraryUIState::Sheet::RunReport{id, std::nullopt, "", false}});
    };
  }
  auto* content =
      new SupportLevelPopover(game_, [this] { close(); }, std::move(report), calls_.openURL);
  // The window's callback clears showing_ when the popover ends other than through close(). Were
  // the flag left set, the next click would close nothing instead of opening.
  auto* window = new SupportPopoverWindow(content, [this] { showing_ = false; }, anchor_->window());
  popup_.open(window, anchor_);
  showing_ = true;
}

// SupportTag.

SupportTag::SupportTag(QWidget* parent)
    : KitButton(parent), tag_(new StatusTag(GameItem::Support{}, StatusTag::defaultFont(), this)),
      popover_(this) {
  setObjectName("supportTag");
  // The kit's keyboard-only focus: a click that opens the explanation leaves no ring behind.
  tag_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setToolTip(qs(localized("What this means")));
  setAccessibleDescription(qs(localized("Explains what this status means")));
  connect(this, &QAbstractButton::clicked, this, [this] { popover_.toggle(); });
}

void SupportTag::apply(const GameItem& game, const GamePageCalls& calls) {
  // Comes before the early return, because the test date or the calls can change while the tag
  // looks the same.
  popover_.setGame(game, calls);
  // The text is compared as well as the level, so a label that now reads differently for the same
  // level is renewed.
  if (game.support == support_ && tag_->text() == StatusTag::look(game.support).text) return;
  support_ = game.support;
  delete tag_;
  tag_ = new StatusTag(support_, StatusTag::defaultFont(), this);
  // A replaced tag needs this again: it lies over the button and could otherwise take the clicks
  // meant for it.
  tag_->setAttribute(Qt::WA_TransparentForMouseEvents);
  tag_->show();
  setAccessibleName(qs(tag_->text()));
  updateGeometry();
  // Places the new tag at once, as no resize event comes if the button keeps its size. Null marks
  // this direct call and is not passed on to the base.
  resizeEvent(nullptr);
}

QSize SupportTag::sizeHint() const {
  const QSize tag = tag_->sizeHint();
  // The extra 12 are the 6 above and below the tag that resizeEvent() leaves, a taller area to
  // press: a tag 20 high makes a button 32 high.
  return {tag.width(), tag.height() + 12};
}

void SupportTag::resizeEvent(QResizeEvent* event) {
  tag_->setGeometry(0, 6, tag_->sizeHint().width(), tag_->sizeHint().height());
  if (event) KitButton::resizeEvent(event);
}

// Empty because the tag, a child widget, paints itself; the button adds only the area to press.
void SupportTag::paintEvent(QPaintEvent*) {}

// SupportLevelButton.

SupportLevelButton::SupportLevelButton(QWidget* parent)
    : QuietButton(QString::fromStdString(localized("What This Means")), QuietButtonStyle{}, parent),
      popover_(this) {
  setObjectName("supportLevelButton");
  setAccessibleDescription(qs(localized("Explains what this status means")));
  connect(this, &QAbstractButton::clicked, this, [this] { popover_.toggle(); });
}

void SupportLevelButton::apply(const GameItem& game, const GamePageCalls& calls) {
  // The label is the same for every level, so only the popover's data changes.
  popover_.setGame(game, calls);
}

}  // namespace ombrel
