/*
 * Builds an issue card: title, message, an optional line of changes, a row of buttons and details
 * that fold away. build() runs once, from the constructor, and makes optional parts only when the
 * inputs call for them, which is why later methods test their pointers for null. The close button
 * is outside the layout and is placed by hand after events that may move the title. applyLook()
 * sets the colours that depend on contrast; it runs again when the environment changes, as does
 * the update of the time on the changes line.
 */
#include "ui/kit/issue_card.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/localizer.h"
#include "core/store.h"
#include "model/issue_texts.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/capped_column.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/environment.h"
#include "ui/kit/minute_clock.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/page_card.h"
#include "ui/kit/plain_button.h"
#include "ui/kit/selectable_text.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr int spacing = static_cast<int>(Space::xs);
constexpr double buttonHeight = 32;
constexpr int closeSize = static_cast<int>(BarIconButtonStyle::defaultSize);
// How far the close button reaches past the content's trailing edge, towards the corner.
constexpr int closeReach = 6;

QString qText(const std::string& text) { return QString::fromStdString(text); }

int ceiling(double value) { return static_cast<int>(std::ceil(value)); }

std::string diagnosticsNote() { return IssueTexts::sendDiagnosticsHelp(); }

}  // namespace

std::optional<std::string> recoveryTitle(const Recovery& recovery) {
  return IssueTexts::recoveryTitle(recovery);
}

// The row of recovery, details toggle and Help: all three side by side when they fit the
// width, else the recovery above the other two. Absent buttons take no room.
class IssueActionRow : public QWidget {
 public:
  static constexpr int topPadding = static_cast<int>(Space::xxs);

  explicit IssueActionRow(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on the width, because a narrow row breaks into two; without this flag a
    // parent layout would not ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  void setButtons(QWidget* recovery, QWidget* toggle, QWidget* help) {
    recovery_ = recovery;
    toggle_ = toggle;
    help_ = help;
    relayout();
  }

  bool fits(int width) const { return oneRowWidth() <= width; }
  bool inOneRow() const { return fits(width()); }

  // Must follow any change of a button's text or size. The parent layout learns of the new size
  // hint, and the buttons are placed at once, since no resize event comes if the row keeps its
  // size.
  void relayout() {
    updateGeometry();
    place();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // Uses the same fits() test as place(), so the height reported for a width matches the
    // arrangement drawn at that width.
    return topPadding + (fits(width) ? rowHeight(all()) : stackedHeight());
  }
  QSize sizeHint() const override { return QSize(oneRowWidth(), topPadding + rowHeight(all())); }
  // The width is that of the stacked form, so a layout may shrink the row below its one-row width
  // and make it break.
  QSize minimumSizeHint() const override {
    const int width = std::max(size(recovery_).width(), rowWidth(lower()));
    return QSize(width, topPadding + stackedHeight());
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  // An absent button gives an invalid size of -1 by -1, so sums must leave it out, as present()
  // does for the lists.
  static QSize size(const QWidget* button) { return button ? button->sizeHint() : QSize(); }

  std::vector<QWidget*> all() const { return present({recovery_, toggle_, help_}); }
  std::vector<QWidget*> lower() const { return present({toggle_, help_}); }
  static std::vector<QWidget*> present(std::initializer_list<QWidget*> buttons) {
    std::vector<QWidget*> shown;
    for (QWidget* button : buttons)
      if (button) shown.push_back(button);
    return shown;
  }

  static int rowWidth(const std::vector<QWidget*>& buttons) {
    int width = 0;
    for (const QWidget* button : buttons) width += size(button).width();
    // Gaps lie only between buttons: three buttons of 100, 80 and 60 take 240 plus two gaps. The
    // test for empty keeps the unsigned size() - 1 from wrapping round.
    if (!buttons.empty()) width += spacing * static_cast<int>(buttons.size() - 1);
    return width;
  }
  static int rowHeight(const std::vector<QWidget*>& buttons) {
    int height = 0;
    for (const QWidget* button : buttons) height = std::max(height, size(button).height());
    return height;
  }
  int oneRowWidth() const { return rowWidth(all()); }
  int stackedHeight() const {
    const int top = size(recovery_).height();
    const int bottom = rowHeight(lower());
    // The gap between the two lines counts only when both are there; a lone line takes just its
    // own height.
    if (!recovery_) return bottom;
    return bottom > 0 ? top + spacing + bottom : top;
  }

  // Lays a row out from the leading edge, each button centred on the row's middle.
  void placeRow(const std::vector<QWidget*>& buttons, int top) {
    const int height = rowHeight(buttons);
    int x = 0;
    for (QWidget* button : buttons) {
      const QSize wanted = size(button);
      // A button 32 high in a row 40 high starts 4 below the row's top. Positions are counted from
      // the left and then mirrored by visualRect() for right-to-left layouts.
      QRect frame(x, top + (height - wanted.height()) / 2, wanted.width(), wanted.height());
      button->setGeometry(QStyle::visualRect(layoutDirection(), rect(), frame));
      x += wanted.width() + spacing;
    }
  }

  void place() {
    if (fits(width())) {
      placeRow(all(), topPadding);
      return;
    }
    int top = topPadding;
    if (recovery_) {
      placeRow({recovery_}, top);
      top += size(recovery_).height() + spacing;
    }
    placeRow(lower(), top);
  }

  QWidget* recovery_ = nullptr;
  QWidget* toggle_ = nullptr;
  QWidget* help_ = nullptr;
};

// With no opener given, the desktop one is used, so openHelp() can call openURL_ without a test.
IssueView::IssueView(Inputs inputs, QWidget* parent, URLOpener openURL, ChangesView changesView)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      openURL_(openURL ? std::move(openURL) : desktopURLOpener()),
      changesView_(std::move(changesView)),
      showDetails_(inputs_.showDetails) {
  build();
}

namespace {

// The route is one static for all cards, handed out by reference so that the setter can replace
// it. It is empty until set, and links then go to the desktop's own handler.
IssueView::URLOpener& appURLOpener() {
  static IssueView::URLOpener route;
  return route;
}

}  // namespace

IssueView::URLOpener IssueView::desktopURLOpener() {
  // Read when a link is pressed, so a card made before the app set its route uses it too.
  return [](const std::string& url) {
    if (const URLOpener& route = appURLOpener()) {
      route(url);
      return;
    }
    QDesktopServices::openUrl(QUrl(qText(url)));
  };
}

void IssueView::setDesktopURLOpener(URLOpener opener) { appURLOpener() = std::move(opener); }

// A log or a way to send diagnostics is enough. A handler for showing the log doesn't count alone,
// as its button exists only beside a log path.
bool IssueView::hasDetails() const {
  return inputs_.issue.log.has_value() || static_cast<bool>(inputs_.onSendDiagnostics);
}

bool IssueView::highContrast() const { return Environment::of(this).highContrast(); }

void IssueView::build() {
  const Issue& issue = inputs_.issue;
  setMaximumWidth(inputs_.compact ? compactMaxWidth : regularMaxWidth);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);

  // Held at its maximum width inside wider columns, the card answers its height at that width.
  auto* column = new CappedColumn(this);
  column->setSpacing(spacing);

  const int stripeRoom = static_cast<int>(stripeWidth);
  // The compact card has no frame, so it keeps room only for the stripe and a gap after it; the
  // regular one adds padding on all sides.
  if (inputs_.compact)
    column->setContentsMargins(stripeRoom + static_cast<int>(Space::s), 0, 0, 0);
  else
    column->setContentsMargins(static_cast<int>(Space::m) + stripeRoom, static_cast<int>(Space::s),
                               static_cast<int>(Space::m), static_cast<int>(Space::s));

  // The header: the title, and the close button laid over its trailing end.
  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  title_ = new TextBlock(issue.title, cardHeading(), this);
  title_->setObjectName("title");
  header->addWidget(title_, 1);
  if (inputs_.onDismiss) {
    const std::string dismiss = localized("Dismiss", "Closes an issue card");
    // Made without a place in the layout; placeCloseButton() sets its geometry, and the spacing
    // added below keeps the title from running under it.
    close_ = new PageCardCloseButton(
        PageCardClose(dismiss, dismiss, [this] { inputs_.onDismiss(); }), this);
    // The button reaches past the trailing edge and above and below the title, so the title
    // keeps free only what it covers.
    const int reach = inputs_.compact ? 0 : closeReach;
    header->addSpacing(closeSize - reach + spacing);
  }
  column->addLayout(header);

  message_ = new TextBlock(issue.message, cardBody(), this);
  message_->setObjectName("message");
  column->addWidget(message_);

  // A caller's own view takes the place of the built-in line. changesLine_ then stays null, so
  // refreshNow() does nothing for it.
  if (inputs_.changes && changesView_) {
    QWidget* line = changesView_(*inputs_.changes, inputs_.onFix, this);
    line->setContentsMargins(0, 2, 0, 0);
    column->addWidget(line);
  } else if (inputs_.changes) {
    changesLine_ =
        new RunChangesIssueLine(*inputs_.changes, Environment::of(this).now(), inputs_.onFix, this);
    changesLine_->setContentsMargins(0, 2, 0, 0);
    column->addWidget(changesLine_);
    // The card is the connection's context, so the shared clock stops calling it once the card is
    // destroyed.
    connect(MinuteClock::shared().get().get(), &MinuteClock::ticked, this,
            [this] { refreshNow(); });
  }

  actions_ = new IssueActionRow(this);
  // A recovery without a title gets no button, and recovery_ stays null, which the action row
  // accepts.
  if (std::optional<std::string> title = recoveryTitle(issue.recovery)) {
    KitButton* recovery = nullptr;
    if (inputs_.compact)
      recovery = new QuietButton(qText(*title),
                                 QuietButtonStyle{false, buttonHeight, inputs_.forceFocused, false},
                                 actions_);
    else
      recovery = new PrimaryButton(
          qText(*title), PrimaryButtonStyle{true, false, inputs_.forceFocused, false}, actions_);
    recovery->setAccessibleName(qText(*title));
    // A recovery that copies is handled here in full and doesn't call onRecover. The path is
    // captured by value, and a missing one copies an empty string.
    if (issue.recovery.copies()) {
      // Copied here, so the card and what it says stay until the player dismisses it.
      new CopyButton(recovery, CopyButton::Options{.title = *title},
                     [path = issue.recovery.path.value_or(std::string())](auto done) {
                       done(Pasteboard::copy(path));
                     });
    } else {
      connect(recovery, &QAbstractButton::clicked, this, [this] {
        if (inputs_.onRecover) inputs_.onRecover();
      });
    }
    recovery_ = recovery;
  }
  if (hasDetails()) {
    // Starts with no text; setShowDetails() at the end of build() gives it its label and spoken
    // state.
    auto* toggle =
        new QuietButton(QString(), QuietButtonStyle{false, buttonHeight, false, false}, actions_);
    connect(toggle, &QAbstractButton::clicked, this, [this] { setShowDetails(!showDetails_); });
    detailsToggle_ = toggle;
  }
  {
    auto* help =
        new PlainButton(qText(localized("Help", "Opens help about an issue")),
                        PlainButton::Look{TextStep::callout.font(), TextLevel::tertiaryColor(false),
                                          std::nullopt, Space::xxs, buttonHeight},
                        actions_);
    help->setToolTip(qText(localized("What this means and what else you can try",
                                     "Tooltip of the Help button of an issue")));
    help->setAccessibleName(
        qText(localized("Help: %@", "Spoken label of the Help button of an issue", {issue.title})));
    connect(help, &QAbstractButton::clicked, this, [this] { openHelp(); });
    help_ = help;
  }
  // Called once all three pointers are settled, since the row keeps them and measures the buttons
  // at once.
  actions_->setButtons(recovery_, detailsToggle_, help_);
  column->addWidget(actions_);

  if (hasDetails()) {
    details_ = new QWidget(this);
    details_->setObjectName("details");
    auto* stack = new QVBoxLayout(details_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    if (issue.log) {
      auto* row = new QHBoxLayout();
      row->setSpacing(static_cast<int>(Space::s));
      logPath_ = new SelectableText(qText(*issue.log), TextStep::mono.font(),
                                    TextLevel::tertiaryColor(false), details_);
      logPath_->setObjectName("logPath");
      // The button follows the path, not the card's far edge.
      QSizePolicy pathPolicy = logPath_->sizePolicy();
      pathPolicy.setHorizontalPolicy(QSizePolicy::Preferred);
      logPath_->setSizePolicy(pathPolicy);
      // No stretch here; the stretch added at the end of the row takes up the spare width.
      row->addWidget(logPath_, 0, Qt::AlignTop);
      if (inputs_.onShowLog) {
        auto* showLog = new PlainButton(
            qText(localized("Show Log", "Reveals the log file of an issue")),
            PlainButton::Look{TextStep::callout.font(),
                              BrandColor::fromHex(Brand::creamColor.hex, 0.85), std::nullopt, 0, 0},
            details_);
        connect(showLog, &QAbstractButton::clicked, this, [this] { inputs_.onShowLog(); });
        showLog_ = showLog;
        row->addWidget(showLog, 0, Qt::AlignTop);
      }
      row->addStretch(1);
      stack->addLayout(row);
    }
    if (inputs_.onSendDiagnostics) {
      const QString note = qText(diagnosticsNote());
      auto* send = new QuietButton(
          qText(localized("Send Diagnostics…", "Starts a support e-mail about an issue")),
          QuietButtonStyle{false, buttonHeight, false, false}, details_);
      send->setToolTip(note);
      connect(send, &QAbstractButton::clicked, this, [this] { inputs_.onSendDiagnostics(); });
      sendDiagnostics_ = send;
      stack->addWidget(send, 0, Qt::AlignLeading);
      footnote_ = new TextBlock(diagnosticsNote(), cardFootnote(), details_);
      footnote_->setObjectName("footnote");
      stack->addWidget(footnote_);
    }
    column->addWidget(details_);
  }
  // Given more height than it needs, the card keeps its content together at the top and
  // draws its frame only around it.
  column->addStretch(1);

  // These calls come last because they work on the finished widgets. The close button was made
  // before the message, the actions and the details, so it must be raised to stay above these
  // siblings.
  applyLook();
  setShowDetails(showDetails_);
  if (close_) close_->raise();
}

void IssueView::applyLook() {
  const bool contrast = highContrast();
  if (logPath_) logPath_->setColor(TextLevel::tertiaryColor(contrast));
  // The member may be null, and the cast then gives null too. The look is copied, changed in its
  // colour only and set back, so font and height stay.
  if (auto* help = dynamic_cast<PlainButton*>(help_)) {
    PlainButton::Look look = help->look();
    look.color = TextLevel::tertiaryColor(contrast);
    help->setLook(look);
  }
  // The stripe and the frame read the contrast while painting, so they need a repaint and nothing
  // more.
  update();
}

void IssueView::setShowDetails(bool shown) {
  // Without details there is nothing to open, whatever the caller asked for.
  showDetails_ = shown && hasDetails();
  // A hidden widget takes no room in the column, so this alone folds the card up.
  if (details_) details_->setVisible(showDetails_);
  if (detailsToggle_) {
    detailsToggle_->setText(qText(showDetails_
                                      ? localized("Hide Details", "Closes an issue's details")
                                      : localized("Details", "Opens an issue's details")));
    detailsToggle_->setAccessibleName(detailsToggle_->text());
    detailsToggle_->setAccessibleDescription(
        qText(showDetails_ ? localized("Shown", "State of an issue's details")
                           : localized("Hidden", "State of an issue's details")));
    detailsToggle_->updateGeometry();
  }
  // The two labels differ in width, so a row that fitted with "Details" may have to break with
  // "Hide Details".
  if (actions_) actions_->relayout();
  updateGeometry();
}

bool IssueView::actionsInOneRow() const { return actions_ && actions_->inOneRow(); }

void IssueView::openHelp() {
  // The caller's handler replaces the link; the help address is opened only without one.
  if (inputs_.onHelp) {
    inputs_.onHelp();
    return;
  }
  openURL_(inputs_.issue.helpURL());
}

void IssueView::refreshNow() {
  if (changesLine_) changesLine_->setNow(Environment::of(this).now());
}

void IssueView::placeCloseButton() {
  if (!close_ || !title_) return;
  const QRect titleFrame = title_->geometry();
  const int reach = inputs_.compact ? 0 : closeReach;
  // QRect::right() is one less than the true edge, hence the 1. The next terms repeat the room
  // build() left after the title and lead to the content's trailing edge, and the last `reach`
  // goes past it. With that edge at 300 and a reach of 6, the button ends at 306, but never beyond
  // the card.
  const int right = std::min(width(), titleFrame.right() + 1 + closeSize - reach + spacing + reach);
  // The glyph's middle on the middle of the title's first line: both sit on one baseline.
  const QFontMetricsF metrics(qFont(title_->style().font));
  // With an ascent of 14, a descent of 4 and the baseline at 14, the middle is 14 - 5 = 9, half of
  // the line's height of 18.
  const double lineMiddle = title_->firstBaseline() - (metrics.ascent() - metrics.descent()) / 2;
  // A button taller than the title's line would start above it; the limit of 0 keeps it inside the
  // card.
  const int top = std::max(0, titleFrame.top() + ceiling(lineMiddle) - closeSize / 2);
  close_->setGeometry(QStyle::visualRect(layoutDirection(), rect(),
                                         QRect(right - closeSize, top, closeSize, closeSize)));
}

void IssueView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Makes the layout settle now, so that the title's geometry read by placeCloseButton() belongs
  // to the new size.
  if (layout()) layout()->activate();
  placeCloseButton();
}

void IssueView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) placeCloseButton();
}

bool IssueView::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == Environment::changedEvent()) {
    applyLook();
    refreshNow();
  } else if (event->type() == QEvent::LayoutRequest) {
    placeCloseButton();
  } else if (event->type() == QEvent::Show) {
    placeCloseButton();
  }
  return handled;
}

void IssueView::paintEvent(QPaintEvent*) {
  const bool contrast = highContrast();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor stripe = qColor(contrast ? Color::danger : Brand::garnetLitColor);
  // A card that needs 120 but is given 200 paints only the upper 120, around its content.
  const QRectF box(0, 0, width(), std::min(height(), heightForWidth(width())));
  QRectF stripeRect(box.left(), box.top(), stripeWidth, box.height());
  if (layoutDirection() == Qt::RightToLeft) stripeRect.moveRight(box.right());
  // The compact card ends here: it draws the stripe alone, with no fill and no outline.
  if (inputs_.compact) {
    painter.fillRect(stripeRect, stripe);
    return;
  }
  const KitShape shape = KitShape::rounded(box, Radius::l);
  const QPainterPath outline = shape.path();
  painter.fillPath(outline, qColor(Brand::raisedColor, 0.92));
  painter.save();
  // The clip cuts the stripe to the rounded corners. It is lifted again before the hairline is
  // drawn, which would otherwise be clipped at its edge.
  painter.setClipPath(outline);
  painter.fillRect(stripeRect, stripe);
  painter.restore();
  const KitShape inside = shape.inset(0.5);
  painter.setPen(QPen(qColor(Color::hairline(true, contrast)), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(inside.path());
}

}  // namespace ombrel
