/*
 * Makes a sample issue for any issue code and shows it twice, as a full card and as a compact one
 * in a side panel. context() supplies invented facts for the code, IssueTexts turns them into a
 * scope and an issue, and logName() picks a log name that suits the scope. The caption and the
 * cards both go through issue(), so they describe the same sample.
 */
#include "demo/issue_sample.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "base/brand.h"
#include "bottles/windows_component.h"
#include "model/issue_texts.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

// The right column's panel: a rounded plate behind a narrow card.
class SamplePanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Fills only the rounded shape, so the corners keep what lies behind the panel; the child
  // widgets are drawn on top.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(plate, QColor(31, 24, 26));
  }
};

IssueView::Inputs cardInputs(const Issue& issue, bool compact) {
  IssueView::Inputs inputs;
  inputs.issue = issue;
  inputs.compact = compact;
  // The narrow card has its details open and the wide one has them closed, so one sample shows
  // both forms.
  inputs.showDetails = compact;
  inputs.forceFocused = false;
  // The sample's buttons do nothing; it has no help action of its own.
  inputs.onRecover = [] {};
  inputs.onDismiss = [] {};
  inputs.onShowLog = [] {};
  inputs.onSendDiagnostics = [] {};
  return inputs;
}

}  // namespace

// Every code starts from the same facts, a Steam game with little free space, and the switch
// changes only what its text needs otherwise. A new code works without a case as long as these
// facts suit it.
IssueContext IssueSample::context(IssueCode code) {
  IssueContext context;
  context.game = "Counter-Strike 2";
  context.gameID = "cs2";
  context.store = Store::steam;
  context.fromApp = "CrossOver";
  context.freeBytes = 1'240'000'000;
  context.drive = "Games SSD";
  context.minimumMacOS = "26.5";
  context.currentMacOS = "26.3";
  switch (code) {
    case IssueCode::lowDiskInstall:
      // Must stay above the free bytes set earlier for the message to make sense: 38.4 GB needed
      // against 1.24 GB free.
      context.neededBytes = 38'400'000'000;
      break;
    case IssueCode::stepTimedOut:
      context.detail = "Closing Steam took too long.";
      break;
    case IssueCode::battlenetInstallTimeout:
    case IssueCode::battlenetInstallerClosed:
      // Only the store changes; the game stays the shared one.
      context.store = Store::battlenet;
      break;
    case IssueCode::battlenetUpdateLoop:
      context.game = "Overwatch";
      context.gameID = "overwatch";
      context.store = Store::battlenet;
      context.restartFixes = true;
      break;
    case IssueCode::windowsFileMissing:
      // Clears the store that was set for all codes, leaving the game and the Windows component as
      // the facts of this issue. The next case does the same.
      context.store.reset();
      context.component = WindowsComponents::component(WindowsComponent::ID::visualC2015to2022,
                                                       WindowsComponents::all());
      context.missingFiles = {"mfc140u.dll"};
      break;
    case IssueCode::windowsComponentFailed:
      context.store.reset();
      context.component = WindowsComponents::component(WindowsComponent::ID::visualC2015to2022,
                                                       WindowsComponents::all());
      context.componentFailure = WindowsComponentFailure::Reason::unverified;
      break;
    case IssueCode::restoredFromBackup:
      context.restoredFiles = {"library.json"};
      break;
    case IssueCode::unexpected:
      context.detail = "The engine\u2019s helper stopped with exit code 3.";
      break;
    default:
      break;
  }
  return context;
}

// The scope decides first and the code only refines it: a store's installer log, then a game's
// logs, then the engine's. The order matters, since a scope with a store never reaches the later
// checks. Without a match there is no log, and the issue carries none.
std::optional<std::string> IssueSample::logName(IssueCode code, const ActivityItem::Scope& scope) {
  if (const Store* store = scope.storeValue())
    return std::string(rawValue(*store)) + "-installer.log";
  if (scope.gameID()) {
    if (code == IssueCode::windowsFileMissing) return "games/cs2-launch.log";
    if (code == IssueCode::windowsComponentFailed) return "games-installer.log";
    // Matches on the start of the code's raw value, so a new code that begins with "import" gets
    // this log without a line of its own. Other game codes fall through to the Steam client's log.
    if (std::string_view(rawValue(code)).starts_with("import")) return "import-cs2.log";
    return "steam-client.log";
  }
  if (scope.isEngine()) return "engine-extract.log";
  // Reached only when the scope names no store, game or engine.
  if (code == IssueCode::diagnosticsFailed) return "diagnostics-zip.log";
  return std::nullopt;
}

Issue IssueSample::issue(IssueCode code) {
  const IssueContext sample = context(code);
  // Computed from the same sample as the issue itself, so the log name fits the scope the issue's
  // texts are written for.
  const ActivityItem::Scope scope = IssueTexts::scope(code, sample);
  Issue made = IssueTexts().issue(code, std::nullopt, sample);
  made.log = logName(code, scope);
  return made;
}

// Joins the code, the scope's key and the help address, so a picture of the sample tells which
// issue it shows. It builds the issue anew on each call.
std::string IssueSample::caption(IssueCode code) {
  const Issue shown = issue(code);
  return "issue-" + std::string(rawValue(code)) + " \u00b7 " + shown.scope.key() + " \u00b7 " +
         Brand::helpURL(code);
}

IssueSample::IssueSample(IssueCode code, QWidget* parent) : QWidget(parent), code_(code) {
  const Issue shown = issue(code);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(56, 18, 24, 24);
  stack->setSpacing(24);

  // The local variable hides the static function of the same name, so the call has to be
  // qualified. Widgets made here without a parent get one when their layout takes them in.
  auto* caption = new TextBlock(IssueSample::caption(code),
                                TextStyle{.font = Font::code, .color = BrandColor::fromHex(0x948B83)});
  caption->setContentsMargins(36, 0, 0, 0);
  stack->addWidget(caption);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(40);
  stack->addLayout(columns);

  auto* left = new QWidget;
  // The two fixed columns, 470 and 340, and the gap of 40 take 850 in width; the stretch at the
  // end of the row takes the rest, so the cards keep their width in a wider window.
  left->setFixedWidth(470);
  auto* leftStack = new QVBoxLayout(left);
  leftStack->setContentsMargins(0, 0, 0, 0);
  leftStack->setSpacing(0);
  auto* tag = new StatusTag("Needs attention", BrandColor::fromHex(0xE25B73), true);
  leftStack->addWidget(tag, 0, Qt::AlignLeft);
  leftStack->addSpacing(24);
  auto* title = new TextBlock("Counter-Strike 2",
                              TextStyle{.font = {54, FontWeight::bold, FontDesign::serif},
                                        .color = Brand::creamColor,
                                        .maxLines = 1,
                                        .tracking = -1.2});
  leftStack->addWidget(title);
  leftStack->addSpacing(24);
  full_ = new IssueView(cardInputs(shown, false));
  leftStack->addWidget(full_);
  // Takes up the spare height, so the tag, title and card stay together at the top.
  leftStack->addStretch(1);
  columns->addWidget(left);

  auto* right = new SamplePanel;
  right->setFixedWidth(340);
  auto* rightStack = new QVBoxLayout(right);
  rightStack->setContentsMargins(18, 18, 18, 18);
  rightStack->setSpacing(12);
  rightStack->addWidget(new TextBlock(
      "Needs attention",
      TextStyle{.font = {13, FontWeight::medium, FontDesign::standard}, .color = Brand::creamColor}));
  // Built from the same issue as the full card, so the two differ only in what cardInputs() sets
  // for the compact form.
  compact_ = new IssueView(cardInputs(shown, true));
  rightStack->addWidget(compact_);
  // In a column of its own with room below, so the plate takes its content's height for its
  // width; an aligned item in a box layout would get its size hint's height instead.
  auto* rightColumn = new QWidget;
  auto* rightColumnStack = new QVBoxLayout(rightColumn);
  rightColumnStack->setContentsMargins(0, 0, 0, 0);
  rightColumnStack->addWidget(right);
  rightColumnStack->addStretch(1);
  columns->addWidget(rightColumn);
  columns->addStretch(1);

  stack->addStretch(1);
}

}  // namespace ombrel
