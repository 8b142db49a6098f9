/*
 * Builds the widgets of one task row once, then shows each newer task state by changing their
 * texts and visibility. The constructor and setTask() both end in refresh(), which derives what is
 * shown from task_ and onHelp_. Only the buttons are ever recreated: refresh() compares the wanted
 * ActionShape with the one last built and calls rebuildActionLine() when they differ. Button
 * clicks go through the closures held in the row's members, so those are looked up at the click,
 * not when the button is made.
 */
#include "ui/kit/activity_task_row.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "base/brand.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/view/activity_summary.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/text_block.h"

namespace ombrel {

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

// Shared by the quiet buttons and the square help mark, so they stand equally tall in the line.
constexpr double actionHeight = 32;
constexpr int actionSpacing = 10;

// Inter's digits differ in width; a font with tabular digits keeps a rising percentage
// from shifting.
QFont percentFont() {
  QFont font = qFont(Brand::smallFont);
  // Families are tried in order, so the standard one serves where Noto Sans is not installed.
  font.setFamilies(
      {QStringLiteral("Noto Sans"), QString::fromLatin1(fontFamily(FontDesign::standard))});
  return font;
}

}  // namespace

// The percentage beside the title, whose digits roll as it changes.
class ActivityTaskRow::Percentage : public QWidget {
 public:
  explicit Percentage(QWidget* parent) : QWidget(parent), rolling_(new RollingText(this)) {
    setFont(percentFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The digits are drawn in paintEvent(), so each change that RollingText signals has to
    // schedule a repaint here.
    QObject::connect(rolling_, &RollingText::changed, this, [this] { update(); });
  }

  void setText(const QString& text) {
    rolling_->setText(text, false, Environment::of(this));
    setAccessibleName(text);
    // The size policy is fixed and sizeHint() follows the text, so going from "9%" to "10%" needs
    // the layout to ask for the width again.
    updateGeometry();
  }
  QString text() const { return rolling_->text(); }

  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    // Rounded up, since a text 27.3 pixels wide would lose its edge in 27.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))),
            static_cast<int>(std::ceil(metrics.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(qColor(TextLevel::tertiaryColor(Environment::of(this).highContrast())));
    rolling_->paint(painter, QRectF(rect()), Qt::AlignRight | Qt::AlignVCenter);
  }

 private:
  RollingText* rolling_;
};

ActivityTaskRow::ActivityTaskRow(ActivityItem task, Action onCancel, OnAction onAction,
                                 Action onHelp, QWidget* parent)
    : QWidget(parent),
      task_(std::move(task)),
      onCancel_(std::move(onCancel)),
      onAction_(std::move(onAction)),
      onHelp_(std::move(onHelp)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Space::xs));

  auto* titleLine = new QHBoxLayout();
  titleLine->setContentsMargins(0, 0, 0, 0);
  titleLine->setSpacing(static_cast<int>(Space::xs));
  title_ = new TextBlock(
      {}, TextStyle{FontToken::from(Brand::bodyMediumFont), TextLevel::primary, Brand::creamColor},
      this);
  // The stretch gives the title all the width that the tag or percentage leaves over.
  titleLine->addWidget(title_, 1, Qt::AlignTop);
  // As tall as the title's first line, so the tag and percentage sit beside that line.
  trailing_ = new QWidget(this);
  auto* trailingRow = new QHBoxLayout(trailing_);
  trailingRow->setContentsMargins(0, 0, 0, 0);
  trailingRow->setSpacing(0);
  done_ =
      new StatusTag(localized("Done"), Brand::vineColor, true, StatusTag::defaultFont(), trailing_);
  percent_ = new Percentage(trailing_);
  trailingRow->addWidget(done_, 0, Qt::AlignVCenter);
  trailingRow->addWidget(percent_, 0, Qt::AlignVCenter);
  trailing_->setFixedHeight(
      static_cast<int>(std::ceil(QFontMetricsF(qFont(Brand::bodyMediumFont)).height())));
  titleLine->addWidget(trailing_, 0, Qt::AlignTop);
  column->addLayout(titleLine);

  detail_ = new TextBlock(
      {}, TextStyle{FontToken::from(Brand::smallFont), TextLevel::secondary, Brand::stoneColor},
      this);
  column->addWidget(detail_);

  // The box carries the padding around the progress line, so hiding the box removes both;
  // progressLine() therefore asks the box, not the line.
  lineBox_ = new QWidget(this);
  auto* lineRow = new QVBoxLayout(lineBox_);
  lineRow->setContentsMargins(0, static_cast<int>(Space::xxs), 0, static_cast<int>(Space::xxs));
  line_ = new ProgressLine(task_.fraction, lineBox_);
  lineRow->addWidget(line_);
  column->addWidget(lineBox_);

  actionLine_ = new QWidget(this);
  auto* actions = new QHBoxLayout(actionLine_);
  actions->setContentsMargins(0, static_cast<int>(Space::xxs), 0, 0);
  actions->setSpacing(actionSpacing);
  column->addWidget(actionLine_);

  refresh();
}

void ActivityTaskRow::setTask(ActivityItem task, Action onHelp) {
  // Two std::function values cannot be compared, so only the presence of help counts as a change.
  // The new closure is stored before the early return, so it is the one that runs even when
  // nothing is redrawn.
  const bool helpChanged = static_cast<bool>(onHelp) != static_cast<bool>(onHelp_);
  onHelp_ = std::move(onHelp);
  if (task == task_ && !helpChanged) return;
  task_ = std::move(task);
  refresh();
}

// isHidden() reads the flag that refresh() set on the widget itself, so the answer also holds
// before the row is on screen, when isVisible() would be false.
StatusTag* ActivityTaskRow::doneTag() const { return done_->isHidden() ? nullptr : done_; }

QString ActivityTaskRow::percentText() const {
  return percent_->isHidden() ? QString() : percent_->text();
}

TextBlock* ActivityTaskRow::detailText() const { return detail_->isHidden() ? nullptr : detail_; }

ProgressLine* ActivityTaskRow::progressLine() const {
  return lineBox_->isHidden() ? nullptr : line_;
}

QWidget* ActivityTaskRow::actionLine() const {
  return actionLine_->isHidden() ? nullptr : actionLine_;
}

int ActivityTaskRow::heightForWidth(int width) const {
  return layout() ? layout()->totalHeightForWidth(width) : QWidget::heightForWidth(width);
}

ActivityTaskRow::ActionShape ActivityTaskRow::actionShape() const {
  // The title belongs to the shape because Cancel's accessible name contains it. The fraction and
  // detail do not, so a step from 0.41 to 0.42 keeps the buttons and their focus. A finished task
  // has no Cancel, even when it is marked cancellable.
  return ActionShape{task_.action, task_.cancellable && !task_.finished, static_cast<bool>(onHelp_),
                     task_.title};
}

void ActivityTaskRow::refresh() {
  // One container the screen reader enters, named after the task.
  setAccessibleName(qText(task_.title));
  title_->setText(task_.title);

  const std::optional<std::string> percent =
      task_.finished ? std::nullopt : Percent::optionalText(task_.fraction);
  done_->setVisible(task_.finished);
  percent_->setVisible(percent.has_value());
  if (percent) percent_->setText(qText(*percent));
  // Hidden when it has nothing to show, so the title gets its width and the spacing too.
  trailing_->setVisible(task_.finished || percent.has_value());

  detail_->setVisible(!task_.finished && task_.detail.has_value());
  if (task_.detail) detail_->setText(*task_.detail);
  lineBox_->setVisible(!task_.finished);
  line_->setFraction(task_.fraction);

  const ActionShape shape = actionShape();
  // builtShape_ is empty on the constructor's call, so the first refresh always builds the line.
  if (!builtShape_ || *builtShape_ != shape) rebuildActionLine();
  updateGeometry();
}

void ActivityTaskRow::rebuildActionLine() {
  const ActionShape shape = actionShape();
  builtShape_ = shape;
  auto* actions = static_cast<QHBoxLayout*>(actionLine_->layout());
  // takeAt() hands over the layout item but not its widget, so each is disposed of separately. The
  // trailing stretch is an item without a widget.
  while (QLayoutItem* item = actions->takeAt(0)) {
    // The pressed button may be the one going: it leaves once its click is over.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // Cleared first, so the accessors never return a button that is waiting for deletion.
  action_ = nullptr;
  cancel_ = nullptr;
  help_ = nullptr;

  const QuietButtonStyle style{false, actionHeight, false, false};
  if (shape.action) {
    auto* button = new QuietButton(qText(activityActionTitle(*shape.action)), style, actionLine_);
    // Copied for the lambda, because shape is gone by the time of the click.
    const ActivityAction action = *shape.action;
    connect(button, &QAbstractButton::clicked, this, [this, action] {
      if (onAction_) onAction_(action);
    });
    actions->addWidget(button);
    action_ = button;
  }
  if (shape.cancels) {
    auto* button = new QuietButton(qText(localized("Cancel")), style, actionLine_);
    button->setAccessibleName(qText(localized("Cancel %@", "", {shape.title})));
    connect(button, &QAbstractButton::clicked, this, [this] {
      if (onCancel_) onCancel_();
    });
    actions->addWidget(button);
    cancel_ = button;
  }
  if (shape.helps) {
    help_ = new HelpMarkButton(
        localized("shaders prepared after you play"), HelpMarkButton::Look::square(actionHeight),
        [this] {
          // Reads the member at the click, so a closure swapped in by setTask() runs without a
          // rebuild.
          if (onHelp_) onHelp_();
        },
        actionLine_);
    actions->addWidget(help_);
  }
  // Takes up the spare width, so the buttons stay together at the leading edge.
  actions->addStretch(1);
  // With no button the whole line goes, along with its top margin: a finished task without a
  // follow-up action or help ends at its title.
  actionLine_->setVisible(shape.action || shape.cancels || shape.helps);
}

}  // namespace ombrel
