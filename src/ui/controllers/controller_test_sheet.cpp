/*
 * Builds the controller test from a header, the drawing, a rumble row, a note and a footer, and
 * keeps it in step with the gamepad monitor. Values run one way: the monitor's two change feeds,
 * the show event and the rumble button lead to follow(), which gathers fresh Values for the
 * panel's set(), and refresh() writes them into the widgets. Presses go back through the Actions
 * callbacks. The monitor's test runs while the sheet is shown: testing_ pairs each startTest with
 * one stopTest, in hideEvent or else in the destructor.
 */
#include "ui/controllers/controller_test_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/localizer.h"
#include "ui/controllers/controller_diagram.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

TextStyle styled(const FontSpec& font, BrandColor color) {
  TextStyle style;
  style.font = FontToken::from(font);
  style.color = color;
  return style;
}

constexpr FontSpec captionFont{12, FontSpec::Weight::regular, FontSpec::Design::standard};
constexpr FontSpec calloutFont{13, FontSpec::Weight::regular, FontSpec::Design::standard};

}  // namespace

ControllerTestPanel::ControllerTestPanel(Values values, Actions actions, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), actions_(std::move(actions)) {
  setObjectName("controllerTestPanel");
  setFixedWidth(width);
  sheetBackground(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* detail = new QWidget;
  auto* lines = new QVBoxLayout(detail);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(2);
  headerLine_ = new TextBlock({}, styled(captionFont, Brand::creamColor), detail);
  headerLine_->setObjectName("controllerTestLabel");
  headerHint_ = new TextBlock(
      localized("Press each button and move the sticks. What you press lights up here."),
      styled(captionFont, Brand::stoneColor), detail);
  headerHint_->setObjectName("controllerTestHint");
  lines->addWidget(headerLine_);
  lines->addWidget(headerHint_);
  column->addWidget(new SheetHeader(localized("Test your controller"), {nullptr, detail}, this));

  auto* body = new QWidget(this);
  auto* stack = new QVBoxLayout(body);
  stack->setContentsMargins(static_cast<int>(Space::l), 0, static_cast<int>(Space::l),
                            static_cast<int>(Space::l));
  stack->setSpacing(static_cast<int>(Space::m));
  diagram_ = new ControllerDiagram(body);
  stack->addWidget(diagram_);

  auto* rumbleRow = new QWidget(body);
  auto* row = new QHBoxLayout(rumbleRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(static_cast<int>(Space::s));
  // Which row is built is settled here, from the first values. A later set() enables the button or
  // shows its note, but never adds or removes the button, even if canRumble differs by then.
  if (values_.controller.canRumble) {
    QuietButtonStyle style;
    style.height = 32;
    rumble_ = new QuietButton(QString::fromStdString(localized("Test Rumble")), style, rumbleRow);
    rumble_->setObjectName("controllerTestRumble");
    rumble_->setAccessibleDescription(
        QString::fromStdString(localized("Plays a short buzz on the controller")));
    connect(rumble_, &QAbstractButton::clicked, this, [this] {
      if (actions_.rumble) actions_.rumble();
    });
    row->addWidget(rumble_, 0, Qt::AlignVCenter);
    rumbleNote_ = new TextBlock(ControllerCopy::rumbleFailed(), styled(captionFont, Brand::stoneColor),
                                rumbleRow);
  } else {
    // Here the note gives the reason there is no button. It stays visible, because refresh()
    // touches the note only when rumble_ exists.
    rumbleNote_ = new TextBlock(values_.controller.noRumbleReason(),
                                styled(calloutFont, Brand::stoneColor), rumbleRow);
  }
  rumbleNote_->setObjectName("controllerTestRumbleNote");
  row->addWidget(rumbleNote_, 1);
  // The button keeps to the leading edge while the note beside it is hidden.
  if (rumble_) row->addStretch(0);
  stack->addWidget(rumbleRow);

  TextStyle tertiary = styled(captionFont, Brand::stoneColor);
  tertiary.color.reset();
  tertiary.level = TextLevel::tertiary;
  homeNote_ = new TextBlock({}, tertiary, body);
  homeNote_->setObjectName("controllerTestHomeNote");
  stack->addWidget(homeNote_);
  column->addWidget(body);

  column->addWidget(SheetFooter::withDone(nullptr, [this] {
    if (actions_.done) actions_.done();
  }, this));
  // Comes last because it writes to the diagram and the notes made above. It also fills the header
  // and home texts, created empty, and hides the rumble note unless the first values report a
  // failure.
  refresh();
}

void ControllerTestPanel::set(Values values) {
  values_ = std::move(values);
  refresh();
}

void ControllerTestPanel::refresh() {
  const Values& v = values_;
  if (v.connected) {
    headerLine_->setText(v.controller.labelWithBattery());
    headerLine_->setStyle(styled(captionFont, Brand::creamColor));
    headerLine_->setAccessibleName(QString::fromStdString(v.controller.voiceOverLabel()));
    headerHint_->show();
  } else {
    headerLine_->setText(ControllerCopy::testDisconnected(v.controller.name));
    headerLine_->setStyle(styled(captionFont, Color::danger));
    // Clears the name set while connected, so a screen reader isn't left with the old label over
    // the disconnected text.
    headerLine_->setAccessibleName({});
    headerHint_->hide();
  }
  diagram_->set(v.controller, v.layout, v.state, v.connected);
  if (rumble_) {
    rumble_->setEnabled(v.connected);
    rumbleNote_->setVisible(v.rumbleFailed);
  }
  homeNote_->setText(ControllerCopy::homeButtonNote(v.controller.kind));
}

void ControllerTestPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
}

ControllerTestSheet::ControllerTestSheet(ControllerInfo controller,
                                         std::shared_ptr<GamepadMonitor> monitor,
                                         std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), monitor_(std::move(monitor)) {
  setObjectName("controllerTestSheet");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  ControllerTestPanel::Actions actions;
  // A failed buzz is kept in rumbleFailed_, so every later follow() shows the note again until a
  // new try succeeds.
  actions.rumble = [this] {
    rumbleFailed_ = !monitor_->rumbleTest();
    follow();
  };
  actions.done = std::move(dismiss);
  ControllerTestPanel::Values values;
  // Only the controller is filled in: layout, state and connection keep their defaults until the
  // first follow().
  values.controller = controller_;
  panel_ = new ControllerTestPanel(std::move(values), std::move(actions), this);
  column->addWidget(panel_);
  // Both watches start after panel_ is set, since follow() writes to it.
  feedWatch_ = monitor_->test().changes().observe([this] { follow(); });
  listWatch_ = monitor_->controllerChanges().observe([this] { follow(); });
}

// Covers a sheet destroyed while its test still runs; after a hide testing_ is already false and
// the monitor isn't stopped twice.
ControllerTestSheet::~ControllerTestSheet() {
  if (testing_) monitor_->stopTest();
}

void ControllerTestSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt can send a show event again, for instance when a minimized window is restored, so the flag
  // keeps a running test from being started anew. It is set before startTest so that a change
  // announced during that call already reads the real connection.
  if (!testing_) {
    testing_ = true;
    monitor_->startTest(controller_.id);
  }
  follow();
}

void ControllerTestSheet::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (testing_) {
    testing_ = false;
    monitor_->stopTest();
  }
}

void ControllerTestSheet::follow() {
  ControllerTestPanel::Values values;
  // The info from construction is the fallback when no listed controller has this id; controller_
  // itself is not updated by the loop.
  values.controller = controller_;
  // The latest battery and seat while it is there; its last name after it has gone.
  for (const ControllerInfo& info : monitor_->controllers()) {
    if (info.id == controller_.id) values.controller = info;
  }
  values.layout = monitor_->test().layout();
  values.state = monitor_->test().state();
  // While no test runs the panel is told it is connected, so a sheet not yet shown doesn't report
  // a lost controller.
  values.connected = testing_ ? monitor_->test().connected() : true;
  values.rumbleFailed = rumbleFailed_;
  panel_->set(std::move(values));
}

}  // namespace ombrel
