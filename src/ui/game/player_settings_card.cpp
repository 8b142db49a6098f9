/*
 * Builds the widgets for suggested settings once, in their constructors, from an offer or a game
 * ID; nothing here updates them afterwards. Their wording comes from PlayerSettingsCopy, which
 * also decides which rows carry the experimental tag. The widgets change no settings themselves: a
 * click hands the game's ID to a function given by the creator, and does nothing when that
 * function is empty. The card assembles its content and buttons first and then passes them to a
 * PageCard.
 */
#include "ui/game/player_settings_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/game/player_settings_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/changed_tag.h"
#include "ui/kit/page_card.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

FontToken bodyFont() { return FontToken::from(Brand::smallFont); }

// Qt shows a tooltip that looks like HTML as rich text, and the help can contain a game's title,
// so it is escaped there. The accessible description is plain text and must stay unescaped, or
// entities would be read aloud.
void helped(QWidget* widget, const std::string& help) {
  widget->setToolTip(qs(help).toHtmlEscaped());
  widget->setAccessibleDescription(qs(help));
}

// The checkmark before the line, left out of what is read aloud.
class Checkmark : public QWidget {
 public:
  explicit Checkmark(QWidget* parent) : QWidget(parent) {
    setFixedSize(14, 14);
    setAccessibleName({});
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(qColor(Brand::vineColor));
    Symbols::draw(painter, "checkmark", QRectF(rect()), 12);
  }
};

}  // namespace

// PlayerSettingsRow.

PlayerSettingsRow::PlayerSettingsRow(const PlayerSettingsOffer::Row& row, QWidget* parent)
    : QWidget(parent), experimental_(PlayerSettingsCopy::isExperimental(row.key)) {
  setObjectName("playerSettingsRow");
  setMaximumWidth(300);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(static_cast<int>(Space::xs));
  const std::string name = PlayerSettingsCopy::settingName(row.key);
  const std::string value = PlayerSettingsCopy::valueText(row);
  TextStyle nameStyle;
  nameStyle.font = bodyFont();
  nameStyle.color = Brand::stoneColor;
  name_ = new TextBlock(name, nameStyle, this);
  line->addWidget(name_);
  if (experimental_) line->addWidget(new ExperimentalTag(TextStep::caption, this), 0, Qt::AlignVCenter);
  // The stretch takes up the free width and pushes the value to the row's right edge. The fixed
  // space after it still parts name and value when no width is left over.
  line->addStretch(1);
  line->addSpacing(static_cast<int>(Space::s));
  TextStyle valueStyle;
  valueStyle.font = FontToken{bodyFont().size, FontWeight::medium, FontDesign::standard};
  valueStyle.color = Brand::creamColor;
  valueStyle.monospacedDigits = true;
  value_ = new TextBlock(value, valueStyle, this);
  line->addWidget(value_);
  // Gives the row one accessible name with setting, experimental mark and value together, in the
  // same form as an entry of the compact summary.
  setAccessibleName(qs(PlayerSettingsCopy::rowLabel(name, value, experimental_)));
}

// PlayerSettingsCard.

PlayerSettingsCard::PlayerSettingsCard(PlayerSettingsOffer offer, std::string title, bool compact,
                                       Calls calls, QWidget* parent)
    : QWidget(parent), offer_(std::move(offer)) {
  setObjectName("playerSettingsCard");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Space::xxs));
  // Each row has its own player count, so the sentence uses the smallest: it then holds for every
  // setting listed. The number of rows only chooses between singular and plural wording.
  sentence_ = new TextBlock(PlayerSettingsCopy::sentence(PlayerSettingsCopy::fewestPlayers(offer_),
                                                         title, offer_.rows.size()),
                            cardBody(), content);
  sentence_->setObjectName("playerSettingsSentence");
  column->addWidget(sentence_);
  // Either summary_ or rows_ is filled, depending on the form, so code using the card must allow
  // for a null summary or an empty list. The summary may take up to two lines.
  if (compact) {
    TextStyle detail = cardDetail();
    detail.maxLines = 2;
    summary_ = new TextBlock(PlayerSettingsCopy::summary(offer_.rows), detail, content);
    summary_->setObjectName("playerSettingsSummary");
    column->addWidget(summary_);
  } else {
    column->addSpacing(2);
    for (const auto& row : offer_.rows) {
      auto* made = new PlayerSettingsRow(row, content);
      rows_.push_back(made);
      column->addWidget(made);
    }
  }

  QuietButtonStyle style;
  style.height = 28;
  use_ = new QuietButton(qs(localized(PlayerSettingsCopy::useLabel)), style);
  use_->setObjectName("playerSettingsUse");
  helped(use_, PlayerSettingsCopy::useHelp(title));
  notNow_ = new QuietButton(qs(localized(PlayerSettingsCopy::notNowLabel)), style);
  notNow_->setObjectName("playerSettingsNotNow");
  helped(notNow_, localized(PlayerSettingsCopy::notNowHelp));
  // The click handlers hold their own copies of the ID and the function, because calls is a
  // parameter that is gone once the constructor returns. They test the function first, since
  // calling an empty std::function throws. With this as context, the connections end with the
  // card.
  const std::string id = offer_.gameID;
  connect(use_, &QAbstractButton::clicked, this, [use = calls.use, id] {
    if (use) use(id);
  });
  connect(notNow_, &QAbstractButton::clicked, this, [notNow = calls.notNow, id] {
    if (notNow) notNow(id);
  });

  PageCard::Options options;
  options.title = localized(PlayerSettingsCopy::title);
  options.maxWidth = compact ? PageCardSize::wide : PageCardSize::regular;
  card_ = new PageCard(std::move(options), content, nullptr, {use_, notNow_}, this);
  card_->setAccessibleName(qs(localized(PlayerSettingsCopy::title)));
  outer->addWidget(card_);
}

// PlayerSettingsLine.

PlayerSettingsLine::PlayerSettingsLine(std::string gameID, const std::string& title, Calls calls,
                                       QWidget* parent)
    : QWidget(parent), gameID_(std::move(gameID)) {
  setObjectName("playerSettingsLine");
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(static_cast<int>(Space::xs));
  line->addWidget(new Checkmark(this), 0, Qt::AlignVCenter);
  TextStyle style;
  style.font = bodyFont();
  style.color = Brand::stoneColor;
  line->addWidget(new TextBlock(localized(PlayerSettingsCopy::usingLine), style, this), 0,
                  Qt::AlignVCenter);
  QuietButtonStyle quiet;
  quiet.height = 24;
  undo_ = new QuietButton(qs(localized(PlayerSettingsCopy::undoLabel)), quiet, this);
  undo_->setObjectName("playerSettingsUndo");
  helped(undo_, PlayerSettingsCopy::undoHelp(title));
  line->addWidget(undo_, 0, Qt::AlignVCenter);
  const std::string id = gameID_;
  // This button gets its action through PageCardClose instead of a clicked connection. It calls
  // forget, not undo, so hiding the line asks for no change to the settings.
  hide_ = new PageCardCloseButton(
      PageCardClose(localized(PlayerSettingsCopy::hideHelp),
                    localized(PlayerSettingsCopy::hideLabel),
                    [forget = calls.forget, id] {
                      if (forget) forget(id);
                    }),
      this);
  hide_->setObjectName("playerSettingsHide");
  // Pulled in above and below, so the close button doesn't make the line taller.
  line->addWidget(hide_, 0, Qt::AlignVCenter);
  line->addStretch(1);
  connect(undo_, &QAbstractButton::clicked, this, [undo = calls.undo, id] {
    if (undo) undo(id);
  });
  // The line is capped at the Undo button's preferred height, but not below 24, the height its
  // style asks for: a hint of 20 gives 24, one of 30 gives 30. It needs undo_ to exist already.
  setMaximumHeight(std::max(24, undo_->sizeHint().height()));
}

}  // namespace ombrel
