/*
 * Builds the card in one pass from a single check: the wording comes from ReadyCheckCopy, the
 * controls are gathered into a list, and a PageCard receives them with the headline and the icon.
 * Nothing updates the texts or the buttons afterwards, so another check needs another card. The
 * pointers kept as members let the owner reach the parts that were made, and those for help and
 * "Turn Off…" stay null when their calls are absent.
 */
#include "ui/game/ready_check_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/localizer.h"
#include "ui/game/ready_check_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/page_card.h"
#include "ui/kit/plain_button.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

class GaugeIcon : public QWidget {
 public:
  explicit GaugeIcon(QWidget* parent = nullptr) : QWidget(parent) {
    setFixedSize(18, 19);
    // The gauge is decoration, so it offers no name to assistive technology.
    setAccessibleName({});
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(qColor(Color::foil));
    Symbols::draw(painter, "gauge.with.dots.needle.67percent", QRectF(rect()), 13);
  }
};

// "Turn Off…": a quiet word in the tertiary colour, inset when something stands before it.
class TurnOffLink : public QWidget {
 public:
  TurnOffLink(int inset, std::function<void()> action, QWidget* parent)
      : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(inset, 0, 0, 0);
    PlainButton::Look look;
    look.font = FontToken{12, FontWeight::regular, FontDesign::standard};
    look.color = TextLevel::tertiaryColor(false);
    look.hoverColor = Brand::creamColor;
    button = new PlainButton(qs(localized("Turn Off…")), look, this);
    button->setObjectName("readyCheckTurnOff");
    button->setToolTip(qs(localized("Settings › General › Check before play")).toHtmlEscaped());
    // An empty std::function would throw when called; the card makes this link only when the
    // settings call is present.
    connect(button, &QAbstractButton::clicked, this, [action] { action(); });
    row->addWidget(button);
  }
  PlainButton* button;

 protected:
  // The constructor starts with the colour for normal contrast. The link is built without a
  // parent, so the contrast setting is read when it is shown, and again when the environment
  // changes.
  bool event(QEvent* event) override {
    if (event->type() == Environment::changedEvent() || event->type() == QEvent::Show) {
      PlainButton::Look look = button->look();
      look.color = TextLevel::tertiaryColor(Environment::of(this).highContrast());
      button->setLook(look);
    }
    return QWidget::event(event);
  }
};

}  // namespace

ReadyCheckCard::ReadyCheckCard(const ReadyCheck& check, Calls calls, QWidget* parent)
    : QWidget(parent), check_(check) {
  setObjectName("readyCheckCard");
  const std::string title = ReadyCheckCopy::title();
  const std::string detail = ReadyCheckCopy::detail(check_);
  headline_ = new TextBlock(ReadyCheckCopy::headline(check_), cardBody());
  headline_->setObjectName("readyCheckHeadline");
  // The headline shows the short sentence, while the tooltip and the accessible name carry the
  // full one. Qt can take tooltip text for markup, so it is escaped: a "<" in an app's name must
  // not start a tag.
  headline_->setToolTip(qs(detail).toHtmlEscaped());
  headline_->setAccessibleName(qs(detail));

  std::vector<QWidget*> actions;
  for (const ReadyCheck::BusyApp& app : ReadyCheckCopy::quittableApps(check_)) {
    QuietButtonStyle style;
    style.height = 28;
    auto* quit = new QuietButton(qs(localized("Quit %@", "", {app.name})), style);
    quit->setToolTip(
        qs(localized("Asks the windows of %@ to close, as their close buttons do. It may ask "
                     "about unsaved work, and it may keep running without a window.",
                     "", {app.name}))
            .toHtmlEscaped());
    // The callback and the ID are captured by value, since `calls` and the list being looped over
    // are gone by the time of a click. Reading bundleID here relies on quittableApps, which leaves
    // out apps without one.
    QObject::connect(quit, &QAbstractButton::clicked, quit,
                     [run = calls.quit, id = *app.bundleID] {
                       if (run) run(id);
                     });
    quit_.push_back(quit);
    actions.push_back(quit);
  }
  if (calls.help) {
    auto* help = new HelpMarkButton(localized("the check before you play"),
                                    HelpMarkButton::Look::square(28), calls.help);
    help_ = help;
    actions.push_back(help);
  }
  if (calls.settings) {
    // The inset is decided after the quit and help buttons were added: with neither present, the
    // link starts flush at the left.
    turnOffInset_ = actions.empty() ? 0 : static_cast<int>(Space::xxs);
    auto* link = new TurnOffLink(turnOffInset_, calls.settings, nullptr);
    // The list gets the whole row with its inset, while the member points at the button inside,
    // which is the part that can be clicked.
    turnOff_ = link->button;
    actions.push_back(link);
  }

  PageCard::Options options;
  options.title = title;
  options.close = PageCardClose(localized("Close"), localized("Close %@", "", {title}),
                                [dismiss = calls.dismiss] {
                                  if (dismiss) dismiss();
                                });
  card_ = new PageCard(std::move(options), headline_, new GaugeIcon(), std::move(actions), this);
  card_->surface(PageCardSurface::raised);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(card_);
}

}  // namespace ombrel
